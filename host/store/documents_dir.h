// The user's Documents folder, where the default vault lives.
#pragma once

#include <filesystem>
#include <optional>

namespace vorn {

// Looked up anew on every call, so a change of the user's folders or of HOME
// is seen without a restart; nullopt when the system names none.
std::optional<std::filesystem::path> documents_dir();

}  // namespace vorn
