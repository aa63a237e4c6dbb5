// The shared resolvers: turn a vault argument and a relative path or name sent
// by the web interface into a safe absolute path inside the vault. They hold no
// state; every call resolves anew from the disk.
#pragma once

#include <filesystem>
#include <string_view>

#include "core/error.h"

namespace vorn {

// The vault argument made canonical; "lecture.bad_vault" when it is empty, not
// absolute or cannot be made canonical (for example it does not exist).
Result<std::filesystem::path> canonical_vault(std::string_view vault);

// A canonical, existing directory holding `.vorn` or `未分类`: a folder that was
// prepared as a vault. Otherwise "lecture.bad_vault".
Result<std::filesystem::path> recognise_vault(std::string_view vault);

// Whether `dir` has one of the two lecture directory shapes:
// ".vorn/recordings/<lecture>" or "<folder>/<lecture>", "/"-separated.
bool is_lecture_dir_shape(std::string_view dir);

// The absolute lecture directory; "lecture.bad_vault" or "lecture.bad_path".
// The directory itself need not exist, but its parent must.
Result<std::filesystem::path> resolve_lecture_dir(std::string_view vault, std::string_view dir);

// The absolute path of one of the ten lecture files; "lecture.bad_file" for
// another name, "lecture.bad_path" when the file is a symbolic link.
Result<std::filesystem::path> resolve_lecture_file(std::string_view vault, std::string_view dir,
                                                   std::string_view file);

// The absolute folder path; a folder that does not exist yet is returned
// without being created.
Result<std::filesystem::path> resolve_folder(std::string_view vault, std::string_view name);

// A scope starting with "lecture:" names a lecture directory, any other scope
// a folder.
Result<std::filesystem::path> resolve_scope(std::string_view vault, std::string_view scope);

// Creates base/name (name may have several plain components) and returns it
// canonical. A link planted at any level that leads out of `base` gives
// "lecture.bad_path" before anything is created through it; creation failures
// give "lecture.write_failed: <kind>".
Result<std::filesystem::path> ensure_subfolder(const std::filesystem::path& base,
                                               const std::filesystem::path& name);

// Component-wise: `path` lies below `root` and is not `root` itself. Both are
// expected to be canonical.
bool is_strictly_inside(const std::filesystem::path& path, const std::filesystem::path& root);

}  // namespace vorn
