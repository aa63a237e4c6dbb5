#include "store/atomic_write.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>

#include "store/busy_retry.h"
#include "store/process_id.h"

namespace vorn {

namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

// Closes the descriptor when it goes out of scope.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Closing can report a write error of its own, so it is checked once.
  std::error_code close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0 ? std::error_code() : last_error();
  }

 private:
  int fd_;
};

std::filesystem::path temporary_name(const std::filesystem::path& target) {
  static std::atomic<std::uint64_t> counter = 0;
  std::filesystem::path name = target;
  name += ".tmp-" + std::to_string(current_process_id()) + "-" + std::to_string(counter++);
  return name;
}

std::error_code write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

std::error_code write_temporary(const std::filesystem::path& temporary, std::string_view bytes) {
  Fd file(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
  if (file.get() < 0) return last_error();
  if (auto ec = write_all(file.get(), bytes)) return ec;
  if (::fsync(file.get()) != 0) return last_error();
  return file.close();
}

// The rename is durable only once the directory entry itself reaches the disk.
void sync_directory(const std::filesystem::path& directory) {
  const Fd dir(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) ::fsync(dir.get());
}

}  // namespace

bool is_busy(std::error_code ec) {
  // "Held by someone else" on Linux: permission refused (a file made
  // read-only by a sync client), a busy file or a lock.
  return ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted ||
         ec == std::errc::device_or_resource_busy || ec == std::errc::text_file_busy ||
         ec == std::errc::resource_unavailable_try_again;
}

Error store_io_error(std::error_code ec) {
  return fail(is_busy(ec) ? "lecture.busy" : "lecture.write_failed", ec).error();
}

std::expected<void, std::error_code> atomic_write(const std::filesystem::path& path,
                                                  std::string_view bytes) {
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  if (ec) return std::unexpected(ec);
  const auto temporary = temporary_name(path);
  if (auto failed = write_temporary(temporary, bytes)) {
    ::unlink(temporary.c_str());
    return std::unexpected(failed);
  }
  auto renamed = retry_while_busy([&]() -> std::expected<void, std::error_code> {
    if (::rename(temporary.c_str(), path.c_str()) != 0) return std::unexpected(last_error());
    return {};
  });
  if (!renamed) {
    ::unlink(temporary.c_str());
    return renamed;
  }
  sync_directory(path.parent_path());
  return {};
}

}  // namespace vorn
