#include "core/atomic_write.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include "core/busy_retry.h"
#include "core/fd_io.h"
#include "core/process_id.h"
#include "core/unique_fd.h"

namespace vorn {

namespace {

std::filesystem::path temporary_name(const std::filesystem::path& target) {
  static std::atomic<std::uint64_t> counter = 0;
  std::filesystem::path name = target;
  name += ".tmp-" + std::to_string(current_process_id()) + "-" + std::to_string(counter++);
  return name;
}

std::error_code write_temporary(const std::filesystem::path& temporary, std::string_view bytes) {
  UniqueFd file(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
  if (!file.valid()) return errno_code();
  if (auto ec = write_all(file.get(), bytes)) return ec;
  if (::fsync(file.get()) != 0) return errno_code();
  return file.close();
}

// The rename is durable only once the directory entry itself reaches the disk.
void sync_directory(const std::filesystem::path& directory) {
  const UniqueFd dir(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.valid()) ::fsync(dir.get());
}

}  // namespace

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
    if (::rename(temporary.c_str(), path.c_str()) != 0) return std::unexpected(errno_code());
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
