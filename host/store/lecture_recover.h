// Closes lectures whose recording never ended because the application
// crashed or was killed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"

namespace vorn {

struct RecoveredLecture {
  std::string dir;
  std::optional<std::string> folder;
  std::int64_t started_at = 0;  // Unix ms
  std::int64_t ended_at = 0;    // Unix ms
  std::uint64_t sentences = 0;
  bool audio_only = false;  // the record was made from the audio alone
};

// Gives every unended lecture left alone for 15 s an `endedAt`, its sentence
// count and `recovered`, and writes a record for a recording that crashed
// before it had one. Lectures in `exclude`, and lectures that cannot be read
// or written, are skipped. Reports those with sentences or audio.
Result<std::vector<RecoveredLecture>> lecture_recover(std::string_view vault,
                                                      const std::vector<std::string>& exclude);

}  // namespace vorn
