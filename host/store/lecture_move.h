// Files a lecture into a folder, or takes it back to .vorn/recordings.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"

namespace vorn {

// Moves the lecture directory into `folder` (nullopt: .vorn/recordings),
// under its own name or the first free "<name> n", records the folder in its
// lecture.json and returns the new `dir`. A lecture already there is left
// alone and its `dir` returned unchanged.
Result<std::string> lecture_move(std::string_view vault, std::string_view dir,
                                 const std::optional<std::string>& folder);

}  // namespace vorn
