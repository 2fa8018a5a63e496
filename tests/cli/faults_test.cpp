// Faults of the file system and of the output, end to end through the
// binary: every failing file is reported with its own message, the run goes
// on, and nothing crashes or hangs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/spawn.h"
#include "support/temp_files.h"

namespace strandel {
namespace {

using testing::SpawnOptions;
using testing::SpawnResult;
using testing::spawnStrandel;
using testing::TempDir;

SpawnResult runIn(const TempDir& dir, std::vector<std::string> args, int stdoutFd = -1) {
  SpawnOptions options;
  options.argv = {"strandel"};
  options.argv.insert(options.argv.end(), args.begin(), args.end());
  options.workingDirectory = dir.path();
  options.stdoutDescriptor = stdoutFd;
  return spawnStrandel(options);
}

TEST(OutputFaults, AFullOutputFailsEveryLaterRecordWithTheSameError) {
  TempDir dir;
  dir.write("a.json", "[1,2]");
  dir.write("empty.json", "[] \n");
  dir.write("bad.json", "x");
  dir.write("d.json", "{\"k\":1}");
  SpawnResult r = runIn(dir, {"-o", "/dev/full", "a.json", "empty.json", "bad.json", "d.json"});
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.err,
            "Error processing a.json: write /dev/full: no space left on device\n"
            "Error processing bad.json: invalid character 'x' looking for beginning of value\n"
            "Error processing d.json: write /dev/full: no space left on device\n");
}

TEST(OutputFaults, AFullStandardOutputIsNamedDevStdout) {
  TempDir dir;
  dir.write("a.json", "[1]");
  dir.write("b.json", "2");
  int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  SpawnResult r = runIn(dir, {"a.json", "b.json"}, full);
  ::close(full);
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.err,
            "Error processing a.json: write /dev/stdout: no space left on device\n"
            "Error processing b.json: write /dev/stdout: no space left on device\n");
}

// `strandel big.json | head -n 1`: the reader goes away after one line and
// the process ends by SIGPIPE at once, silently, even when started with
// SIGPIPE ignored.
TEST(OutputFaults, AReaderThatLeavesEarlyEndsTheRunBySigpipe) {
  TempDir dir;
  std::string big = "[";
  for (int i = 0; i < 200000; ++i) big += "{\"n\":" + std::to_string(i) + "},";
  big += "0]";
  dir.write("big.json", big);
  for (const char* trap : {"", "trap '' PIPE; "}) {
    SpawnOptions options;
    options.argv = {"/bin/bash", "-c",
                    std::string(trap) +
                        "\"$0\" big.json big.json 2>err | head -n 1; "
                        "echo \"status ${PIPESTATUS[0]}\"; cat err",
                    STRANDEL_BINARY};
    options.workingDirectory = dir.path();
    SpawnResult r = testing::spawnProgram("/bin/bash", options);
    EXPECT_EQ(r.out, "{\"n\":0}\nstatus 141\n") << "trap: " << trap;
  }
}

struct PathCase {
  const char* name;
  std::string path;         // relative to the scratch directory
  std::string description;  // of the failure, for input and for -o alike
};

std::vector<PathCase> badPaths() {
  return {
      {"dangling symbolic link", "dangling", "no such file or directory"},
      {"symbolic-link loop", "loop1", "too many levels of symbolic links"},
      {"over-long name", std::string(300, 'n') + ".json", "file name too long"},
      {"path through a regular file", "a.json/x.json", "not a directory"},
      {"missing directory", "nowhere/x.json", "no such file or directory"},
  };
}

void makeBadPaths(const TempDir& dir) {
  dir.write("a.json", "[1]");
  ASSERT_EQ(::symlink("missing-target/none", dir.file("dangling").c_str()), 0);
  ASSERT_EQ(::symlink("loop2", dir.file("loop1").c_str()), 0);
  ASSERT_EQ(::symlink("loop1", dir.file("loop2").c_str()), 0);
  ASSERT_EQ(::mkdir(dir.file("subdir").c_str(), 0755), 0);
}

