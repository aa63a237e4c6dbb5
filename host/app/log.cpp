#include "app/log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "app/data_dir.h"
#include "app/log_files.h"
#include "app/log_line.h"

namespace vorn {

namespace {

// One write per line keeps concurrent lines whole: O_APPEND places each
// write at the end atomically, so no lock is needed between threads.
void write_whole(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

void append_line(const std::filesystem::path& dir, const std::string& name, std::string_view line) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return;
  const std::filesystem::path file = dir / name;
  const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  write_whole(fd, line);
  ::close(fd);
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
    if (mirror_to_stderr()) write_whole(STDERR_FILENO, line);
    const auto dir = data_dir();
    if (!dir) return;
    append_line(logs_dir(*dir), log_file_name(now), line);
  } catch (...) {  // NOLINT(bugprone-empty-catch): a line that cannot be built is lost
  }
}

}  // namespace vorn
