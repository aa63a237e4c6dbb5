/*
 * Walks the lecture roots of a vault and closes recordings whose record has no end. For one
 * directory, the file times decide whether it is idle; then the record is parsed or, when only
 * audio exists, built anew, given its end time and sentence count, and written back. A directory
 * that fails a step is skipped without stopping the others, while a failure to open the vault,
 * make the recordings folder or list the roots ends the whole call.
 */
#include "store/lecture_recover.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ranges>

#include <nlohmann/json.hpp>

#include "core/atomic_write.h"
#include "core/json_text.h"
#include "core/log.h"
#include "store/dir_entries.h"
#include "store/io_error.h"
#include "store/lecture_audio_files.h"
#include "store/lecture_list.h"
#include "store/lecture_sentence_count.h"
#include "store/lecture_text.h"
#include "store/vault_dir.h"
#include "store/vault_layout.h"
#include "store/vault_paths.h"

namespace vorn {
namespace fs = std::filesystem;
// Keeps the record's keys in the order the page wrote them.
using Record = nlohmann::ordered_json;

namespace {

// Another window may still be recording a lecture written to more recently.
constexpr std::int64_t kIdleMs = 15'000;
constexpr std::string_view kRecord = "lecture.json";
constexpr std::string_view kSentences = "sentences.jsonl";

// Wall-clock time, because it is compared with file modification times; a steady clock counts from
// another origin.
std::int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// With AT_SYMLINK_NOFOLLOW a link describes itself, so it fails the S_ISREG test and is treated
// like a missing file.
std::optional<struct stat> regular_file_at(int dir, const std::string& name) {
  struct stat info {};
  if (::fstatat(dir, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  if (!S_ISREG(info.st_mode)) return std::nullopt;
  return info;
}

// The fraction is cut off, not rounded: 5 s and 1,999,999 ns give 5001.
std::int64_t mtime_ms(const struct stat& info) {
  return static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1'000'000;
}

// What the files of a lecture directory say about its recording.
struct ContentState {
  std::optional<std::int64_t> content_time;  // newest of the content files
  std::optional<std::int64_t> record_time;   // lecture.json
  std::optional<struct stat> first_opus;     // audio.opus
  std::optional<struct stat> first_wav;      // audio.wav

  // The first part's audio beyond its header, audio.opus before audio.wav.
  const struct stat* first_audio() const {
    // The pointer leads into this object and must not outlive it.
    if (first_opus) return &*first_opus;
    return first_wav ? &*first_wav : nullptr;
  }
  // Zero also for a file no longer than its header, so a bare header is no recording. The
  // comparison keeps the unsigned subtraction from wrapping: with a 44-byte header, 3244 bytes
  // give 3200 and 40 give 0.
  std::uint64_t audio_bytes() const {
    const struct stat* info = first_audio();
    if (info == nullptr) return 0;
    const auto size = static_cast<std::uint64_t>(info->st_size);
    const std::uint64_t header =
        audio_header_bytes(first_opus ? AudioFormat::opus : AudioFormat::wav);
    return size > header ? size - header : 0;
  }
};

ContentState content_state(int lecture, const std::vector<std::string>& names) {
  ContentState state;
  for (const std::string& name : names) {
    const auto part = parse_audio_part_name(name);
    const bool content =
        part || name == kSentences || name == "events.jsonl" || name == "transcript.md";
    // Other files, such as notes, are passed over, so editing them does not make a lecture look
    // busy.
    if (!content && name != kRecord) continue;
    const auto info = regular_file_at(lecture, name);
    if (!info) continue;
    const std::int64_t time = mtime_ms(*info);
    std::optional<std::int64_t>& slot = content ? state.content_time : state.record_time;
    // The first file seeds the slot with its own time; later ones can only raise it.
    slot = std::max(slot.value_or(time), time);
    // Later parts count towards the content time only; audio_bytes() looks at part 1 alone.
    if (part && part->part == 1) {
      (part->format == AudioFormat::opus ? state.first_opus : state.first_wav) = *info;
    }
  }
  return state;
}

// An unended record of the current version; nullopt for anything else.
std::optional<Record> unended_record(const std::string& text) {
  // A damaged record gives nullopt, so recovery leaves it as it is instead of overwriting it.
  auto record = parse_ordered_json(text);
  if (!record || !record->is_object()) return std::nullopt;
  const auto version = record->find("version");
  if (version == record->end() || *version != 1) return std::nullopt;
  // A missing endedAt counts as unended, like null. Any other value, whatever its type, means the
  // record is closed.
  const auto ended = record->find("endedAt");
  if (ended != record->end() && !ended->is_null()) return std::nullopt;
  return std::move(*record);
}

// The key order here becomes the order in the file. recover_one overwrites endedAt and sentences
// in place and appends `recovered` at the end.
Record fresh_record(std::int64_t started_at) {
  Record context = {
      {"version", 1}, {"topic", ""}, {"terms", Record::array()}, {"materials", Record::array()}};
  return Record{{"version", 1},      {"startedAt", started_at},      {"endedAt", nullptr},
                {"title", nullptr},  {"titleEdited", false},         {"sentences", 0},
                {"folder", nullptr}, {"context", std::move(context)}};
}

std::int64_t started_at_of(const Record& record, std::int64_t fallback) {
  const auto started = record.find("startedAt");
  if (started == record.end()) return fallback;
  if (started->is_number_unsigned()) {
    const auto value = started->get<std::uint64_t>();
    // A larger value would turn negative in the cast.
    return value <= std::uint64_t{INT64_MAX} ? static_cast<std::int64_t>(value) : fallback;
  }
  // Reached by records from fresh_record, which store a signed integer; the parser stores
  // non-negative integers as unsigned. Negative numbers, fractions and other types end in the
  // fallback.
  if (started->is_number_integer() && started->get<std::int64_t>() >= 0) {
    return started->get<std::int64_t>();
  }
  return fallback;
}

// Null or a value of another type is reported as no folder; the record itself keeps what it had.
std::optional<std::string> folder_of(const Record& record) {
  const auto folder = record.find("folder");
  if (folder == record.end() || !folder->is_string()) return std::nullopt;
  return folder->get<std::string>();
}

// Holds references to the caller's objects, so it is only good for the one recover_one call it is
// built for.
struct Candidate {
  const VaultDir& root;
  const LectureRoot& place;
  const LectureRoot& recordings;
  std::string name;
};

// Only a recording in .vorn/recordings can have crashed before its record was
// written; the other roots hold lectures filed by the page.
std::optional<Record> record_from_audio(const Candidate& candidate, const ContentState& state) {
  // The root is recognised by its address, so `place` and `recordings` must refer to elements of
  // the same vector.
  if (&candidate.place != &candidate.recordings || state.audio_bytes() == 0) return std::nullopt;
  // The true start is unknown, so the last write to the first part stands in for it.
  return fresh_record(mtime_ms(*state.first_audio()));
}

std::optional<RecoveredLecture> recover_one(const Candidate& candidate, std::int64_t now) {
  // O_NOFOLLOW refuses a name that is a link. Everything below goes through this descriptor, so
  // swapping the name later cannot lead the reads or the write elsewhere.
  const UniqueFd lecture(::openat(candidate.root.fd.get(), candidate.name.c_str(),
                                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!lecture.valid()) return std::nullopt;
  const auto names = entry_names_at(lecture.get(), vault_layout::kMaxListingEntries);
  if (!names) return std::nullopt;
  const ContentState state = content_state(lecture.get(), *names);
  // An empty optional compares less than any time, so this is empty only when neither kind of file
  // was found.
  const auto newest = std::max(state.content_time, state.record_time);
  // A last write 5 s ago gives 5000 and is skipped; 20 s ago gives 20000 and goes on. A time in
  // the future gives a negative age and is skipped too.
  if (!newest || now - *newest < kIdleMs) return std::nullopt;

  const auto record_text = read_text_at(lecture.get(), kRecord);
  // A failed read must stop here: taken for a missing record, it could lead to a new one written
  // over the old.
  if (!record_text) return std::nullopt;
  const std::optional<std::string>& existing = *record_text;
  // When there are content files, lecture.json's own time does not move the end, even if it is
  // newer.
  const std::int64_t content_time = state.content_time.value_or(*newest);
  const bool audio_only = !existing;
  std::optional<Record> record =
      existing ? unended_record(*existing) : record_from_audio(candidate, state);
  if (!record) return std::nullopt;

  std::uint64_t sentences = 0;
  const auto sentence_text = read_text_at(lecture.get(), kSentences);
  // Giving up before the write keeps an unreadable file from being recorded as 0 sentences; a
  // missing one does count as 0.
  if (!sentence_text) return std::nullopt;
  if (const std::optional<std::string>& lines = *sentence_text; lines) {
    sentences = count_committed_sentences(*lines);
  }

  const std::int64_t started_at = started_at_of(*record, content_time);
  // Keeps the end from preceding a startedAt that lies after the last write.
  const std::int64_t ended_at = std::max(content_time, started_at);
  (*record)["endedAt"] = ended_at;
  (*record)["sentences"] = sentences;
  (*record)["recovered"] = true;
  // The default handler throws on invalid UTF-8; this one puts a replacement character in its
  // place.
  const std::string text = record->dump(2, ' ', false, Record::error_handler_t::replace);
  if (auto written = atomic_write_at(lecture.get(), kRecord, text); !written) {
    log_warn("recovery could not close a lecture: " + store_io_error(written.error()).text());
    return std::nullopt;
  }
  // Tested after the write, so a lecture without content is closed too, only not reported.
  if (sentences == 0 && state.audio_bytes() == 0) return std::nullopt;
  return RecoveredLecture{candidate.place.relative + "/" + candidate.name,
                          folder_of(*record),
                          started_at,
                          ended_at,
                          sentences,
                          audio_only};
}

// Excluded names may come with backslashes, while the names built in recover_root use forward
// slashes.
std::string slashed(std::string dir) {
  std::ranges::replace(dir, '\\', '/');
  return dir;
}

void recover_root(const VaultDir& vault_root, const LectureRoot& place,
                  const LectureRoot& recordings, const std::vector<std::string>& exclude,
                  std::vector<RecoveredLecture>& out) {
  const auto opened = open_below(vault_root, place.relative);
  if (!opened) return;
  const std::optional<VaultDir>& found = *opened;
  if (!found) return;
  const VaultDir& root = *found;
  const auto names = entry_names_at(root.fd.get(), vault_layout::kMaxListingEntries);
  if (!names) return;
  // Taken once for the whole root. A file written during the loop looks newer than this and so
  // counts as busy.
  const std::int64_t now = now_ms();
  for (const std::string& name : *names) {
    const std::string dir = place.relative + "/" + name;
    if (!is_lecture_dir_shape(dir) || std::ranges::find(exclude, dir) != exclude.end()) continue;
    if (auto recovered = recover_one({root, place, recordings, name}, now))
      out.push_back(*recovered);
  }
}

}  // namespace

Result<std::vector<RecoveredLecture>> lecture_recover(std::string_view vault,
                                                      const std::vector<std::string>& exclude) {
  const VaultDir vault_root = VORN_TRY(open_vault_root(vault));
  // Creates the recordings folder if needed; when that fails, the call ends before any lecture is
  // changed.
  VORN_TRY(ensure_dir_below(
      vault_root, fs::path(vault_layout::kHiddenDir) / fs::path(vault_layout::kRecordingsDir)));
  std::vector<std::string> skipped;
  skipped.reserve(exclude.size());
  for (const std::string& dir : exclude) skipped.push_back(slashed(dir));
  std::vector<RecoveredLecture> recovered;
  // Must stay unchanged during the loop, since record_from_audio compares the addresses of its
  // elements.
  const std::vector<LectureRoot> roots = VORN_TRY(lecture_roots(vault_root.path));
  // The first root is .vorn/recordings.
  for (const LectureRoot& place : roots) {
    recover_root(vault_root, place, roots.front(), skipped, recovered);
  }
  return recovered;
}

}  // namespace vorn
