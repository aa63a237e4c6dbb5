// Directories of the vault held open. Every file a store command reads,
// appends, creates or replaces in the vault is opened relative to one of
// these, so a folder swapped for a symbolic link between finding a directory
// and using it cannot move the operation out of the vault.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "core/error.h"
#include "core/unique_fd.h"

namespace vorn {

struct VaultDir {
  UniqueFd fd;
  // Where the directory was when it was opened; for answers, messages and
  // the file manager, never for opening files.
  std::filesystem::path path;
};

// The vault argument made canonical and opened; "lecture.bad_vault" as for
// canonical_vault.
Result<VaultDir> open_vault_root(std::string_view vault);

// `relative` (plain "/"-separated components) below `root`. Links on the way
// may lead elsewhere in the vault, never out. nullopt when its last component
// does not exist or is no directory while the rest does; "lecture.bad_path"
// for anything else.
Result<std::optional<VaultDir>> open_below(const VaultDir& root, std::string_view relative);

// A lecture directory of one of the two shapes, checked like
// resolve_lecture_dir; nullopt when it does not exist (its parent does).
Result<std::optional<VaultDir>> open_lecture_dir(std::string_view vault, std::string_view dir);

// The same for commands that write into the lecture: one that no longer
// exists was moved, trashed or deleted under the page ("lecture.moved").
Result<VaultDir> open_existing_lecture_dir(std::string_view vault, std::string_view dir);

// The canonical place of a lecture directory, for showing it: where the
// directory opened as above is, or, when it does not exist, its parent's
// place and its name. Errors as above.
Result<std::filesystem::path> resolve_lecture_dir(std::string_view vault, std::string_view dir);

// Creates `relative` (plain components) below `base`, level by level, and
// opens it. A link at any level is judged by where it leads: out of `base`
// gives "lecture.bad_path" before anything is created through it. Creation
// failures give "lecture.write_failed: <kind>".
Result<VaultDir> ensure_dir_below(const VaultDir& base, const std::filesystem::path& relative);

}  // namespace vorn
