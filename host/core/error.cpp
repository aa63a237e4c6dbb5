/*
 * Splits the code from an error string and maps errno values to fixed texts used as error details.
 */
#include "core/error.h"

#include <cerrno>

namespace vorn {

std::string_view Error::code() const {
  const std::string_view text = text_;
  // In "lecture.busy: permission denied" the colon is at index 12, leaving "lecture.busy". Without
  // a colon, find gives npos and the whole text is the code. The view points into this Error and
  // must not outlive it.
  return text.substr(0, text.find(':'));
}

std::string_view io_error_kind_text(std::error_code ec) {
  // Other categories number their errors independently, so comparing their values with errno
  // constants would give a wrong text.
  if (ec.category() != std::generic_category() && ec.category() != std::system_category()) {
    return "other error";
  }
  switch (ec.value()) {
    case ENOENT:
      return "entity not found";
    case EACCES:
    case EPERM:
      return "permission denied";
    case EEXIST:
      return "entity already exists";
    case ENOTDIR:
      return "not a directory";
    case EISDIR:
      return "is a directory";
    case ENOTEMPTY:
      return "directory not empty";
    case EROFS:
      return "read-only filesystem or storage medium";
    case ENOSPC:
      return "no storage space";
    case EDQUOT:
      return "filesystem quota exceeded";
    case EFBIG:
      return "file too large";
    case EBUSY:
      return "resource busy";
    case ETXTBSY:
      return "executable file busy";
    case EXDEV:
      return "cross-device link or rename";
    case ENAMETOOLONG:
      return "filename too long";
    case ELOOP:
      return "filesystem loop or indirection limit (e.g. symlink loop)";
    case EMLINK:
      return "too many links";
    case EINVAL:
      return "invalid input parameter";
    case EINTR:
      return "operation interrupted";
    case ETIMEDOUT:
      return "timed out";
    // EWOULDBLOCK has the same value on Linux, so it lands here and cannot have its own case.
    case EAGAIN:
      return "operation would block";
    case EDEADLK:
      return "deadlock";
    case ENOMEM:
      return "out of memory";
    case EIO:
      return "uncategorized error";
    default:
      return "other error";
  }
}

}  // namespace vorn
