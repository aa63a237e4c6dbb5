#include "audio/ogg_opus_sink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "audio/recorder_test_support.h"
#include "audio/testing/audio_tools.h"
#include "store/lecture_audio_duration.h"
#include "testing/temp_dir.h"

namespace vorn::audio {
namespace {
namespace fs = std::filesystem;
using testing::file_bytes;
using testing::le_at;
using testing::read_ogg;
using testing::tone_frame;

constexpr std::uint8_t kBeginning = 2;
constexpr std::uint8_t kEnd = 4;

std::unique_ptr<OggOpusSink> open_sink(const fs::path& path) {
  auto fd = testing::new_file(path);
  EXPECT_TRUE(fd.has_value()) << fd.error().text();
  auto sink = OggOpusSink::open(std::move(*fd));
  EXPECT_TRUE(sink.has_value()) << sink.error().text();
  return sink ? std::move(*sink) : nullptr;
}

// Records `samples` of the tone in pieces of `piece` samples.
void record_tone(OggOpusSink& sink, std::size_t samples, std::size_t piece) {
  std::vector<std::int16_t> tone;
  for (std::uint64_t frame = 0; tone.size() < samples; ++frame) {
    const Frame f = tone_frame(frame);
    tone.insert(tone.end(), f.begin(), f.end());
  }
  tone.resize(samples);
  for (std::size_t at = 0; at < samples; at += piece) {
    const auto written = sink.write(std::span(tone).subspan(at, std::min(piece, samples - at)));
    ASSERT_TRUE(written.has_value()) << written.error().text();
  }
}

struct Recorded {
  std::string bytes;
  std::uint16_t pre_skip = 0;
};

Recorded record(const fs::path& path, std::size_t samples, std::size_t piece) {
  auto sink = open_sink(path);
  if (!sink) return {};
  record_tone(*sink, samples, piece);
  const auto finished = sink->finish();
  EXPECT_TRUE(finished.has_value()) << finished.error().text();
  const std::uint16_t pre_skip = sink->pre_skip();
  sink.reset();
  return {file_bytes(path), pre_skip};
}

TEST(OpusPreSkip, IsThreeTimesTheLookAheadWithinSixteenBits) {
  const std::pair<int, std::uint16_t> cases[] = {
      {-1, 0}, {0, 0}, {1, 3}, {104, 312}, {21845, 65535}, {21846, 65535}, {1 << 30, 65535},
  };
  for (const auto& [lookahead, pre_skip] : cases) {
    EXPECT_EQ(opus_pre_skip(lookahead), pre_skip) << lookahead;
  }
}

TEST(OggOpusSink, TenSecondsMakeTheDocumentedPages) {
  const vorn::testing::TempDir dir;
  const fs::path path = dir.path() / "audio.opus";
  const Recorded file = record(path, 10 * kFrameRate, kFrameSamples);
  const auto ogg = read_ogg(file.bytes);
  ASSERT_EQ(ogg.trailing_bytes, 0U);
  // Two headers, ten pages of 50 packets, and the last page with the packet
  // that carries the encoder's look-ahead.
  ASSERT_EQ(ogg.pages.size(), 13U);
  std::size_t audio_packets = 0;
  for (std::size_t i = 0; i < ogg.pages.size(); ++i) {
    const auto& page = ogg.pages[i];
    EXPECT_TRUE(page.checksum_ok) << "page " << i;
    EXPECT_EQ(page.serial, kRecordingSerial) << "page " << i;
    EXPECT_EQ(page.sequence, i);
    EXPECT_EQ(page.flags, i == 0 ? kBeginning : i + 1 == ogg.pages.size() ? kEnd : 0) << i;
    for (const auto& packet : page.packets) EXPECT_LE(packet.size(), kMaxOpusPacketBytes);
    if (i >= 2) audio_packets += page.packets.size();
    if (i >= 2 && i < 12) {
      EXPECT_EQ(page.packets.size(), 50U) << "page " << i;
      EXPECT_EQ(page.granule, (i - 1) * 50 * 960) << "page " << i;
    }
  }
  EXPECT_EQ(audio_packets, 501U);
  EXPECT_EQ(file.pre_skip, 312);
  EXPECT_EQ(ogg.pages.back().packets.size(), 1U);
  EXPECT_EQ(ogg.pages.back().granule, file.pre_skip + 480'000U);
  EXPECT_EQ(opus_file_duration_ms(path), 10'000U);
}

TEST(OggOpusSink, HeadersStandAloneOnTheFirstTwoPages) {
  const vorn::testing::TempDir dir;
  const Recorded file = record(dir.path() / "audio.opus", kFrameRate, kFrameSamples);
  const auto ogg = read_ogg(file.bytes);
  ASSERT_GE(ogg.pages.size(), 3U);
  const auto& head_page = ogg.pages[0];
  const auto& tags_page = ogg.pages[1];
  ASSERT_EQ(head_page.packets.size(), 1U);
  ASSERT_EQ(tags_page.packets.size(), 1U);
  EXPECT_EQ(head_page.granule, 0U);
  EXPECT_EQ(tags_page.granule, 0U);
  const std::string& head = head_page.packets[0];
  ASSERT_EQ(head.size(), 19U);
  EXPECT_EQ(head.substr(0, 8), "OpusHead");
  EXPECT_EQ(le_at(head, 8, 1), 1U);  // version
  EXPECT_EQ(le_at(head, 9, 1), 1U);  // channels
  EXPECT_EQ(le_at(head, 10, 2), file.pre_skip);
  EXPECT_EQ(le_at(head, 12, 4), 16000U);
  EXPECT_EQ(le_at(head, 16, 2), 0U);  // output gain
  EXPECT_EQ(le_at(head, 18, 1), 0U);  // mapping family
  EXPECT_EQ(tags_page.packets[0], std::string("OpusTags\x04\0\0\0vorn\0\0\0\0", 20));
}

// A killed process keeps what reached the file: the headers right after the
// open, then every page as soon as its 50th packet is in.
TEST(OggOpusSink, EveryClosedPageIsInTheFileAtOnce) {
  const vorn::testing::TempDir dir;
  const fs::path path = dir.path() / "audio.opus";
  auto sink = open_sink(path);
  ASSERT_NE(sink, nullptr);
  EXPECT_EQ(read_ogg(file_bytes(path)).pages.size(), 2U);
  for (std::uint64_t frame = 0; frame < 160; ++frame) {
    const Frame f = tone_frame(frame);
    ASSERT_TRUE(sink->write(f).has_value());
    const auto ogg = read_ogg(file_bytes(path));
    // Packet n goes out when packet n + 1 is encoded.
    EXPECT_EQ(ogg.pages.size(), 2 + frame / 50) << "after frame " << frame;
    EXPECT_EQ(ogg.trailing_bytes, 0U) << "after frame " << frame;
  }
  // Three pages closed, after packets 50, 100 and 150.
  EXPECT_EQ(opus_file_duration_ms(path), (150U * 960 - sink->pre_skip()) / 48);
}

// FFmpeg drops the pre-skip and trims the end to the last granule position,
// so at its native 48 kHz it must return three samples for each recorded one.
TEST(OggOpusSink, FFmpegDecodesExactlyTheRecordedSamples) {
  struct Case {
    std::size_t samples;
    std::size_t piece;
  };
  const Case cases[] = {
      {10 * kFrameRate, kFrameSamples},  // whole frames
      {1, 1},                            // less than a frame
      {319, 7},
      {321, 1000},                 // a frame and one sample
      {2 * kFrameRate + 17, 333},  // pieces that never line up with frames
  };
  for (const Case& c : cases) {
    const vorn::testing::TempDir dir;
    const fs::path path = dir.path() / "audio.opus";
    const Recorded file = record(path, c.samples, c.piece);
    const auto ogg = read_ogg(file.bytes);
    ASSERT_FALSE(ogg.pages.empty());
    EXPECT_EQ(ogg.pages.back().granule, file.pre_skip + 3 * c.samples) << c.samples;
    const auto decoded = testing::ffmpeg_decode(path, 48000);
    EXPECT_EQ(decoded.exit_status, 0) << c.samples;
    EXPECT_EQ(decoded.errors, "") << c.samples;
    EXPECT_EQ(decoded.samples(), 3 * c.samples) << c.samples;
  }
}

// The pre-skip puts the decoded audio where it was recorded: a sweep comes
// back in step with the original, not shifted by the encoder's look-ahead.
TEST(OggOpusSink, DecodedAudioLinesUpWithTheInput) {
  const vorn::testing::TempDir dir;
  const fs::path path = dir.path() / "audio.opus";
  const std::vector<std::int16_t> sweep = testing::chirp();
  {
    auto sink = open_sink(path);
    ASSERT_NE(sink, nullptr);
    ASSERT_TRUE(sink->write(sweep).has_value());
    ASSERT_TRUE(sink->finish().has_value());
  }
  const auto decoded = testing::ffmpeg_decode(path, 48000);
  ASSERT_EQ(decoded.samples(), 3 * sweep.size());
  std::vector<double> out(decoded.samples());
  for (std::size_t i = 0; i < out.size(); ++i) {
    out[i] = static_cast<std::int16_t>(le_at(decoded.pcm, 2 * i, 2));
  }
  // Offsets in 48 kHz samples, well past the 312 of the pre-skip either way.
  int best_lag = 0;
  double best = -std::numeric_limits<double>::infinity();
  for (int lag = -400; lag <= 400; ++lag) {
    double sum = 0;
    for (std::size_t i = 1000; i < sweep.size() - 1000; ++i) {
      sum += sweep[i] * out[static_cast<std::size_t>(static_cast<int>(3 * i) + lag)];
    }
    if (sum > best) {
      best = sum;
      best_lag = lag;
    }
  }
  EXPECT_EQ(best_lag, 0);
}

TEST(OggOpusSink, NothingRecordedStillMakesAValidSilentFile) {
  const vorn::testing::TempDir dir;
  const fs::path path = dir.path() / "audio.opus";
  const Recorded file = record(path, 0, 1);
  const auto ogg = read_ogg(file.bytes);
  ASSERT_EQ(ogg.pages.size(), 3U);
  EXPECT_TRUE(ogg.pages[2].checksum_ok);
  EXPECT_EQ(ogg.pages[2].flags, kEnd);
  EXPECT_EQ(ogg.pages[2].packets.size(), 1U);
  EXPECT_EQ(ogg.pages[2].granule, file.pre_skip);
  EXPECT_EQ(opus_file_duration_ms(path), 0U);
  const auto decoded = testing::ffmpeg_decode(path);
  EXPECT_EQ(decoded.exit_status, 0);
  EXPECT_EQ(decoded.samples(), 0U);
}

}  // namespace
}  // namespace vorn::audio
