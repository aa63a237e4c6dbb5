#include "store/lecture_open.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "store/error_codes.h"
#include "store/names.h"
#include "store/vault_dir.h"
#include "store/vault_layout.h"

namespace vorn {
namespace fs = std::filesystem;
using store_error::kLectureCreateFailed;

namespace {

std::string recordings_dir() {
  return std::string(vault_layout::kHiddenDir) + "/" + std::string(vault_layout::kRecordingsDir);
}

}  // namespace

std::string numbered_lecture_name(std::string_view base, int n) {
  std::string name(base);
  if (n > 1) name += " " + std::to_string(n);
  return name;
}

Result<std::string> lecture_open(std::string_view vault, std::string_view base) {
  if (!is_valid_lecture_name(base)) return fail(store_error::kBadPath);
  if (vault.empty() || !fs::path(vault).is_absolute()) return fail(store_error::kBadVault);
  const VaultDir root = VORN_TRY(open_vault_root(vault));
  const VaultDir recordings = VORN_TRY(ensure_dir_below(root, fs::path(recordings_dir())));
  for (int n = 1; n <= vault_layout::kMaxOpenNameCounter; ++n) {
    const std::string name = numbered_lecture_name(base, n);
    // The counter may make a full-length name too long.
    if (!is_valid_lecture_name(name)) return fail(store_error::kBadPath);
    // One level only, and "already exists" as the signal to count on: a
    // check before creating would race with a second window.
    if (::mkdirat(recordings.fd.get(), name.c_str(), 0777) == 0)
      return recordings_dir() + "/" + name;
    if (errno != EEXIST) return fail(kLectureCreateFailed);
  }
  return fail(kLectureCreateFailed, "exists");
}

}  // namespace vorn
