#include "store/lecture_audio_create.h"

#include <fcntl.h>

#include <string>
#include <system_error>

#include "store/error_codes.h"

namespace vorn {

namespace {

namespace fs = std::filesystem;

constexpr int kMaxParts = 99;

// Anything at the name counts, a dangling link included, and so does a name
// that cannot be looked at: a recording never lands on another file.
bool name_taken(const fs::path& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type() != fs::file_type::not_found;
}

Result<fs::path> free_part_path(const fs::path& lecture, AudioFormat format) {
  for (int part = 1; part <= kMaxParts; ++part) {
    const std::string base = part == 1 ? "audio" : "audio-" + std::to_string(part);
    if (name_taken(lecture / (base + ".wav")) || name_taken(lecture / (base + ".opus"))) continue;
    return lecture / (base + (format == AudioFormat::wav ? ".wav" : ".opus"));
  }
  return fail(store_error::kLectureCreateFailed);
}

}  // namespace

Result<UniqueFd> create_lecture_audio_part(const fs::path& lecture_dir, AudioFormat format) {
  const fs::path path = VORN_TRY(free_part_path(lecture_dir, format));
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644));
  if (!fd.valid()) return fail(store_error::kWriteFailed, errno_code());
  return fd;
}

}  // namespace vorn
