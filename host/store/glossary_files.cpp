#include "store/glossary_files.h"

#include "core/atomic_write.h"
#include "core/utf8.h"
#include "core/whole_file.h"
#include "store/error_codes.h"
#include "store/names.h"
#include "store/vault_dir.h"
#include "store/vault_layout.h"
#include "store/vault_paths.h"

namespace vorn {

namespace fs = std::filesystem;
using store_error::kBadPath;
using store_error::kTooLarge;
using store_error::kWriteFailed;
using vault_layout::kGlossaryFile;
using vault_layout::kMaxTextFileBytes;

namespace {

constexpr std::string_view kBackupFile = "glossary.json.bak";

// The scope's folder relative to the vault: a lecture directory of one of
// the two shapes, or a folder name.
Result<std::string> scope_relative(std::string_view scope) {
  if (scope.starts_with(vault_layout::kLectureScopePrefix)) {
    const std::string_view dir = scope.substr(vault_layout::kLectureScopePrefix.size());
    if (!is_lecture_dir_shape(dir)) return fail(kBadPath);
    return std::string(dir);
  }
  if (!is_valid_folder_name(scope)) return fail(kBadPath);
  return std::string(scope);
}

// Reads without following a link under the glossary's name.
Result<std::optional<std::string>> read_glossary(const VaultDir& hidden, std::string_view name,
                                                 std::uintmax_t max_bytes) {
  auto text = read_whole_file_at(hidden.fd.get(), name, max_bytes, LinkPolicy::refuse);
  if (!text) {
    if (text.error().too_large) return fail(kTooLarge);
    if (text.error().ec == std::errc::too_many_symbolic_link_levels) return fail(kBadPath);
    return fail(kWriteFailed, text.error().ec);
  }
  return std::move(*text);
}

Result<void> write_glossary_file(const VaultDir& hidden, std::string_view name,
                                 std::string_view bytes) {
  if (auto written = atomic_write_at(hidden.fd.get(), name, bytes); !written) {
    return fail(kWriteFailed, written.error());
  }
  return {};
}

// The previous version is whatever is there, whatever its size.
Result<void> keep_previous_version(const VaultDir& hidden) {
  const auto previous = VORN_TRY(read_glossary(hidden, kGlossaryFile, kNoSizeLimit));
  if (!previous) return {};
  return write_glossary_file(hidden, kBackupFile, *previous);
}

Result<VaultDir> open_glossary_dir(std::string_view vault, std::string_view scope) {
  if (!is_usable_vault_argument(vault)) return fail(store_error::kBadVault);
  const fs::path relative = VORN_TRY(scope_relative(scope));
  const VaultDir root = VORN_TRY(open_vault_root(vault));
  // A lecture's glossary may come before the lecture, never before its folder.
  if (relative.has_parent_path() && !VORN_TRY(open_below(root, relative.parent_path().string()))) {
    return fail(kBadPath);
  }
  return ensure_dir_below(root, relative / vault_layout::kHiddenDir);
}

}  // namespace

Result<std::optional<std::string>> glossary_load(std::string_view vault, std::string_view scope) {
  const VaultDir hidden = VORN_TRY(open_glossary_dir(vault, scope));
  auto text = VORN_TRY(read_glossary(hidden, kGlossaryFile, kMaxTextFileBytes));
  // The text crosses the bridge as a JSON string, which must be UTF-8.
  if (text && !is_valid_utf8(*text)) return fail(kWriteFailed, "invalid data");
  return text;
}

Result<void> glossary_save(std::string_view vault, std::string_view scope, std::string_view json) {
  if (json.size() > kMaxTextFileBytes) return fail(kTooLarge);
  const VaultDir hidden = VORN_TRY(open_glossary_dir(vault, scope));
  VORN_TRY(keep_previous_version(hidden));
  return write_glossary_file(hidden, kGlossaryFile, json);
}

}  // namespace vorn
