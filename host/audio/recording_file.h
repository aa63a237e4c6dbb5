// The file a recording is written to. Every write goes straight to the
// operating system, so a process that is killed leaves all it wrote; sync()
// is the slower step that also puts it on the disk.
#pragma once

#include <cstdint>
#include <span>

#include "core/error.h"
#include "core/unique_fd.h"

namespace vorn::audio {

class RecordingFile {
 public:
  explicit RecordingFile(UniqueFd fd) : fd_(std::move(fd)) {}

  // At the current end of what was appended.
  Result<void> append(std::span<const std::uint8_t> bytes);
  // In place, leaving the append position where it was.
  Result<void> write_at(std::uint64_t offset, std::span<const std::uint8_t> bytes);
  Result<void> sync();

 private:
  UniqueFd fd_;
};

}  // namespace vorn::audio
