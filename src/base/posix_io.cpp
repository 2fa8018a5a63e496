// The POSIX calls of the tool, retried when a signal interrupts them.
#include "base/posix_io.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace strandel {

int openRetrying(const char* path, int flags, mode_t mode) {
  int fd;
  do {
    fd = ::open(path, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

ssize_t readRetrying(int fd, void* buffer, size_t size) {
  ssize_t n;
  do {
    n = ::read(fd, buffer, size);
  } while (n < 0 && errno == EINTR);
  return n;
}

int finishWrite(int fd, const void* data, size_t size, ssize_t written) {
  const char* p = static_cast<const char*>(data);
  for (ssize_t n = written;; n = ::write(fd, p, size)) {
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // A write that takes nothing and reports nothing would be asked again
    // for ever. Devices do this when they are full, and careful tools
    // report it so.
    if (n == 0) return ENOSPC;
    p += n;
    size -= static_cast<size_t>(n);
    if (size == 0) return 0;
  }
}

}  // namespace strandel
