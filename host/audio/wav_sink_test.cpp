/*
 * Writes real files through the sink and reads them back byte by byte, both after finishing and
 * while the sink is still open. The size limit is tested on the arithmetic alone. Expected numbers
 * follow from 16,000 samples of 2 bytes a second, that is 32,000 bytes, after a 44-byte header.
 */
#include "audio/wav_sink.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "audio/frame.h"
#include "audio/recorder_test_support.h"
#include "store/lecture_audio_duration.h"
#include "testing/temp_dir.h"

namespace vorn::audio {
namespace {
namespace fs = std::filesystem;
using testing::file_bytes;
using testing::le_at;

// A sink that fails to open comes back as null, because EXPECT only records the failure; the
// caller's ASSERT_NE then ends the test.
std::unique_ptr<WavSink> open_sink(const fs::path& path) {
  auto fd = testing::new_file(path);
  EXPECT_TRUE(fd.has_value()) << fd.error().text();
  auto sink = WavSink::open(std::move(*fd));
  EXPECT_TRUE(sink.has_value()) << sink.error().text();
  return sink ? std::move(*sink) : nullptr;
}

// The RIFF size sits at offset 4 and the data size at offset 40, both 4 bytes wide.
std::uint64_t header_riff_size(const std::string& file) { return le_at(file, 4, 4); }
std::uint64_t header_data_size(const std::string& file) { return le_at(file, 40, 4); }

TEST(WavSink, TenSecondsMakeTheDocumentedFile) {
  const vorn::testing::TempDir dir;
  const fs::path path = dir.path() / "audio.wav";
  auto sink = open_sink(path);
  ASSERT_NE(sink, nullptr);
  // 500 frames of 640 bytes make 320,000 bytes, or ten seconds.
  for (std::uint64_t frame = 0; frame < 500; ++frame) {
    ASSERT_TRUE(sink->write(testing::tone_frame(frame)).has_value());
  }
  ASSERT_TRUE(sink->finish().has_value());
  sink.reset();
  const std::string file = file_bytes(path);
  ASSERT_EQ(file.size(), 44U + 320'000U);
  EXPECT_EQ(file.substr(0, 4), "RIFF");
  EXPECT_EQ(header_riff_size(file), 320'036U);
  EXPECT_EQ(file.substr(8, 8), "WAVEfmt ");
  const std::pair<std::size_t, std::uint64_t> fields[] = {
      {16, 16}, {20, 1}, {22, 1}, {24, 16000}, {28, 32000}, {32, 2}, {34, 16},
  };
  for (const auto& [at, value] : fields) {
    // The fields at 16, 24 and 28 are 4 bytes wide, the others 2; a wrong width would mix in the
    // neighbouring field.
    EXPECT_EQ(le_at(file, at, at == 16 || at == 24 || at == 28 ? 4 : 2), value) << "offset " << at;
  }
  EXPECT_EQ(file.substr(36, 4), "data");
  EXPECT_EQ(header_data_size(file), 320'000U);
  // Samples follow as written, little-endian.
  const Frame last = testing::tone_frame(499);
  for (std::size_t i = 0; i < kFrameSamples; ++i) {
    // Skips the header and the 499 earlier frames, so the last frame starts at byte 319,404.
    const std::size_t at = 44 + 499 * 640 + 2 * i;
    ASSERT_EQ(static_cast<std::int16_t>(le_at(file, at, 2)), last[i]) << i;
  }
  // The duration comes from the file size alone: 320,000 data bytes at 32 bytes a millisecond.
  EXPECT_EQ(wav_duration_ms(file.size()), 10'000U);
}

// While recording, the header lags the data by less than a second, and every
// sample written is already in the file.
TEST(WavSink, HeaderFollowsTheDataEverySecond) {
  // A frame of 640 bytes reaches a second exactly after 50 writes; 333 samples (666 bytes)
  // overshoot it, at 32,634 after 49 writes; 16,000 samples fill it in one, so every write
  // refreshes the header.
  for (const std::size_t piece : {kFrameSamples, std::size_t{333}, std::size_t{16000}}) {
    const vorn::testing::TempDir dir;
    const fs::path path = dir.path() / "audio.wav";
    auto sink = open_sink(path);
    ASSERT_NE(sink, nullptr);
    const std::vector<std::int16_t> samples(piece, 7);
    std::uint64_t data = 0;
    std::uint64_t last_header = 0;
    while (data < 5 * 32'000) {
      ASSERT_TRUE(sink->write(samples).has_value());
      data += 2 * piece;
      // Read while the sink is open, so samples held back in memory would show up as a short file.
      const std::string file = file_bytes(path);
      ASSERT_EQ(file.size(), 44 + data) << piece;
      const std::uint64_t header = header_data_size(file);
      EXPECT_EQ(header_riff_size(file), header + 36);
      // Strictly less, since the write that brings the lag to 32,000 bytes also rewrites the
      // header.
      EXPECT_LT(data - header, 32'000U) << "piece " << piece << " at " << data;
      if (header != last_header) {
        // A rewrite says everything written so far, and comes no more often
        // than once a second.
        EXPECT_EQ(header, data) << piece;
        EXPECT_GE(header - last_header, 32'000U) << piece;
      }
      last_header = header;
    }
  }
}

// Finishing without a write rewrites the header with size 0, and a file of 44 bytes has no
// duration.
TEST(WavSink, NothingRecordedLeavesTheBareHeader) {
  const vorn::testing::TempDir dir;
  const fs::path path = dir.path() / "audio.wav";
  auto sink = open_sink(path);
  ASSERT_NE(sink, nullptr);
  ASSERT_TRUE(sink->finish().has_value());
  sink.reset();
  const std::string file = file_bytes(path);
  ASSERT_EQ(file.size(), 44U);
  EXPECT_EQ(header_riff_size(file), 36U);
  EXPECT_EQ(header_data_size(file), 0U);
  EXPECT_EQ(wav_duration_ms(file.size()), std::nullopt);
}

// Writing four gigabytes is out of reach here, so the limit is checked at its
// edge: the RIFF size (data + 36) must fit in 32 bits.
TEST(WavSink, SizeLimitEndsARecordingAfterAbout37Hours) {
  // An hour is 115,200,000 bytes, so 37 hours (4,262,400,000) fit and 38 (4,377,600,000) do not.
  // The largest fitting size, 4,294,967,259, is odd, so whole samples stop one byte earlier.
  const std::uint64_t hour = 3600ULL * 32'000;
  const std::pair<std::uint64_t, bool> cases[] = {
      {0, true},
      {37 * hour, true},
      {4'294'967'258, true},  // the last whole sample
      {4'294'967'259, true},
      {4'294'967'260, false},
      {38 * hour, false},
  };
  for (const auto& [data, fits] : cases) EXPECT_EQ(wav_size_fits(data), fits) << data;
}

}  // namespace
}  // namespace vorn::audio
