#include "store/lecture_audio_create.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include <string>
#include <system_error>

#include "store/error_codes.h"

namespace vorn {

namespace {

constexpr int kMaxParts = 99;

// Anything at the name counts, a dangling link included, and so does a name
// that cannot be looked at: a recording never lands on another file.
bool name_taken(int dir, const std::string& name) {
  struct stat info {};
  return ::fstatat(dir, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT;
}

Result<std::string> free_part_name(int lecture, AudioFormat format) {
  for (int part = 1; part <= kMaxParts; ++part) {
    const std::string base = part == 1 ? "audio" : "audio-" + std::to_string(part);
    if (name_taken(lecture, base + ".wav") || name_taken(lecture, base + ".opus")) continue;
    return base + (format == AudioFormat::wav ? ".wav" : ".opus");
  }
  return fail(store_error::kLectureCreateFailed);
}

}  // namespace

Result<UniqueFd> create_lecture_audio_part(int lecture_dir, AudioFormat format) {
  const std::string name = VORN_TRY(free_part_name(lecture_dir, format));
  UniqueFd fd(::openat(lecture_dir, name.c_str(),
                       O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644));
  if (!fd.valid()) return fail(store_error::kWriteFailed, errno_code());
  return fd;
}

}  // namespace vorn
