// The vault commands: the default vault path, preparing a chosen folder as a
// vault, and showing a vault in the file manager.
#pragma once

#include <string>

#include "core/error.h"

namespace vorn {

// The folder `vorn` inside the user's Documents folder, not created;
// "vault.no_documents_dir" when there is no Documents folder.
Result<std::string> vault_default_path();

// Creates `path` (with parents) and its default folder `未分类`, checks that it
// is writable, and returns its canonical path, which the web interface sends
// back as `vault`. Preparing an existing vault again changes nothing.
Result<std::string> vault_prepare(const std::string& path);

// Opens a prepared vault in the file manager; "lecture.bad_vault" for a folder
// that was never prepared, "lecture.open_failed" when nothing can show it.
Result<void> vault_open_folder(const std::string& vault);

}  // namespace vorn
