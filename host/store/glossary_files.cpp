#include "store/glossary_files.h"

#include "core/atomic_write.h"
#include "core/utf8.h"
#include "core/whole_file.h"
#include "store/error_codes.h"
#include "store/vault_layout.h"
#include "store/vault_paths.h"

namespace vorn {

namespace fs = std::filesystem;
using store_error::kBadPath;
using store_error::kTooLarge;
using store_error::kWriteFailed;
using vault_layout::kMaxTextFileBytes;

namespace {

fs::path backup_path(const fs::path& glossary) {
  fs::path backup = glossary;
  backup += ".bak";
  return backup;
}

bool is_link(const fs::path& path) {
  std::error_code ec;
  return fs::is_symlink(fs::symlink_status(path, ec));
}

// Reads without following a link, which catches one planted after resolution.
Result<std::optional<std::string>> read_glossary(const fs::path& path, std::uintmax_t max_bytes) {
  auto text = read_whole_file(path, max_bytes, LinkPolicy::refuse);
  if (!text) {
    if (text.error().too_large) return fail(kTooLarge);
    if (text.error().ec == std::errc::too_many_symbolic_link_levels) return fail(kBadPath);
    return fail(kWriteFailed, text.error().ec);
  }
  return std::move(*text);
}

Result<void> write_glossary_file(const fs::path& path, std::string_view bytes) {
  if (auto written = atomic_write(path, bytes); !written)
    return fail(kWriteFailed, written.error());
  return {};
}

// The previous version is whatever is there, whatever its size.
Result<void> keep_previous_version(const fs::path& glossary) {
  const auto previous = VORN_TRY(read_glossary(glossary, kNoSizeLimit));
  if (!previous) return {};
  return write_glossary_file(backup_path(glossary), *previous);
}

}  // namespace

Result<fs::path> resolve_glossary_file(std::string_view vault, std::string_view scope) {
  const fs::path scope_dir = VORN_TRY(resolve_scope(vault, scope));
  const fs::path hidden = VORN_TRY(ensure_subfolder(scope_dir, vault_layout::kHiddenDir));
  fs::path glossary = hidden / vault_layout::kGlossaryFile;
  if (is_link(glossary)) return fail(kBadPath);
  return glossary;
}

Result<std::optional<std::string>> glossary_load(std::string_view vault, std::string_view scope) {
  const fs::path path = VORN_TRY(resolve_glossary_file(vault, scope));
  auto text = VORN_TRY(read_glossary(path, kMaxTextFileBytes));
  // The text crosses the bridge as a JSON string, which must be UTF-8.
  if (text && !is_valid_utf8(*text)) return fail(kWriteFailed, "invalid data");
  return text;
}

Result<void> glossary_save(std::string_view vault, std::string_view scope, std::string_view json) {
  if (json.size() > kMaxTextFileBytes) return fail(kTooLarge);
  const fs::path path = VORN_TRY(resolve_glossary_file(vault, scope));
  VORN_TRY(keep_previous_version(path));
  return write_glossary_file(path, json);
}

}  // namespace vorn
