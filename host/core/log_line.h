// The shape of one log line and of the daily file it goes to.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "core/log.h"

namespace vorn {

inline constexpr std::size_t kMaxLogMessageChars = 4000;

// "debug", "info", "warn" or "error" exactly; anything else is info.
LogLevel log_level_from_name(std::string_view name);

// "2026-03-02T08:15:00Z INFO  message\n": the message redacted, cut to its
// first 4000 characters and flattened onto one line.
std::string format_log_line(std::chrono::system_clock::time_point at, LogLevel level,
                            std::string_view message);

// "vorn-2026-03-02.log" for the UTC day of `at`.
std::string log_file_name(std::chrono::system_clock::time_point at);

// The first `max_chars` code points of valid UTF-8 `text`.
std::string_view first_chars(std::string_view text, std::size_t max_chars);

}  // namespace vorn
