#include "core/log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "core/data_dir.h"
#include "core/fd_io.h"
#include "core/log_files.h"
#include "core/log_line.h"
#include "core/unique_fd.h"

namespace vorn {

namespace {

void append_line(const std::filesystem::path& dir, const std::string& name, std::string_view line) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return;
  const std::filesystem::path file = dir / name;
  // One write per line keeps concurrent lines whole: O_APPEND places each
  // write at the end atomically, so no lock is needed between threads.
  const UniqueFd fd(::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
  if (fd.valid()) (void)write_all(fd.get(), line);
}

bool mirror_to_stderr() {
  const char* value = std::getenv("VORN_LOG_STDERR");
  return value == nullptr || std::string_view(value) != "0";
}

}  // namespace

void log(LogLevel level, std::string_view message) noexcept {
  try {
    const auto now = std::chrono::system_clock::now();
    const std::string line = format_log_line(now, level, message);
    if (mirror_to_stderr()) (void)write_all(STDERR_FILENO, line);
    const auto dir = data_dir();
    if (!dir) return;
    append_line(logs_dir(*dir), log_file_name(now), line);
  } catch (...) {  // NOLINT(bugprone-empty-catch): a line that cannot be built is lost
  }
}

}  // namespace vorn
