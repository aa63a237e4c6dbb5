/*
 * Finds the playable audio parts of one lecture and puts them in order. Each directory entry goes
 * through the name parser first, and only a matching name is opened to measure its duration.
 * Entries without a usable duration are dropped silently, while a failure to list the directory
 * fails the whole call.
 */
#include "store/lecture_audio_files.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <charconv>

#include "store/error_codes.h"
#include "store/io_error.h"
#include "store/lecture_audio_duration.h"
#include "store/vault_dir.h"

namespace vorn {
namespace fs = std::filesystem;

namespace {

constexpr int kFirstNumberedPart = 2;
constexpr int kLastNumberedPart = 99;

std::optional<AudioFormat> format_of_extension(std::string_view extension) {
  if (extension == ".opus") return AudioFormat::opus;
  if (extension == ".wav") return AudioFormat::wav;
  return std::nullopt;
}

// The two-character limit rules out overflow. from_chars accepts a minus sign, so "-2" parses as
// -2 and only the range check refuses it; "2a" is refused because parsing stops before the end.
std::optional<int> part_number(std::string_view digits) {
  if (digits.empty() || digits.front() == '0' || digits.size() > 2) return std::nullopt;
  int number = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  if (number < kFirstNumberedPart || number > kLastNumberedPart) return std::nullopt;
  return number;
}

// Opened in the lecture directory held open, never through a link.
std::optional<std::uint64_t> duration_ms(const VaultDir& lecture, const std::string& name,
                                         AudioFormat format) {
  // Type and size come from the opened descriptor, so they describe the same file that is then
  // read. O_NONBLOCK keeps a FIFO under an audio name from blocking the open.
  const UniqueFd fd(
      ::openat(lecture.fd.get(), name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  struct stat info {};
  if (!fd.valid() || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  if (format == AudioFormat::opus) return opus_file_duration_ms(fd.get());
  return wav_duration_ms(static_cast<std::uintmax_t>(info.st_size));
}

}  // namespace

std::optional<AudioPartName> parse_audio_part_name(std::string_view name) {
  // The last dot decides, so "audio-2.opus.tmp-1-2" has the extension ".tmp-1-2" and is refused.
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  const auto format = format_of_extension(name.substr(dot));
  if (!format) return std::nullopt;
  const std::string_view stem = name.substr(0, dot);
  if (stem == "audio") return AudioPartName{1, *format};
  constexpr std::string_view kNumberedPrefix = "audio-";
  if (!stem.starts_with(kNumberedPrefix)) return std::nullopt;
  const auto number = part_number(stem.substr(kNumberedPrefix.size()));
  if (!number) return std::nullopt;
  return AudioPartName{*number, *format};
}

Result<std::vector<AudioPart>> lecture_audio_files(std::string_view vault, std::string_view dir) {
  const auto found = VORN_TRY(open_lecture_dir(vault, dir));
  if (!found) return fail(store_error::kBadPath);
  const VaultDir& lecture = *found;
  std::vector<AudioPart> parts;
  std::error_code ec;
  fs::directory_iterator entries(lecture.path, ec);
  for (; !ec && entries != fs::directory_iterator(); entries.increment(ec)) {
    const std::string file = entries->path().filename().string();
    const auto name = parse_audio_part_name(file);
    if (!name) continue;
    const auto duration = duration_ms(lecture, file, name->format);
    // A WAV with 1 to 31 bytes of samples rounds down to 0 ms and is left out, like a file whose
    // duration is unknown.
    if (duration && *duration > 0) parts.push_back({lecture.path / file, name->part, *duration});
  }
  // An error also ends the loop, so it is checked here; otherwise a partly read directory would
  // pass for a complete list.
  if (ec) return std::unexpected(store_io_error(ec));
  // Directory order is arbitrary; the name settles equal part numbers
  // (audio.opus beside audio.wav) the same way every time.
  std::ranges::sort(parts, [](const AudioPart& a, const AudioPart& b) {
    return a.part != b.part ? a.part < b.part : a.path < b.path;
  });
  return parts;
}

}  // namespace vorn
