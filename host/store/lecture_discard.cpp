/*
 * Removes a recording directory in two stages: it first checks each entry and the sentence count
 * in the record, and only then unlinks the files and the directory. An answer of false therefore
 * means that nothing was deleted, while an error may come after some files are already gone. The
 * work goes through open directory descriptors, with names resolved relative to them.
 */
#include "store/lecture_discard.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "core/json_text.h"
#include "store/dir_entries.h"
#include "store/error_codes.h"
#include "store/lecture_audio_files.h"
#include "store/lecture_text.h"
#include "store/vault_dir.h"
#include "store/vault_layout.h"
#include "store/vault_paths.h"

namespace vorn {
namespace {

// A listing with this many names is refused, so 999 entries is the most that can be emptied.
constexpr std::size_t kMaxEntries = 1000;

std::string recordings_relative() {
  return std::string(vault_layout::kHiddenDir) + "/" + std::string(vault_layout::kRecordingsDir);
}

// The lecture's name when `dir` is ".vorn/recordings/<name>".
std::optional<std::string> recording_name(std::string_view dir) {
  // The slash belongs to the prefix, so ".vorn/recordings/L" leaves just "L", a name that can be
  // opened relative to the recordings directory.
  const std::string prefix = recordings_relative() + "/";
  if (!is_lecture_dir_shape(dir) || !dir.starts_with(prefix)) return std::nullopt;
  return std::string(dir.substr(prefix.size()));
}

bool is_empty_recording_entry(int lecture, const std::string& name) {
  struct stat info {};
  // Without following links, a symbolic link reports its own type and fails the regular-file test
  // below, whatever it points to.
  if (::fstatat(lecture, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (!S_ISREG(info.st_mode)) return false;
  // Size does not matter for these two; what lecture.json says is judged separately by
  // record_has_sentences.
  if (name == "lecture.json" || name == "transcript.md") return true;
  const auto part = parse_audio_part_name(name);
  // A part exactly as long as its header still counts as empty, and one byte more keeps the
  // recording.
  return part && static_cast<std::uint64_t>(info.st_size) <= audio_header_bytes(part->format);
}

// A record that cannot be parsed is kept with its directory: what it held
// is unknown.
Result<bool> record_has_sentences(int lecture) {
  const auto text = VORN_TRY(read_text_at(lecture, "lecture.json"));
  if (!text) return false;
  const auto record = parse_json(*text);
  if (!record || !record->is_object()) return true;
  // A record without this key counts as having no sentences; a count of 3 keeps the directory.
  const auto sentences = record->find("sentences");
  return sentences != record->end() && sentences->is_number() && *sentences != 0;
}

}  // namespace

Result<bool> lecture_discard(std::string_view vault, std::string_view dir) {
  const auto name = recording_name(dir);
  if (!name) return false;
  const VaultDir root = VORN_TRY(open_vault_root(vault));
  const auto recordings = VORN_TRY(open_below(root, recordings_relative()));
  if (!recordings) return false;
  // Opened without following a link, so only a real directory directly in
  // .vorn/recordings can be emptied.
  const UniqueFd lecture(::openat(recordings->fd.get(), name->c_str(),
                                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!lecture.valid()) return false;
  const auto entries = entry_names_at(lecture.get(), kMaxEntries);
  if (!entries || entries->size() >= kMaxEntries) return false;
  for (const std::string& entry : *entries) {
    // One entry that does not qualify ends the call before the first unlink, so a recording is not
    // left half deleted by a refusal.
    if (!is_empty_recording_entry(lecture.get(), entry)) return false;
  }
  if (VORN_TRY(record_has_sentences(lecture.get()))) return false;
  for (const std::string& entry : *entries) {
    if (::unlinkat(lecture.get(), entry.c_str(), 0) != 0) {
      return fail(store_error::kWriteFailed, errno_code());
    }
  }
  // Removing a directory fails unless it is empty, so a file added since the listing leads to an
  // error here and is not lost.
  if (::unlinkat(recordings->fd.get(), name->c_str(), AT_REMOVEDIR) != 0) {
    return fail(store_error::kWriteFailed, errno_code());
  }
  return true;
}

}  // namespace vorn
