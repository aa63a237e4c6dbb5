// Shows a lecture, or one of its documents, in the desktop's file manager.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "core/error.h"

namespace vorn {

struct RevealTarget {
  std::filesystem::path path;
  bool select_item = false;  // show the folder with this file selected
};

// What to show: the lecture directory, or the named document ("transcript.md",
// "notes.md" or "qa.md", else "lecture.bad_file") selected when it is a real
// file. "lecture.bad_path" when there is nothing to show.
Result<RevealTarget> lecture_reveal_target(std::string_view vault, std::string_view dir,
                                           const std::optional<std::string_view>& file);

// Starts the file manager on the target above without waiting for it;
// "lecture.open_failed" when none can be started.
Result<void> lecture_reveal(std::string_view vault, std::string_view dir,
                            const std::optional<std::string_view>& file);

}  // namespace vorn
