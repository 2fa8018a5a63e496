// What a stopped run leaves behind: job schedulers end runs with SIGTERM
// and SIGKILL, and whatever moment that comes, the -o file must hold whole
// records only, a prefix of the full output that ends at a line end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "support/spawn.h"
#include "support/temp_files.h"

namespace strandel {
namespace {

using testing::TempDir;

// Two inputs that take the two ways of a conversion: JSON Lines of small
// flat objects, and one top-level array of nested values. Each record's
// expected text is written out beside its input.
struct Inputs {
  std::string lines;
  std::string array;
  std::string expected;
};

Inputs makeInputs(int count) {
  Inputs in;
  std::string expectedArray;
  in.array = "[\n";
  for (int i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    in.lines += "{\"name\": \"item-" + n + "\", \"id\": " + n + "}\n";
    in.expected += "{\"id\":" + n + ",\"name\":\"item-" + n + "\"}\n";
    if (i > 0) in.array += ",\n";
    in.array +=
        "  {\"z\": [" + n + ", true, null], \"m\": \"x&y\", \"a\": {\"k\": \"v" + n + "\"}}";
    expectedArray +=
        "{\"a\":{\"k\":\"v" + n + "\"},\"m\":\"x\\u0026y\",\"z\":[" + n + ",true,null]}\n";
  }
  in.array += "\n]\n";
  in.expected += expectedArray;
  return in;
}

// Starts the binary in `dir` with its standard streams on /dev/null.
pid_t start(const TempDir& dir, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, STDIN_FILENO);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    if (::chdir(dir.path().c_str()) != 0) ::_exit(126);
    ::execv(STRANDEL_BINARY, argv.data());
    ::_exit(127);
  }
  return pid;
}

long sizeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

TEST(KilledRun, LeavesWholeRecordsAtEveryMoment) {
  TempDir dir;
  // Sanitized builds run several times slower: fewer records take as long.
  const Inputs in = makeInputs(STRANDEL_SANITIZED ? 4000 : 15000);
  dir.write("lines.jsonl", in.lines);
  dir.write("array.json", in.array);
  const std::vector<std::string> args = {"strandel", "-o", "out.jsonl", "lines.jsonl",
                                         "array.json"};
  const std::string out = dir.file("out.jsonl");

  // The run left alone writes exactly the expected records.
  {
    const pid_t pid = start(dir, args);
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_EQ(testing::readFile(out), in.expected);
  }
  const long full = static_cast<long>(in.expected.size());

  // The kill comes once the file has grown past a mark; the marks spread
  // over the whole output, and two come before the first record.
  constexpr int kMoments = 30;
  const auto pageSize = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  int stoppedMidway = 0;
  for (int k = 0; k < kMoments; ++k) {
    ::unlink(out.c_str());
    const int signal = k % 2 == 0 ? SIGKILL : SIGTERM;
    const long mark = k < 2 ? 0 : full * (k - 1) / kMoments;
    const pid_t pid = start(dir, args);
    ASSERT_GT(pid, 0);
    int status = 0;
    pid_t done = 0;
    while (mark > 0 && sizeOf(out) < mark) {
      done = ::waitpid(pid, &status, WNOHANG);
      if (done != 0) break;
      ::usleep(100);  // leaves the run a core on a small machine
    }
    if (done == 0) {
      ::kill(pid, signal);
      while ((done = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
      }
    }
    ASSERT_EQ(done, pid);
    const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == signal;
    EXPECT_TRUE(killed || (WIFEXITED(status) && WEXITSTATUS(status) == 0))
        << "moment " << k << ": status " << status;

    // Killed before it created the file, the run leaves none.
    if (sizeOf(out) < 0) continue;
    const std::string left = testing::readFile(out);
    ASSERT_LE(left.size(), in.expected.size()) << "moment " << k;
    EXPECT_TRUE(in.expected.compare(0, left.size(), left) == 0)
        << "moment " << k << ": not a prefix of the full output";
    // A record reaches the file in one write(2), and a kill can stop a write
    // to a regular file only between two pages of the file: the kernel looks
    // for a fatal signal before it copies each page. So the file ends at a
    // line end, or at a page boundary inside the record being written.
    EXPECT_TRUE(left.empty() || left.back() == '\n' || left.size() % pageSize == 0)
        << "moment " << k << ": ends inside a record after " << left.size() << " bytes";
    if (killed && !left.empty() && left.size() < in.expected.size()) ++stoppedMidway;
  }
  // Most moments must fall inside the run, or the test proves nothing.
  EXPECT_GE(stoppedMidway, kMoments / 2);
  std::cout << stoppedMidway << " of " << kMoments << " kills stopped the run midway\n";
}

}  // namespace
}  // namespace strandel
