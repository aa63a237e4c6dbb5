// Deletes a recording that was opened but never received anything.
#pragma once

#include <string_view>

#include "core/error.h"

namespace vorn {

// True when `dir` was an empty recording in .vorn/recordings and is gone:
// only lecture.json (with no sentences), transcript.md and audio parts that
// hold no more than their header. Anything else there, or any other `dir`,
// leaves it alone and answers false.
Result<bool> lecture_discard(std::string_view vault, std::string_view dir);

}  // namespace vorn
