// The file a new lecture recording goes to.
#pragma once

#include "core/error.h"
#include "core/unique_fd.h"
#include "store/lecture_audio_files.h"

namespace vorn {

// Creates the lecture's next audio part in the lecture directory held open as
// `lecture_dir`: "audio", then
// "audio-2" to "audio-99", the first base name under which neither a WAV nor
// an Opus part exists (so parts never share a number), with the format's
// extension. An existing file or link is never opened. "lecture.create_failed"
// when all 99 names are taken, "lecture.write_failed: <kind>" when the file
// cannot be created.
Result<UniqueFd> create_lecture_audio_part(int lecture_dir, AudioFormat format);

}  // namespace vorn
