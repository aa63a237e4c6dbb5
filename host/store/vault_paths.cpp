#include "store/vault_paths.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "store/error_codes.h"
#include "store/names.h"
#include "store/vault_layout.h"

namespace vorn {
namespace fs = std::filesystem;
using store_error::kBadFile;
using store_error::kBadPath;
using store_error::kBadVault;
using store_error::kWriteFailed;

namespace {

// Splits on "/" only, keeping empty components so that "a//b", "/a" and "a/"
// do not pass as well-formed.
std::vector<std::string_view> split_components(std::string_view dir) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = dir.find('/', start);
    parts.push_back(dir.substr(start, slash - start));
    if (slash == std::string_view::npos) return parts;
    start = slash + 1;
  }
}

// An embedded NUL would silently cut the path short in every system call.
bool is_usable_vault_argument(std::string_view vault) {
  return !vault.empty() && vault.find('\0') == std::string_view::npos &&
         fs::path(vault).is_absolute();
}

// Anything at all at `path`, including a dangling link.
bool exists_unfollowed(const fs::path& path) {
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(path, ec);
  return status.type() != fs::file_type::not_found && status.type() != fs::file_type::none;
}

bool is_link(const fs::path& path) {
  std::error_code ec;
  return fs::is_symlink(fs::symlink_status(path, ec));
}

// An existing path is made canonical whole, so links anywhere in it are
// followed; a missing one through its parent, which must exist.
Result<fs::path> canonical_join(const fs::path& root, const fs::path& relative) {
  const fs::path joined = root / relative;
  std::error_code ec;
  if (exists_unfollowed(joined)) {
    fs::path resolved = fs::canonical(joined, ec);
    if (ec) return fail(kBadPath);
    return resolved;
  }
  if (!joined.has_parent_path()) return fail(kBadPath);
  const fs::path parent = fs::canonical(joined.parent_path(), ec);
  if (ec) return fail(kBadPath);
  return parent / joined.filename();
}

// One plain relative component after another: nothing that could climb out.
bool is_plain_relative(const fs::path& name) {
  if (name.empty() || !name.is_relative()) return false;
  return std::ranges::none_of(
      name, [](const fs::path& part) { return part.empty() || part == "." || part == ".."; });
}

// Creates one level below `root`, then checks where it really is.
Result<fs::path> ensure_one_level(const fs::path& root, const fs::path& path) {
  std::error_code ec;
  fs::create_directory(path, ec);
  // A link here is judged by where it leads, not by the failed mkdir.
  if (ec && !is_link(path)) return fail(kWriteFailed, ec);
  fs::path resolved = fs::canonical(path, ec);
  if (ec || !is_strictly_inside(resolved, root)) return fail(kBadPath);
  if (!fs::is_directory(resolved, ec)) {
    return fail(kWriteFailed, std::make_error_code(std::errc::not_a_directory));
  }
  return resolved;
}

}  // namespace

bool is_strictly_inside(const fs::path& path, const fs::path& root) {
  const auto [root_it, path_it] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
  // A trailing separator on root shows up as one last empty component.
  const bool root_consumed =
      root_it == root.end() || (root_it->empty() && std::next(root_it) == root.end());
  return root_consumed && path_it != path.end() && !path_it->empty();
}

Result<fs::path> canonical_vault(std::string_view vault) {
  if (!is_usable_vault_argument(vault)) return fail(kBadVault);
  std::error_code ec;
  fs::path root = fs::canonical(fs::path(vault), ec);
  if (ec) return fail(kBadVault);
  return root;
}

Result<fs::path> recognise_vault(std::string_view vault) {
  fs::path root = VORN_TRY(canonical_vault(vault));
  std::error_code ec;
  if (!fs::is_directory(root, ec)) return fail(kBadVault);
  const bool prepared = fs::is_directory(root / vault_layout::kHiddenDir, ec) ||
                        fs::is_directory(root / vault_layout::kDefaultFolder, ec);
  if (!prepared) return fail(kBadVault);
  return root;
}

bool is_lecture_dir_shape(std::string_view dir) {
  const auto parts = split_components(dir);
  if (parts.size() == 2) return is_valid_lecture_name(parts[0]) && is_valid_lecture_name(parts[1]);
  return parts.size() == 3 && parts[0] == vault_layout::kHiddenDir &&
         parts[1] == vault_layout::kRecordingsDir && is_valid_lecture_name(parts[2]);
}

Result<fs::path> resolve_lecture_dir(std::string_view vault, std::string_view dir) {
  if (!is_usable_vault_argument(vault)) return fail(kBadVault);
  if (!is_lecture_dir_shape(dir)) return fail(kBadPath);
  const fs::path root = VORN_TRY(canonical_vault(vault));
  fs::path resolved = VORN_TRY(canonical_join(root, fs::path(dir)));
  // Catches links that lead out of the vault.
  if (!is_strictly_inside(resolved, root)) return fail(kBadPath);
  return resolved;
}

Result<fs::path> resolve_lecture_file(std::string_view vault, std::string_view dir,
                                      std::string_view file) {
  if (!is_lecture_file_name(file)) return fail(kBadFile);
  fs::path path = VORN_TRY(resolve_lecture_dir(vault, dir)) / fs::path(file);
  // A link would let a write land wherever it points.
  if (is_link(path)) return fail(kBadPath);
  return path;
}

Result<fs::path> resolve_folder(std::string_view vault, std::string_view name) {
  if (!is_usable_vault_argument(vault)) return fail(kBadVault);
  if (!is_valid_folder_name(name)) return fail(kBadPath);
  const fs::path root = VORN_TRY(canonical_vault(vault));
  fs::path joined = root / fs::path(name);
  if (!exists_unfollowed(joined)) return joined;
  std::error_code ec;
  fs::path resolved = fs::canonical(joined, ec);
  if (ec || !is_strictly_inside(resolved, root)) return fail(kBadPath);
  return resolved;
}

Result<fs::path> resolve_scope(std::string_view vault, std::string_view scope) {
  if (scope.starts_with(vault_layout::kLectureScopePrefix)) {
    return resolve_lecture_dir(vault, scope.substr(vault_layout::kLectureScopePrefix.size()));
  }
  return resolve_folder(vault, scope);
}

Result<fs::path> ensure_subfolder(const fs::path& base, const fs::path& name) {
  if (!is_plain_relative(name)) return fail(kBadPath);
  std::error_code ec;
  fs::create_directories(base, ec);
  if (ec) return fail(kWriteFailed, ec);
  const fs::path root = fs::canonical(base, ec);
  if (ec) return fail(kWriteFailed, ec);
  fs::path current = root;
  for (const fs::path& part : name) {
    current = VORN_TRY(ensure_one_level(root, current / part));
  }
  return current;
}

}  // namespace vorn
