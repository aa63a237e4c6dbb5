/*
 * Opens directories inside a vault, each as a descriptor paired with its path, and creates missing
 * ones. Lookups begin at open_vault_root and go on through open_beneath, relative to the held
 * descriptor, so they stay tied to the directory that was opened even if its name changes. An
 * absent directory is kept apart from an error: it travels as nullopt until a caller such as
 * open_existing_lecture_dir turns it into one.
 */
#include "store/vault_dir.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "core/open_beneath.h"
#include "store/error_codes.h"
#include "store/vault_paths.h"

namespace vorn {

namespace {

namespace fs = std::filesystem;
using store_error::kBadPath;
using store_error::kBadVault;
using store_error::kWriteFailed;

// O_DIRECTORY makes opening a regular file fail with ENOTDIR, an error the functions below branch
// on.
constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY;

// The path is taken from the descriptor before the move, while `fd` still owns it.
VaultDir held(UniqueFd fd) {
  fs::path path = path_of(fd.get());
  return VaultDir{std::move(fd), std::move(path)};
}

// "a/b" passes; "a/../b" does not, nor does "a/b/", whose trailing slash yields an empty last
// part.
bool is_plain_relative(const fs::path& relative) {
  if (relative.empty() || !relative.is_relative()) return false;
  for (const fs::path& part : relative) {
    if (part.empty() || part == "." || part == "..") return false;
  }
  return true;
}

}  // namespace

Result<VaultDir> open_vault_root(std::string_view vault) {
  const fs::path root = VORN_TRY(canonical_vault(vault));
  UniqueFd fd(::open(root.c_str(), kDirectoryFlags | O_CLOEXEC));
  if (!fd.valid()) return fail(kBadVault);
  return VaultDir{std::move(fd), root};
}

Result<std::optional<VaultDir>> open_below(const VaultDir& root, std::string_view relative) {
  const fs::path path(relative);
  if (!is_plain_relative(path)) return fail(kBadPath);
  auto opened = open_beneath(root.fd.get(), root.path, path, kDirectoryFlags);
  if (opened) return held(std::move(*opened));
  // For "a/b", a missing "b" gives nullopt if "a" opens, and kBadPath if it does not. A regular
  // file at "b" counts as missing too; other errors are a bad path.
  const std::error_code ec = opened.error();
  if (ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory) {
    return fail(kBadPath);
  }
  // Missing at the end is an answer; missing on the way is a bad path.
  if (path.has_parent_path() &&
      !open_beneath(root.fd.get(), root.path, path.parent_path(), kDirectoryFlags)) {
    return fail(kBadPath);
  }
  return std::nullopt;
}

Result<std::optional<VaultDir>> open_lecture_dir(std::string_view vault, std::string_view dir) {
  if (!is_usable_vault_argument(vault)) return fail(kBadVault);
  if (!is_lecture_dir_shape(dir)) return fail(kBadPath);
  const VaultDir root = VORN_TRY(open_vault_root(vault));
  return open_below(root, dir);
}

Result<VaultDir> open_existing_lecture_dir(std::string_view vault, std::string_view dir) {
  auto lecture = VORN_TRY(open_lecture_dir(vault, dir));
  if (!lecture) return fail(store_error::kMoved);
  return std::move(*lecture);
}

Result<fs::path> resolve_lecture_dir(std::string_view vault, std::string_view dir) {
  // An existing directory answers with the path it was opened under. For a missing one, the
  // parent's path is joined with the last name, so links are resolved as far as the path exists.
  if (auto lecture = VORN_TRY(open_lecture_dir(vault, dir))) return std::move(lecture->path);
  const VaultDir root = VORN_TRY(open_vault_root(vault));
  const fs::path path(dir);
  const auto parent = VORN_TRY(open_below(root, path.parent_path().string()));
  if (!parent) return fail(kBadPath);
  return parent->path / path.filename();
}

Result<VaultDir> ensure_dir_below(const VaultDir& base, const fs::path& relative) {
  if (!is_plain_relative(relative)) return fail(kBadPath);
  fs::path done;
  // For "a/b", the first round creates "a" directly in `base`; the second opens "a" and creates
  // "b" in it. EEXIST is accepted whatever the entry is, since a later open judges it. Directories
  // made before a failure stay.
  for (const fs::path& part : relative) {
    done /= part;
    // Created where the walk so far really is; a link in the way is judged
    // by the open below, which refuses to leave `base`.
    if (!done.has_parent_path()) {
      if (::mkdirat(base.fd.get(), part.c_str(), 0777) != 0 && errno != EEXIST) {
        return fail(kWriteFailed, errno_code());
      }
      continue;
    }
    auto parent = open_beneath(base.fd.get(), base.path, done.parent_path(), kDirectoryFlags);
    if (!parent) {
      if (parent.error() == std::errc::not_a_directory) return fail(kWriteFailed, parent.error());
      return fail(kBadPath);
    }
    if (::mkdirat(parent->get(), part.c_str(), 0777) != 0 && errno != EEXIST) {
      return fail(kWriteFailed, errno_code());
    }
  }
  auto opened = open_beneath(base.fd.get(), base.path, relative, kDirectoryFlags);
  if (!opened) {
    if (opened.error() == std::errc::not_a_directory) {
      return fail(kWriteFailed, opened.error());
    }
    return fail(kBadPath);
  }
  return held(std::move(*opened));
}

}  // namespace vorn
