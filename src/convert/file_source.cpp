// Reading an input file through read(2).
#include "convert/file_source.h"

#include <cerrno>

#include "base/posix_io.h"

namespace strandel {

ReadResult FileSource::read(char* destination, size_t size) {
  // An empty request returns before read(2), whose 0 would otherwise be reported as end of input
  // while bytes may still remain.
  if (size == 0) return {};
  ssize_t n = readRetrying(fd_, destination, size);
  if (n < 0) return {0, fileError("read", path_, errno)};
  if (n == 0) return {0, Error::eof()};
  return {static_cast<size_t>(n), Error()};
}

}  // namespace strandel
