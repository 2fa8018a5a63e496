// Converting one input file: open, refuse the output file, convert, close.
#include "convert/process_file.h"

#include <cerrno>
#include <fcntl.h>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "base/posix_io.h"
#include "convert/file_source.h"
#include "convert/convert_stream.h"

namespace strandel {

namespace {

// Closes the descriptor on every way out; a failure to close is ignored.
class ScopedFd {
 public:
  explicit ScopedFd(int fd) : fd_(fd) {}
  ~ScopedFd() { ::close(fd_); }
  ScopedFd(const ScopedFd&) = delete;
  ScopedFd& operator=(const ScopedFd&) = delete;

 private:
  int fd_;
};

// Reading the file the records go to would read our own output, for ever
// once it is not the first input.
bool isOutputFile(int inputFd, int outputFd) {
  struct stat in, out;
  if (::fstat(inputFd, &in) != 0 || ::fstat(outputFd, &out) != 0) return false;
  return S_ISREG(in.st_mode) && S_ISREG(out.st_mode) && in.st_dev == out.st_dev &&
         in.st_ino == out.st_ino;
}

Error convertFile(std::string_view path, RecordWriter& enc) {
  std::string pathText(path);
  int fd = openRetrying(pathText.c_str(), O_RDONLY);
  if (fd < 0) return fileError("open", path, errno);
  ScopedFd closer(fd);
  if (isOutputFile(fd, enc.fd())) {
    return inputIsOutputError(path);
  }
  FileSource file(fd, pathText);
  return convertStream(file, enc);
}

}  // namespace

Error processFile(std::string_view path, RecordWriter& enc) {
  // Memory that runs out while the file is read, built or written ends
  // this file's conversion alone: what the conversion held is given back
  // on the way out (everything below holds its memory by its own objects),
  // the records written before stay, and the writer is left ready for the
  // next file (it starts every record afresh).
  try {
    return convertFile(path, enc);
  } catch (const std::bad_alloc&) {
    return Error::outOfMemory();
  }
}

}  // namespace strandel
