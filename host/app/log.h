// One call, one line: the host's log operation. Lines are an event name
// optionally followed by key=value pairs or an error text.
#pragma once

#include <string_view>

namespace vorn {

enum class LogLevel { debug, info, warn, error };

void log(LogLevel level, std::string_view message);

inline void log_debug(std::string_view message) { log(LogLevel::debug, message); }
inline void log_info(std::string_view message) { log(LogLevel::info, message); }
inline void log_warn(std::string_view message) { log(LogLevel::warn, message); }
inline void log_error(std::string_view message) { log(LogLevel::error, message); }

}  // namespace vorn
