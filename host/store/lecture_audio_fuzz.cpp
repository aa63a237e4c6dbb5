// Feeds arbitrary bytes to the Ogg/Opus duration reader as a whole file: its
// first 64 bytes as the head and its last 128 KiB as the tail, the way the
// file reader cuts them. Whatever the bytes, the reader must stay inside them
// and answer a duration no larger than the largest granule allows.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "store/lecture_audio_duration.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view file(reinterpret_cast<const char*>(data), size);
  const std::string_view head = file.substr(0, vorn::kOpusHeadBytes);
  const std::size_t tail_bytes = size < vorn::kOpusTailBytes ? size : vorn::kOpusTailBytes;
  const auto duration = vorn::opus_duration_ms(head, file.substr(size - tail_bytes));
  if (duration && *duration > UINT64_MAX / 48) std::abort();
  if (size >= 4) (void)vorn::wav_duration_ms(size);
  return 0;
}
