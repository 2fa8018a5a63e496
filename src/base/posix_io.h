// Thin wrappers over the POSIX calls the tool makes, retried on EINTR.
#pragma once

#include <cstddef>
#include <sys/types.h>

namespace strandel {

// open(2), retried while interrupted. Returns the descriptor or -1 (errno set).
int openRetrying(const char* path, int flags, mode_t mode = 0);

// read(2), retried while interrupted. Returns the count or -1 (errno set).
ssize_t readRetrying(int fd, void* buffer, size_t size);

// Writes every byte, carrying on after partial writes and EINTR.
// Returns 0 on success, otherwise the errno of the failing write.
int writeAll(int fd, const void* data, size_t size);

}  // namespace strandel
