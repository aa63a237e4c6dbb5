// One call, one line: the host's log operation. Lines are an event name
// optionally followed by key=value pairs or an error text.
//
// Each line is redacted and appended to the day's file in the data
// directory's "logs" folder. Without a data directory, or when the file
// cannot be written, the line is lost there; logging never fails its caller.
// The same redacted line also goes to stderr, where developers and the
// end-to-end tests watch it; VORN_LOG_STDERR=0 turns that copy off.
#pragma once

#include <string_view>

namespace vorn {

enum class LogLevel { debug, info, warn, error };

void log(LogLevel level, std::string_view message) noexcept;

inline void log_debug(std::string_view message) { log(LogLevel::debug, message); }
inline void log_info(std::string_view message) { log(LogLevel::info, message); }
inline void log_warn(std::string_view message) { log(LogLevel::warn, message); }
inline void log_error(std::string_view message) { log(LogLevel::error, message); }

}  // namespace vorn
