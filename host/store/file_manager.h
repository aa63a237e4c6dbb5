// Shows a folder or an item in the desktop's file manager without waiting for
// it. Both fail with "lecture.open_failed" when no file manager can be started.
#pragma once

#include <filesystem>

#include "core/error.h"

namespace vorn {

// `folder` must be an absolute path.
Result<void> show_folder(const std::filesystem::path& folder);

// Opens the item's folder with the item selected where the file manager can.
Result<void> show_item(const std::filesystem::path& item);

}  // namespace vorn
