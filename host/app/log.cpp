#include "app/log.h"

#include <cstdio>
#include <mutex>

namespace vorn {

namespace {

std::string_view level_name(LogLevel level) {
  switch (level) {
    case LogLevel::debug:
      return "DEBUG";
    case LogLevel::info:
      return "INFO";
    case LogLevel::warn:
      return "WARN";
    case LogLevel::error:
      return "ERROR";
  }
  return "INFO";
}

}  // namespace

void log(LogLevel level, std::string_view message) {
  static std::mutex mutex;
  const std::scoped_lock lock(mutex);
  const std::string_view name = level_name(level);
  std::fprintf(stderr, "[%.*s] %.*s\n", static_cast<int>(name.size()), name.data(),
               static_cast<int>(message.size()), message.data());
}

}  // namespace vorn
