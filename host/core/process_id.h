// The id of the running host process, used in probe file names and folder ids.
#pragma once

#include <cstdint>

namespace vorn {

std::uint64_t current_process_id();

}  // namespace vorn
