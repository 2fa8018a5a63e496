#!/usr/bin/env python3
"""Runs bench/compare as a user would for a quick look, and once more with
no peer on the PATH, and checks what it printed and drew.

    check_compare.py COMPARE STRANDEL WORK_DIR

WORK_DIR keeps the corpora and the built peers between runs.
"""

import os
import re
import subprocess
import sys
import xml.etree.ElementTree as ET

CORPORA = ["records.json", "records.jsonl", "numbers.json", "strings.json",
           "small.jsonl", "big_value.json"]
SVG = "{http://www.w3.org/2000/svg}"
GNU_TIME = os.access("/usr/bin/time", os.X_OK)
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)


def run(compare, strandel, work, svg, extra, env=None):
    done = subprocess.run([sys.executable, compare, "--size-mb", "1", "--rounds", "1",
                           "--strandel", strandel, "--work", work, "--svg", svg] + extra,
                          capture_output=True, text=True, env=env, timeout=240)
    if done.returncode != 0:
        sys.exit("bench/compare exited with %d:\n%s\n%s" % (
            done.returncode, done.stdout, done.stderr[-4000:]))
    return done.stdout, done.stderr


def table(stdout):
    """The first markdown table: its header cells and {corpus: cells}."""
    lines = [l for l in stdout.splitlines() if l.startswith("|")]
    check(len(lines) >= 2 and set(lines[1]) <= set("|-:"), "no markdown table header")
    header = [c.strip() for c in lines[0].strip("|").split("|")]
    rows = {}
    for line in lines[2:]:
        cells = [c.strip() for c in line.strip("|").split("|")]
        if cells[0] in rows or cells[0] not in CORPORA:
            break  # the second table begins
        rows[cells[0]] = cells[1:]
    return header[1:], rows


def check_speed_cells(header, rows, what):
    check(header[:1] == ["strandel"], "%s: strandel is not the first column: %s" % (what, header))
    for corpus in rows:
        check(len(rows[corpus]) == len(header), "%s: %s row has %d cells for %d tools" % (
            what, corpus, len(rows[corpus]), len(header)))
        for tool, cell in zip(header, rows[corpus]):
            # Peak memory in brackets, where GNU time is there to measure it.
            m = re.fullmatch(r"(\d+(?:\.\d+)?)" + (r" \((\d+)\)" if GNU_TIME else r"()"), cell)
            if tool.startswith("Miller") and corpus in ("numbers.json", "strings.json"):
                check(cell == "n/a", "%s: Miller on %s shows %r" % (what, corpus, cell))
            else:
                check(m is not None and float(m.group(1)) > 0 and
                      (not GNU_TIME or int(m.group(2)) > 0),
                      "%s: %s on %s is not 'MB/s (MiB)': %r" % (what, tool, corpus, cell))


def check_chart(svg, corpora, tools, what):
    try:
        root = ET.parse(svg).getroot()
    except (OSError, ET.ParseError) as e:
        check(False, "%s: the chart %s is not readable SVG: %s" % (what, svg, e))
        return
    check(root.tag == SVG + "svg", "%s: the chart's root is %s" % (what, root.tag))
    texts = ["".join(t.itertext()) for t in root.iter(SVG + "text")]
    for corpus in corpora:
        check(corpus in texts, "%s: the chart has no label %s" % (what, corpus))
    for tool in tools:
        check(tool in texts, "%s: the chart's legend has no %s" % (what, tool))
    bars = ["".join(t.itertext()) for r in root.iter(SVG + "rect") for t in r.iter(SVG + "title")]
    for corpus in corpora:
        check(any(b.startswith("strandel on %s:" % corpus) for b in bars),
              "%s: no strandel bar for %s" % (what, corpus))
    check(any("MB/s" in t for t in texts), "%s: the chart has no axis label" % what)


def main():
    compare, strandel, work = sys.argv[1:4]
    os.makedirs(work, exist_ok=True)

    # Every peer that is installed, on all six corpora.
    svg = os.path.join(work, "all.svg")
    if os.path.exists(svg):
        os.unlink(svg)
    out, err = run(compare, strandel, work, svg, [])
    header, rows = table(out)
    tools = len(header)
    check(list(rows) == CORPORA, "the table's rows are %s" % list(rows))
    check_speed_cells(header, rows, "all peers")
    check_chart(svg, CORPORA, header, "all peers")
    for exe, name in (("jq", "jq"), ("gojq", "gojq"), ("mlr", "Miller")):
        found = any(os.access(os.path.join(d, exe), os.X_OK)
                    for d in os.environ.get("PATH", "").split(os.pathsep) if d)
        shown = any(h.startswith(name + " ") or h == name for h in header)
        check(found == shown, "%s found %s but shown %s" % (exe, found, shown))
        if not found:
            check("skip %s: not installed" % exe in err, "no note that %s was skipped" % exe)
    if not GNU_TIME:
        check(re.search(r"GNU time \(\S+\) is missing", err) is not None,
              "no note that GNU time is missing")
    if any(h.startswith("simdjson") for h in header):
        check("checked: the simdjson peer writes strandel's lines" in err,
              "the simdjson peer ran without its output being checked")

    # No peer on the PATH (no compiler either): each is skipped with a note,
    # and strandel and Python's json are still measured and drawn.
    empty = os.path.join(work, "empty-path")
    os.makedirs(empty, exist_ok=True)
    svg = os.path.join(work, "bare.svg")
    if os.path.exists(svg):
        os.unlink(svg)
    some = ["records.jsonl", "small.jsonl"]
    env = dict(os.environ, PATH=empty)
    out, err = run(compare, strandel, work, svg,
                   ["--corpora", ",".join(some)], env)
    header, rows = table(out)
    check(list(rows) == some, "bare: the table's rows are %s" % list(rows))
    check(len(header) == 2 and header[1].startswith("Python"),
          "bare: the tools are %s, not strandel and Python" % header)
    check_speed_cells(header, rows, "bare")
    check_chart(svg, some, header, "bare")
    for note in ("skip jq: not installed", "skip gojq: not installed", "skip mlr: not installed",
                 "skip floor: no compiler"):
        check(note in err, "bare: no note %r in:\n%s" % (note, err))
    check("skip simdjson:" in err, "bare: no note that the simdjson peer was skipped")

    if failures:
        print("\n".join(failures))
        sys.exit(1)
    print("bench/compare: table and chart checked with %d tools, and with none but Python"
          % tools)


if __name__ == "__main__":
    main()
