/*
 * Replaces a file by writing a temporary sibling and renaming it over the target. The path version
 * prepares and opens the parent directory, then hands over to the descriptor version, which does
 * the work relative to that directory.
 */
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

std::string temporary_name(std::string_view target) {
  // Process id and counter keep names apart between processes and threads: process 42 writing
  // "a.json" uses "a.json.tmp-42-0", then "a.json.tmp-42-1".
  static std::atomic<std::uint64_t> counter = 0;
  return std::string(target) + ".tmp-" + std::to_string(current_process_id()) + "-" +
         std::to_string(counter++);
}

std::error_code write_temporary(int dir, const std::string& temporary, std::string_view bytes) {
  // O_EXCL refuses a name that already exists, so another file's content is never overwritten
  // here.
  UniqueFd file(
      ::openat(dir, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (!file.valid()) return errno_code();
  if (auto ec = write_all(file.get(), bytes)) return ec;
  // Must come before the rename, or a crash could leave the target's name on incomplete data.
  if (::fsync(file.get()) != 0) return errno_code();
  return file.close();
}

}  // namespace

std::expected<void, std::error_code> atomic_write_at(int dir, std::string_view name,
                                                     std::string_view bytes) {
  const std::string target(name);
  const std::string temporary = temporary_name(name);
  if (auto failed = write_temporary(dir, temporary, bytes)) {
    ::unlinkat(dir, temporary.c_str(), 0);
    return std::unexpected(failed);
  }
  // Only the rename is repeated, as the bytes are already flushed. The waits add up to 1,050 ms,
  // during which the calling thread sleeps.
  auto renamed = retry_while_busy([&]() -> std::expected<void, std::error_code> {
    if (::renameat(dir, temporary.c_str(), dir, target.c_str()) != 0) {
      return std::unexpected(errno_code());
    }
    return {};
  });
  if (!renamed) {
    ::unlinkat(dir, temporary.c_str(), 0);
    return renamed;
  }
  // The rename is durable only once the directory entry itself reaches the disk.
  ::fsync(dir);
  return {};
}

std::expected<void, std::error_code> atomic_write(const std::filesystem::path& path,
                                                  std::string_view bytes) {
  std::error_code ec;
  const std::filesystem::path parent = path.parent_path();
  std::filesystem::create_directories(parent, ec);
  if (ec) return std::unexpected(ec);
  const UniqueFd dir(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.valid()) return std::unexpected(errno_code());
  return atomic_write_at(dir.get(), path.filename().native(), bytes);
}

}  // namespace vorn
