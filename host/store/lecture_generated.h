// Writes a generated document (transcript or Q&A) without ever destroying
// the user's edits of it.
#pragma once

#include <string>
#include <string_view>

#include "core/error.h"

namespace vorn {

// `file` is "transcript.md" or "qa.md" (else "lecture.bad_file"). The marked
// text goes to `file` while that is missing or untouched since the host wrote
// it, otherwise to its ".generated.md" alternative on the same terms. Returns
// the name that now holds the text, or "" when both were edited by hand and
// nothing was written.
Result<std::string> lecture_write_generated(std::string_view vault, std::string_view dir,
                                            std::string_view file, std::string_view content);

}  // namespace vorn
