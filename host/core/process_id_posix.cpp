/*
 * Takes the process id from getpid, widened to 64 bits.
 */
#include <unistd.h>

#include "core/process_id.h"

namespace vorn {

std::uint64_t current_process_id() { return static_cast<std::uint64_t>(::getpid()); }

}  // namespace vorn
