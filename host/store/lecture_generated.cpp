/*
 * Marks the new text once and offers it first to the requested file, then to its alternative,
 * stopping at the first that accepts it. A file refuses when is_untouched_generated finds that it
 * was edited, and if both refuse, the result is an empty name. Read and write errors end the call
 * at once and do not lead on to the alternative.
 */
#include "store/lecture_generated.h"

#include <optional>

#include "store/error_codes.h"
#include "store/lecture_generated_text.h"
#include "store/lecture_text.h"

namespace vorn {

namespace {

std::optional<std::string_view> alternative_of(std::string_view file) {
  if (file == "transcript.md") return "transcript.generated.md";
  if (file == "qa.md") return "qa.generated.md";
  return std::nullopt;
}

// Puts `generated` into `file` unless the user owns that file now; answers
// whether the file holds the generation afterwards.
Result<bool> place(std::string_view vault, std::string_view dir, std::string_view file,
                   const std::string& generated, std::string_view content) {
  const auto existing = VORN_TRY(lecture_read(vault, dir, file));
  if (existing && !is_untouched_generated(*existing, content)) return false;
  // A file that already holds exactly this text counts as placed without being written again.
  if (existing && *existing == generated) return true;
  VORN_TRY(lecture_write(vault, dir, file, generated, std::nullopt));
  return true;
}

}  // namespace

Result<std::string> lecture_write_generated(std::string_view vault, std::string_view dir,
                                            std::string_view file, std::string_view content) {
  const auto alternative = alternative_of(file);
  if (!alternative) return fail(store_error::kBadFile);
  const std::string generated = mark_generated(content);
  if (VORN_TRY(place(vault, dir, file, generated, content))) return std::string(file);
  if (VORN_TRY(place(vault, dir, *alternative, generated, content))) {
    return std::string(*alternative);
  }
  return std::string();
}

}  // namespace vorn