TEST(PathFaults, BadInputPathsAreReportedAndTheRunGoesOn) {
  TempDir dir;
  makeBadPaths(dir);
  for (const PathCase& c : badPaths()) {
    SpawnResult r = runIn(dir, {c.path, "a.json"});
    EXPECT_EQ(r.exitStatus, 0) << c.name;
    EXPECT_EQ(r.out, "1\n") << c.name;
    EXPECT_EQ(r.err,
              "Error processing " + c.path + ": open " + c.path + ": " + c.description + "\n")
        << c.name;
  }
  SpawnResult r = runIn(dir, {"subdir", "a.json"});
  EXPECT_EQ(r.out, "1\n");
  EXPECT_EQ(r.err, "Error processing subdir: read subdir: is a directory\n");
}

TEST(PathFaults, AnOutputThatCannotBeCreatedEndsTheRunBeforeAnyInput) {
  TempDir dir;
  makeBadPaths(dir);
  std::vector<PathCase> cases = badPaths();
  cases.erase(cases.begin());  // a dangling link is created through (below)
  cases.push_back({"directory", "subdir", "is a directory"});
  for (const PathCase& c : cases) {
    SpawnResult r = runIn(dir, {"-o", c.path, "a.json"});
    EXPECT_EQ(r.exitStatus, 1) << c.name;
    EXPECT_EQ(r.out, "") << c.name;
    EXPECT_EQ(r.err, "Error creating output file: open " + c.path + ": " + c.description + "\n")
        << c.name;
  }
  // Like a shell redirection, -o through a dangling link creates its target
  // when the target's directory exists.
  ASSERT_EQ(::symlink("made.jsonl", dir.file("to-new").c_str()), 0);
  SpawnResult r = runIn(dir, {"-o", "to-new", "a.json"});
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(testing::readFile(dir.file("made.jsonl")), "1\n");
}

// Root ignores permission bits, so these run as an unprivileged user. That
// user runs a copy of the binary in a directory every user may enter, and
// works in one too: the build tree may lie under a private directory (a
// checkout made by mktemp -d is mode 0700), which the user cannot enter.
TEST(PathFaults, PermissionsAreReportedForAnUnprivilegedUser) {
  int uid = -1, gid = -1;
  if (::geteuid() == 0) {
    // Without an entry for "nobody" the kernel still takes its number.
    uid = gid = 65534;
    if (const passwd* nobody = ::getpwnam("nobody"); nobody != nullptr) {
      uid = static_cast<int>(nobody->pw_uid);
      gid = static_cast<int>(nobody->pw_gid);
    }
  }
  TempDir bin("/tmp");
  const std::string program = testing::copyBinaryForEveryUser(bin);
  TempDir dir("/tmp");
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  dir.write("a.json", "[1]");
  dir.write("locked.json", "[2]");
  ASSERT_EQ(::chmod(dir.file("locked.json").c_str(), 0), 0);
  ASSERT_EQ(::mkdir(dir.file("readonly").c_str(), 0555), 0);
  ASSERT_EQ(::chmod(dir.file("a.json").c_str(), 0644), 0);

  SpawnOptions options;
  options.workingDirectory = dir.path();
  options.runAsUid = uid;
  options.runAsGid = gid;
  options.argv = {"strandel", "-version"};
  SpawnResult r = testing::spawnProgram(program, options);
  // The child exits 125 when the switch of user itself is refused.
  if (r.exitStatus == 125) GTEST_SKIP() << "no unprivileged user to switch to: uid " << uid;
  ASSERT_EQ(r.exitStatus, 0) << "uid " << uid << " cannot run " << program << " in " << dir.path()
                             << ": " << r.err;

  options.argv = {"strandel", "locked.json", "a.json"};
  r = testing::spawnProgram(program, options);
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.out, "1\n");
  EXPECT_EQ(r.err, "Error processing locked.json: open locked.json: permission denied\n");

  options.argv = {"strandel", "-o", "readonly/out.jsonl", "a.json"};
  r = testing::spawnProgram(program, options);
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(r.err, "Error creating output file: open readonly/out.jsonl: permission denied\n");
}

}  // namespace
}  // namespace strandel
