/*
 * Opens a file relative to a directory, tries for an exclusive lock on it and then confirms that
 * the name still leads to the same file. The returned descriptor owns the open file.
 */
#include "core/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

namespace vorn {

namespace {

constexpr int kLockAttempts = 20;
constexpr int kRenamedAttempts = 20;

std::error_code lock_briefly(int fd) {
  for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return {};
    if (errno != EWOULDBLOCK && errno != EINTR) return {};
    // While another holder keeps the lock, 20 tries with a 1 ms pause each give up after roughly
    // 20 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return std::make_error_code(std::errc::resource_unavailable_try_again);
}

// Whether the locked file is still the one at the name.
bool still_at_name(int dir, const std::string& name, int fd) {
  struct stat locked {};
  struct stat named {};
  if (::fstat(fd, &locked) != 0) return false;
  if (::fstatat(dir, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) return false;
  // Inode numbers are unique only within one device, so both must match.
  return locked.st_dev == named.st_dev && locked.st_ino == named.st_ino;
}

}  // namespace

std::expected<UniqueFd, std::error_code> lock_file_at(int dir, std::string_view name, int flags,
                                                      mode_t mode) {
  const std::string target(name);
  for (int attempt = 0; attempt < kRenamedAttempts; ++attempt) {
    UniqueFd fd(::openat(dir, target.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode));
    if (!fd.valid()) return std::unexpected(errno_code());
    if (auto ec = lock_briefly(fd.get())) return std::unexpected(ec);
    // If a rename replaced the file during the wait, the lock is on the old inode and would not
    // exclude users of the new one. The descriptor then closes at the end of the round and the
    // name is opened afresh.
    if (still_at_name(dir, target, fd.get())) return fd;
  }
  // Replaced again and again while we waited: someone holds it busy.
  return std::unexpected(std::make_error_code(std::errc::resource_unavailable_try_again));
}

}  // namespace vorn
