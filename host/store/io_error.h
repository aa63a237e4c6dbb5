// How a failed file operation of a store command reads on the bridge.
#pragma once

#include <system_error>

#include "core/error.h"

namespace vorn {

// "lecture.busy: <kind>" when another program holds the file, else
// "lecture.write_failed: <kind>".
Error store_io_error(std::error_code ec);

}  // namespace vorn
