/*
 * Turns a lecture and an optional document name into a path for the file manager and then opens
 * it. lecture_reveal_target does all the checking and starts nothing, so its refusals come before
 * any program runs.
 */
#include "store/lecture_reveal.h"

#include <array>
#include <ranges>

#include "store/error_codes.h"
#include "store/file_manager.h"
#include "store/vault_dir.h"

namespace vorn {
namespace fs = std::filesystem;

namespace {

// Names are compared whole, so an empty name or one with a path in it is refused.
constexpr std::array<std::string_view, 3> kRevealableFiles = {"transcript.md", "notes.md", "qa.md"};

Result<RevealTarget> directory_target(const fs::path& lecture) {
  std::error_code ec;
  // A failed lookup also returns false, so it ends as a bad path too.
  if (!fs::is_directory(lecture, ec)) return fail(store_error::kBadPath);
  return RevealTarget{lecture, false};
}

}  // namespace

Result<RevealTarget> lecture_reveal_target(std::string_view vault, std::string_view dir,
                                           const std::optional<std::string_view>& file) {
  const fs::path lecture = VORN_TRY(resolve_lecture_dir(vault, dir));
  if (!file) return directory_target(lecture);
  if (std::ranges::find(kRevealableFiles, *file) == kRevealableFiles.end()) {
    return fail(store_error::kBadFile);
  }
  // A missing document, a directory or a link under its name shows the
  // lecture instead: a link must not make the file manager point elsewhere.
  const fs::path item = lecture / fs::path(*file);
  std::error_code ec;
  // Looks at the entry itself; fs::status would follow a link and hide it from the test below.
  const fs::file_status status = fs::symlink_status(item, ec);
  if (ec || !fs::exists(status) || fs::is_directory(status) || fs::is_symlink(status)) {
    return directory_target(lecture);
  }
  fs::path canonical = fs::canonical(item, ec);
  // The file may vanish after the check above; the lecture is shown then.
  if (ec) return directory_target(lecture);
  return RevealTarget{std::move(canonical), true};
}

Result<void> lecture_reveal(std::string_view vault, std::string_view dir,
                            const std::optional<std::string_view>& file) {
  const RevealTarget target = VORN_TRY(lecture_reveal_target(vault, dir, file));
  return target.select_item ? show_item(target.path) : show_folder(target.path);
}

}  // namespace vorn
