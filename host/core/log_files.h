// The daily log files as a set: their folder, pruning at start, and the tail
// the page reads back.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace vorn {

inline constexpr std::chrono::seconds kLogRetention{604'800};
inline constexpr std::uint64_t kMaxLogTailBytes = 262'144;

std::filesystem::path logs_dir(const std::filesystem::path& data_dir);

// "vorn-<anything>.log": the only files pruning and the tail look at.
bool is_log_file_name(std::string_view name);

// Deletes log files last modified more than 7 days before `now`; files dated
// before 1970 and files with other names stay.
void prune_logs(const std::filesystem::path& logs_dir, std::chrono::system_clock::time_point now);

// The newest at most min(max_bytes, 262,144) bytes of the logs, oldest first,
// starting at a whole line. "" when there is no folder.
std::string log_tail(const std::filesystem::path& logs_dir, std::uint64_t max_bytes);

}  // namespace vorn
