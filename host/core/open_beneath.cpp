/*
 * Opens a path one component at a time with openat and O_NOFOLLOW, so the kernel never resolves a
 * link by itself. The names still to go wait in a queue, and the directories entered so far are
 * held open as a stack. When a name turns out to be a link, its target's components go to the
 * front of the queue and pass the same checks as the caller's own.
 */
#include "core/open_beneath.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace vorn {

namespace {

namespace fs = std::filesystem;

// Counted over the whole walk, so a link that names itself ends with ELOOP at the 41st follow.
constexpr int kMaxLinks = 40;

std::error_code code_of(std::errc condition) { return std::make_error_code(condition); }

// A target that fills the buffer counts as unreadable, since readlinkat cuts long targets silently
// and a cut path could name another place.
std::optional<std::string> link_target(int dir, const std::string& name) {
  std::array<char, 4096> buffer{};
  const ssize_t length = ::readlinkat(dir, name.c_str(), buffer.data(), buffer.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size()) return std::nullopt;
  return std::string(buffer.data(), static_cast<std::size_t>(length));
}

void push_front_components(std::deque<std::string>& pending, const fs::path& path) {
  std::vector<std::string> parts;
  for (const fs::path& part : path.relative_path()) parts.push_back(part.string());
  // The order is kept: with "b", "file" pending, the target "../a" gives "..", "a", "b", "file".
  pending.insert(pending.begin(), parts.begin(), parts.end());
}

// The walk: the directories entered below the root, and what is left to go.
class Walk {
 public:
  Walk(int root, const fs::path& root_path, const fs::path& relative)
      : root_(root), root_path_(root_path) {
    push_front_components(pending_, relative);
  }

  std::expected<UniqueFd, std::error_code> open(int flags, mode_t mode) {
    while (!pending_.empty()) {
      const std::string name = pending_.front();
      pending_.pop_front();
      if (name.empty() || name == ".") continue;
      if (name == "..") {
        // With nothing entered, ".." would step above the root.
        if (entered_.empty()) return std::unexpected(code_of(std::errc::cross_device_link));
        entered_.pop_back();
        continue;
      }
      const bool last = pending_.empty();
      // The caller's flags apply to the last component only, so O_CREAT cannot act on a directory
      // along the way.
      const int step_flags = last ? flags : O_RDONLY | O_DIRECTORY;
      UniqueFd next(
          ::openat(here(), name.c_str(), step_flags | O_NOFOLLOW | O_CLOEXEC, last ? mode : 0));
      if (next.valid()) {
        if (last) return next;
        entered_.push_back(std::move(next));
        continue;
      }
      const std::error_code failed = errno_code();
      // O_NOFOLLOW gives ELOOP for a link, but together with O_DIRECTORY Linux gives ENOTDIR, as
      // for a plain file; readlinkat then tells the two apart.
      const bool may_follow = !last || (flags & O_NOFOLLOW) == 0;
      if (!may_follow || (failed != std::errc::too_many_symbolic_link_levels &&
                          failed != std::errc::not_a_directory)) {
        return std::unexpected(failed);
      }
      const auto target = link_target(here(), name);
      if (!target) return std::unexpected(failed);  // not a link after all
      if (auto ec = follow(*target)) return std::unexpected(ec);
    }
    // Nothing was left to open: the path named the root itself, or a link
    // led back to it.
    return std::unexpected(code_of(std::errc::invalid_argument));
  }

 private:
  int here() const { return entered_.empty() ? root_ : entered_.back().get(); }

  std::error_code follow(const std::string& target) {
    if (++links_ > kMaxLinks) return code_of(std::errc::too_many_symbolic_link_levels);
    const fs::path path(target);
    if (path.is_relative()) {
      push_front_components(pending_, path);
      return {};
    }
    // Normalising first resolves ".." in the text: below /r, "/r/a/../b" becomes "b", while
    // "/r/../x" becomes "../x" and is refused.
    const fs::path inside = path.lexically_normal().lexically_relative(root_path_);
    if (inside.empty() || *inside.begin() == "..") return code_of(std::errc::cross_device_link);
    // The remainder is counted from the root, so the directories entered so far are dropped.
    entered_.clear();
    push_front_components(pending_, inside);
    return {};
  }

  int root_;
  const fs::path& root_path_;
  std::vector<UniqueFd> entered_;
  std::deque<std::string> pending_;
  int links_ = 0;
};

}  // namespace

std::expected<UniqueFd, std::error_code> open_beneath(int root, const fs::path& root_path,
                                                      const fs::path& relative, int flags,
                                                      mode_t mode) {
  // Splitting drops a leading slash, so "/etc/passwd" would otherwise be looked up as "etc/passwd"
  // below the root.
  if (relative.empty() || relative.is_absolute()) {
    return std::unexpected(code_of(std::errc::cross_device_link));
  }
  // A NUL would end the name the kernel sees early: "..\0x" would be "..".
  if (relative.native().find('\0') != std::string::npos) {
    return std::unexpected(code_of(std::errc::invalid_argument));
  }
  return Walk(root, root_path, relative).open(flags, mode);
}

fs::path path_of(int fd) {
  std::array<char, 4096> target{};
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t length = ::readlink(link.c_str(), target.data(), target.size() - 1);
  if (length <= 0) return {};
  return std::string(target.data(), static_cast<std::size_t>(length));
}

}  // namespace vorn
