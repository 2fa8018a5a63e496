#!/usr/bin/env python3
"""Writes seeded JSON inputs of the kinds the command meets most, to compare
the output of two builds byte for byte (x86-64 against arm64 under qemu):
records in an array, the same as JSON Lines, numbers of every shape,
strings with escapes and multi-byte characters, many small records, and one
big nested value.

    tests/cross/make_corpus.py DIR [KIB]    (default 512 KiB per file)
"""
import json
import os
import random
import sys

out_dir = sys.argv[1]
size = (int(sys.argv[2]) if len(sys.argv) > 2 else 512) * 1024
rng = random.Random(26)

WORDS = ["alpha", "beta", "ga\u00efa", "\u65e5\u672c", "line\nbreak", "tab\there", 'quote"d',
         "back\\slash", "<tag>&amp;", "\u2028sep\u2029", "\U0001f600", "ctl\u0001\u001f",
         "x" * 40, "", "caf\u00e9", "\u00ff\u0100"]


def number():
    kind = rng.randrange(8)
    if kind == 0:
        return rng.randrange(-10**6, 10**6)
    if kind == 1:
        return rng.randrange(-2**63, 2**63)  # beyond 2^53: rounded to a double
    if kind == 2:
        return rng.uniform(-1e6, 1e6)
    if kind == 3:
        return rng.uniform(-1, 1) * 10.0 ** rng.randrange(-320, 308)
    if kind == 4:
        return float(rng.randrange(1, 10**15)) / 10 ** rng.randrange(0, 20)
    if kind == 5:
        return rng.choice([0, -0.0, 5e-324, 1.7976931348623157e308, 2**53, 2**53 + 1, 0.1, 1e21, 1e-7])
    if kind == 6:
        return rng.randrange(0, 100)
    return round(rng.uniform(-1000, 1000), rng.randrange(0, 6))


def text():
    return "".join(rng.choice(WORDS) for _ in range(rng.randrange(0, 4)))


def value(depth):
    kind = rng.randrange(10 if depth < 4 else 6)
    if kind < 2:
        return number()
    if kind < 4:
        return text()
    if kind == 4:
        return rng.choice([True, False, None])
    if kind == 5:
        return rng.randrange(1000)
    if kind < 8:
        return record(depth + 1)
    return [value(depth + 1) for _ in range(rng.randrange(0, 6))]


def record(depth=0):
    keys = rng.sample(["id", "name", "zeta", "Alpha", "a", "aa", "b\u00e9", "\u2028", "k" * 20,
                       "value", "tags", "x1", "x10", "x2", ""], rng.randrange(1, 9))
    return {k: value(depth) for k in keys}


def raw_number():
    # Literals as written, exponents and long mantissas included.
    mantissa = str(rng.randrange(0, 10**rng.randrange(1, 25)))
    if rng.random() < 0.5:
        mantissa += "." + str(rng.randrange(10**rng.randrange(1, 20)))
    if rng.random() < 0.4:
        mantissa += rng.choice("eE") + rng.choice(["", "+", "-"]) + str(rng.randrange(0, 280))
    return ("-" if rng.random() < 0.3 else "") + mantissa


def write(name, pieces, first="", sep="", last=""):
    total = 0
    with open(os.path.join(out_dir, name), "w", encoding="utf-8") as f:
        f.write(first)
        n = 0
        while total < size:
            piece = next(pieces)
            f.write((sep if n else "") + piece)
            total += len(piece)
            n += 1
        f.write(last)


def forever(make):
    while True:
        yield make()


def dumps(v):
    return json.dumps(v, ensure_ascii=rng.random() < 0.3)


os.makedirs(out_dir, exist_ok=True)
write("records.json", forever(lambda: dumps(record())), "[", ",\n", "]\n")
write("records.jsonl", forever(lambda: dumps(record())), "", "\n", "\n")
write("numbers.json", forever(raw_number), "[", ",", "]\n")
write("strings.json", forever(lambda: dumps(text())), "[", ", ", "]\n")
write("small.jsonl", forever(lambda: dumps({"id": rng.randrange(10**6), "ok": rng.random() < 0.5})),
      "", "\n", "\n")
big = [record(1) for _ in range(max(1, size // 400))]
with open(os.path.join(out_dir, "big_value.json"), "w", encoding="utf-8") as f:
    json.dump({"data": big, "meta": {"count": len(big)}}, f)
