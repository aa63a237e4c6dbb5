/*
 * Checks the vault argument and the shape of lecture directory strings, and compares paths by
 * component. A vault argument goes through three stages, each calling the one before: usable as
 * text, canonical on disk, recognised as prepared, and a refusal at any stage comes back as
 * kBadVault. The shape check works on the string and opens nothing itself.
 */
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
using store_error::kBadVault;

namespace {

// Splits on "/" only, keeping empty components so that "a//b", "/a" and "a/"
// do not pass as well-formed.
std::vector<std::string_view> split_components(std::string_view dir) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = dir.find('/', start);
    // Without a further slash, npos - start still exceeds what remains, so substr returns the
    // tail; "a/" gives "a" and "".
    parts.push_back(dir.substr(start, slash - start));
    if (slash == std::string_view::npos) return parts;
    start = slash + 1;
  }
}

}  // namespace

bool is_usable_vault_argument(std::string_view vault) {
  return !vault.empty() && vault.find('\0') == std::string_view::npos &&
         fs::path(vault).is_absolute();
}

bool is_strictly_inside(const fs::path& path, const fs::path& root) {
  // The four-iterator form stops at the end of the shorter path. "/a/bc" against "/a/b" stops at
  // "bc" versus "b", leaving root unconsumed.
  const auto [root_it, path_it] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
  // A trailing separator on root shows up as one last empty component.
  const bool root_consumed =
      root_it == root.end() || (root_it->empty() && std::next(root_it) == root.end());
  // "/a/b/" below "/a/b" leaves only an empty component, which still names root itself.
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
  // canonical also succeeds on a regular file, so the type needs its own check.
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

}  // namespace vorn
