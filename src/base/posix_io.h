// Thin wrappers over the POSIX calls the tool makes, retried on EINTR.
#pragma once

#include <cstddef>
#include <sys/types.h>
#include <unistd.h>

namespace strandel {

// open(2), retried while interrupted. Returns the descriptor or -1 (errno set).
int openRetrying(const char* path, int flags, mode_t mode = 0);

// read(2), retried while interrupted. Returns the count or -1 (errno set).
ssize_t readRetrying(int fd, void* buffer, size_t size);

// What writeAll does after a first write(2) that returned `written`.
int finishWrite(int fd, const void* data, size_t size, ssize_t written);

// Writes every byte, carrying on after partial writes and EINTR.
// Returns 0 on success, otherwise the errno of the failing write; a write
// that takes no byte of what is left fails with ENOSPC.
inline int writeAll(int fd, const void* data, size_t size) {
  // Inline for the usual case, one write that takes everything: some
  // outputs get one call per tiny record.
  if (size == 0) return 0;
  const ssize_t written = ::write(fd, data, size);
  if (written == static_cast<ssize_t>(size)) return 0;
  return finishWrite(fd, data, size, written);
}

}  // namespace strandel
