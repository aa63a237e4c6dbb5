// The shared path rules: the vault argument and the shapes a lecture
// directory may have. Opening anything inside the vault goes through
// vault_dir.h, which applies them.
#pragma once

#include <filesystem>
#include <string_view>

#include "core/error.h"

namespace vorn {

// Not empty, absolute, and free of NUL bytes (which would silently cut the
// path short in every system call).
bool is_usable_vault_argument(std::string_view vault);

// The vault argument made canonical; "lecture.bad_vault" when it is empty, not
// absolute or cannot be made canonical (for example it does not exist).
Result<std::filesystem::path> canonical_vault(std::string_view vault);

// A canonical, existing directory holding `.vorn` or `未分类`: a folder that was
// prepared as a vault. Otherwise "lecture.bad_vault".
Result<std::filesystem::path> recognise_vault(std::string_view vault);

// Whether `dir` has one of the two lecture directory shapes:
// ".vorn/recordings/<lecture>" or "<folder>/<lecture>", "/"-separated.
bool is_lecture_dir_shape(std::string_view dir);

// Component-wise: `path` lies below `root` and is not `root` itself. Both are
// expected to be canonical.
bool is_strictly_inside(const std::filesystem::path& path, const std::filesystem::path& root);

}  // namespace vorn
