/*
 * Turns a chosen folder into a vault, proposes a default one and shows an existing one. Preparing
 * is a chain whose order matters: the path is judged before anything is created, the folder is
 * then created and resolved to its real path, a probe file shows that it can be written to, and
 * only after that is the default folder added. A failing step ends the chain with its error, and
 * folders already created stay.
 */
#include "store/vault_commands.h"

#include <filesystem>
#include <fstream>

#include "core/process_id.h"
#include "store/documents_dir.h"
#include "store/error_codes.h"
#include "store/file_manager.h"
#include "store/vault_layout.h"
#include "store/vault_paths.h"

namespace vorn {
namespace fs = std::filesystem;
using store_error::kCreateFailed;
using store_error::kIsRoot;
using store_error::kNoDocumentsDir;
using store_error::kNotAbsolute;
using store_error::kNotADirectory;
using store_error::kNotWritable;

namespace {

constexpr std::string_view kDefaultVaultName = "vorn";
constexpr std::string_view kProbePrefix = ".vorn-write-test-";

// "/", and spellings of it such as "/.." or "//", have nothing below the root.
bool is_drive_root(const fs::path& path) { return !path.lexically_normal().has_relative_path(); }

Result<void> check_prepare_target(const std::string& path) {
  if (path.empty() || !fs::path(path).is_absolute()) return fail(kNotAbsolute);
  // An embedded NUL would silently cut the path short in every system call.
  if (path.find('\0') != std::string::npos) {
    return fail(kCreateFailed, std::make_error_code(std::errc::invalid_argument));
  }
  if (is_drive_root(path)) return fail(kIsRoot);
  std::error_code ec;
  // A path that does not exist yet passes. So does "file/sub" below a regular file: status reports
  // it as not found, and create_directories later fails with "not a directory".
  const fs::file_status status = fs::status(path, ec);
  if (fs::exists(status) && !fs::is_directory(status)) return fail(kNotADirectory);
  return {};
}

Result<fs::path> create_canonical(const fs::path& path) {
  std::error_code ec;
  fs::create_directories(path, ec);
  if (ec) return fail(kCreateFailed, ec);
  // canonical fails on a missing path, so it has to follow the creation.
  fs::path canonical = fs::canonical(path, ec);
  if (ec) return fail(kCreateFailed, ec);
  // A link that leads to "/" must not turn the root into a vault.
  if (is_drive_root(canonical)) return fail(kIsRoot);
  return canonical;
}

Result<void> probe_writable(const fs::path& root) {
  // The process id keeps two running instances from removing each other's probe.
  const fs::path probe = root / (std::string(kProbePrefix) + std::to_string(current_process_id()));
  {
    std::ofstream out(probe, std::ios::binary | std::ios::trunc);
    if (!out) return fail(kNotWritable);
  }
  std::error_code ignored;
  fs::remove(probe, ignored);
  return {};
}

}  // namespace

Result<std::string> vault_default_path() {
  const auto documents = documents_dir();
  if (!documents) return fail(kNoDocumentsDir);
  return (*documents / kDefaultVaultName).string();
}

Result<std::string> vault_prepare(const std::string& path) {
  VORN_TRY(check_prepare_target(path));
  const fs::path root = VORN_TRY(create_canonical(path));
  VORN_TRY(probe_writable(root));
  std::error_code ec;
  // A folder that already exists is no error here, which lets a vault be prepared twice.
  fs::create_directories(root / vault_layout::kDefaultFolder, ec);
  if (ec) return fail(kCreateFailed, ec);
  return root.string();
}

Result<void> vault_open_folder(const std::string& vault) {
  const fs::path root = VORN_TRY(recognise_vault(vault));
  return show_folder(root);
}

}  // namespace vorn
