#pragma once

#include <filesystem>

#include "core/error.h"

namespace vorn {

// The host's own folder (logs, run records, settings, caches), resolved anew
// on every call so a changed environment is seen: VORN_DATA_DIR as it is,
// else "vorn" inside APPDATA, else inside XDG_DATA_HOME (~/.local/share).
// "paths.no_data_dir" when none of them resolves.
Result<std::filesystem::path> data_dir();

}  // namespace vorn
