// Error results and the texts of failed file operations.
#include "base/error.h"

#include <cerrno>

namespace strandel {

// Builds the message texts for failed file operations and wraps them in Error values. An errno
// number becomes a fixed phrase here, which fileError puts after the operation and the path;
// inputIsOutputError has the same layout but no errno behind it. A number outside the table still
// gives a usable text, so 200 becomes "errno 200".
std::string errnoDescription(int errnum) {
  // Our own table, so messages do not depend on the C library's wording.
  switch (errnum) {
    case EPERM: return "operation not permitted";
    case ENOENT: return "no such file or directory";
    case EIO: return "input/output error";
    case ENXIO: return "device not configured";
    case EBADF: return "bad file descriptor";
    case EDEADLK: return "resource deadlock avoided";
    case ENOMEM: return "cannot allocate memory";
    case EACCES: return "permission denied";
    case EBUSY: return "resource busy";
    case EEXIST: return "file exists";
    case ENODEV: return "operation not supported by device";
    case ENOTDIR: return "not a directory";
    case EISDIR: return "is a directory";
    case EINVAL: return "invalid argument";
    case ENFILE: return "too many open files in system";
    case EMFILE: return "too many open files";
    case ETXTBSY: return "text file busy";
    case EFBIG: return "file too large";
    case ENOSPC: return "no space left on device";
    case EROFS: return "read-only file system";
    case EPIPE: return "broken pipe";
    // On Linux EOPNOTSUPP has this same value, so a separate case for it would not compile there.
    case ENOTSUP: return "operation not supported";
    case ELOOP: return "too many levels of symbolic links";
    case ENAMETOOLONG: return "file name too long";
    case EDQUOT: return "disc quota exceeded";
    case ESTALE: return "stale NFS file handle";
    case EOVERFLOW: return "value too large to be stored in data type";
    case ECANCELED: return "operation canceled";
    case EILSEQ: return "illegal byte sequence";
    default: return "errno " + std::to_string(errnum);
  }
}

// The error number is a parameter, so nothing done while building the text can change it. With
// "open", "a.json" and ENOENT the result is "open a.json: no such file or directory".
Error fileError(std::string_view operation, std::string_view path, int errnum) {
  std::string text;
  // The 40 is only a size hint: separators take 3, and the 41 characters for EOVERFLOW make the
  // string grow.
  text.reserve(operation.size() + path.size() + 40);
  text.append(operation).append(" ").append(path).append(": ").append(errnoDescription(errnum));
  return Error::failure(std::move(text));
}

// Makes no comparison of files itself; the caller has to have found the clash.
Error inputIsOutputError(std::string_view path) {
  std::string text = "open ";
  text.append(path).append(": input file is output file");
  return Error::failure(std::move(text));
}

}  // namespace strandel
