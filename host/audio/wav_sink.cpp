/*
 * Streams samples to a file behind a 44-byte header that is overwritten in place as the data
 * grows. Opening appends an empty header first, which fixes where the samples start; each write
 * appends its samples, then refreshes the header and syncs the file when enough bytes have
 * gathered. Three byte counts drive this: the data written, and its values at the last refresh and
 * at the last sync. Finishing brings the header up to date whatever those counts say.
 */
#include "audio/wav_sink.h"

#include <limits>

#include "audio/frame.h"

namespace vorn::audio {

namespace {

constexpr std::uint32_t kBytesPerSecond = kFrameRate * 2;
constexpr std::uint32_t kRefreshBytes = kBytesPerSecond;
constexpr std::uint32_t kFlushBytes = 5 * kBytesPerSecond;
// The RIFF size counts everything after its own field: 36 header bytes.
constexpr std::uint64_t kRiffOverhead = 36;

// Lowest byte first: 16000 (0x3E80) in 4 bytes becomes 80 3E 00 00.
void put_le(std::uint8_t* at, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The array of 5 is a four-letter literal with its terminating null, which is not copied.
void put_tag(std::uint8_t* at, const char (&tag)[5]) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(tag[i]);
}

}  // namespace

bool wav_size_fits(std::uint64_t data_bytes) {
  return data_bytes + kRiffOverhead <= std::numeric_limits<std::uint32_t>::max();
}

std::array<std::uint8_t, kWavHeaderBytes> wav_header(std::uint32_t data_bytes) {
  std::array<std::uint8_t, kWavHeaderBytes> header{};
  std::uint8_t* h = header.data();
  put_tag(h, "RIFF");
  put_le(h + 4, static_cast<std::uint32_t>(data_bytes + kRiffOverhead), 4);
  put_tag(h + 8, "WAVE");
  put_tag(h + 12, "fmt ");
  put_le(h + 16, 16, 4);  // format chunk size
  put_le(h + 20, 1, 2);   // PCM
  put_le(h + 22, 1, 2);   // channels
  put_le(h + 24, kFrameRate, 4);
  put_le(h + 28, kBytesPerSecond, 4);
  put_le(h + 32, 2, 2);   // block alignment
  put_le(h + 34, 16, 2);  // bits per sample
  put_tag(h + 36, "data");
  put_le(h + 40, data_bytes, 4);
  return header;
}

Result<std::unique_ptr<WavSink>> WavSink::open(UniqueFd fd) {
  std::unique_ptr<WavSink> sink(new WavSink(RecordingFile(std::move(fd))));
  VORN_TRY(sink->file_.append(wav_header(0)));
  return sink;
}

Result<void> WavSink::write(std::span<const std::int16_t> samples) {
  const std::uint64_t added = std::uint64_t{samples.size()} * 2;
  // Checked in 64 bits before anything is appended, so a refused write leaves file and counts as
  // they were and the narrowing below loses nothing.
  if (!wav_size_fits(data_bytes_ + added)) return std::unexpected(Error("invalid data"));
  scratch_.resize(added);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const auto sample = static_cast<std::uint16_t>(samples[i]);
    scratch_[2 * i] = static_cast<std::uint8_t>(sample);
    scratch_[2 * i + 1] = static_cast<std::uint8_t>(sample >> 8);
  }
  VORN_TRY(file_.append(scratch_));
  // Counted only after the append succeeded, so the header does not claim samples that failed to
  // be written.
  data_bytes_ += static_cast<std::uint32_t>(added);
  if (data_bytes_ - refreshed_at_ < kRefreshBytes) return {};
  VORN_TRY(rewrite_header());
  // Reached only after a header refresh, so the sync takes in a header that matches the data.
  // Writes of 640 bytes refresh at 32,000 and sync at 160,000.
  if (data_bytes_ - flushed_at_ < kFlushBytes) return {};
  flushed_at_ = data_bytes_;
  return file_.sync();
}

Result<void> WavSink::finish() {
  VORN_TRY(rewrite_header());
  flushed_at_ = data_bytes_;
  return file_.sync();
}

Result<void> WavSink::rewrite_header() {
  VORN_TRY(file_.write_at(0, wav_header(data_bytes_)));
  // Moved only on success: after a failed rewrite the next write finds the header still due.
  refreshed_at_ = data_bytes_;
  return {};
}

}  // namespace vorn::audio
