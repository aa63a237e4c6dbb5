/*
 * Turns a system error into a busy or write-failed store error.
 */
#include "store/io_error.h"

#include "core/busy_retry.h"
#include "store/error_codes.h"

namespace vorn {

Error store_io_error(std::error_code ec) {
  return fail(is_busy(ec) ? store_error::kBusy : store_error::kWriteFailed, ec).error();
}

}  // namespace vorn
