#include "core/busy_retry.h"

namespace vorn {

bool is_busy(std::error_code ec) {
  // "Held by someone else" on Linux: permission refused (a file made
  // read-only by a sync client), a busy file or a lock.
  return ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted ||
         ec == std::errc::device_or_resource_busy || ec == std::errc::text_file_busy ||
         ec == std::errc::resource_unavailable_try_again;
}

}  // namespace vorn
