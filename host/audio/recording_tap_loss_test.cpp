// What a recording does when frames or writes are lost: silence in place of
// frames the queue had no room for, and a write error reported once.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "audio/recording_tap.h"
#include "audio/recording_tap_test_support.h"
#include "testing/temp_dir.h"

namespace vorn::audio {
namespace {
namespace fs = std::filesystem;
using testing::file_bytes;
using testing::LogCapture;
using testing::numbered;
using vorn::testing::RecordingChannel;

using testing::FileSizeLimit;
using testing::frame_values;
using testing::Gate;
using testing::gated_wav;

// new_file() refuses a path that already exists, so every recording within a test needs a fresh
// file name.
RecordingFileFactory file_at(const fs::path& path) {
  return [path] { return testing::new_file(path); };
}

// The recorder is held inside its first write while the queue fills: 750
// frames wait, the next 3 find it full, and once it drains the frame after
// them carries their 960 samples, which land in the file as silence.
TEST(RecordingTap, FramesLostToAFullQueueBecomeSilenceInPlace) {
  const LogCapture logs;
  const vorn::testing::TempDir dir;
  const fs::path path = dir.path() / "audio.wav";
  const auto gate = std::make_shared<Gate>();
  const auto page = std::make_shared<RecordingChannel>();
  RecordingTap tap;
  ASSERT_TRUE(tap.attach(gated_wav(path, gate), page).has_value());
  tap.hand_off(numbered(0));
  // Once the first write is entered, frame 0 has left the queue and all 750 slots are free, which
  // makes the number of drops below exact.
  ASSERT_TRUE(gate->wait_entered(1));
  for (int frame = 1; frame <= 753; ++frame) tap.hand_off(numbered(frame));
  gate->open();
  // A second write means that the recorder has popped another message, so frame 754 is sure to
  // find room. Without this wait it could be dropped as well.
  ASSERT_TRUE(gate->wait_entered(2));
  tap.hand_off(numbered(754));
  ASSERT_TRUE(tap.stop().has_value());

  const auto values = frame_values(path);
  ASSERT_EQ(values.size(), 755U);
  for (int frame = 0; frame < 755; ++frame) {
    // Frame n carries the value n + 1, so even frame 0 differs from silence and a zero can only
    // stand for a lost frame.
    const int expected = frame >= 751 && frame <= 753 ? 0 : frame + 1;
    ASSERT_EQ(values[static_cast<std::size_t>(frame)], expected) << "frame " << frame;
  }
  EXPECT_EQ(logs.count("record audio queue full: dropped frames, filled with silence"), 1U);
  // The 960 lost samples at 16 kHz are 60 ms.
  EXPECT_EQ(logs.count("record audio dropped totalMs=60"), 1U);
  EXPECT_TRUE(page->json_messages().empty());
}

TEST(RecordingTap, StopWritesTheFramesDroppedLastAsTrailingSilence) {
  const LogCapture logs;
  const vorn::testing::TempDir dir;
  const fs::path path = dir.path() / "audio.wav";
  const auto gate = std::make_shared<Gate>();
  RecordingTap tap;
  ASSERT_TRUE(tap.attach(gated_wav(path, gate), nullptr).has_value());
  tap.hand_off(numbered(0));
  ASSERT_TRUE(gate->wait_entered(1));
  // Frames 1 to 750 fill the queue and 751 to 755 are refused, leaving a gap of 5 * 320 = 1600
  // samples. No later frame carries it, so stop() has to send it in a message without samples.
  for (int frame = 1; frame <= 755; ++frame) tap.hand_off(numbered(frame));
  gate->open();
  ASSERT_TRUE(tap.stop().has_value());

  const auto values = frame_values(path);
  ASSERT_EQ(values.size(), 756U);
  for (int frame = 0; frame < 756; ++frame) {
    ASSERT_EQ(values[static_cast<std::size_t>(frame)], frame <= 750 ? frame + 1 : 0) << frame;
  }
  // 1600 samples at 16 kHz are 100 ms.
  EXPECT_EQ(logs.count("record audio dropped totalMs=100"), 1U);
}

TEST(RecordingTap, AWriteErrorIsReportedOnceAndEndsTheRecording) {
  const LogCapture logs;
  const vorn::testing::TempDir dir;
  const fs::path lecture = dir.path();
  const auto page = std::make_shared<RecordingChannel>();
  RecordingTap tap;
  {
    const FileSizeLimit limit(64 * 1024);
    ASSERT_TRUE(tap.start(RecordingFormat::wav, file_at(lecture / "audio.wav"), page).has_value());
    // 200 frames of 640 bytes come to 128000 bytes, well past the limit of 65536, yet they fit
    // into the queue without a drop.
    for (int frame = 0; frame < 200; ++frame) tap.hand_off(numbered(frame));
    ASSERT_TRUE(testing::wait_for_messages(*page, 1));
    // Failed, but attached until stopped: the capture side just stops handing.
    for (int frame = 200; frame < 300; ++frame) tap.hand_off(numbered(frame));
    // Refused while reserving, because the failed recording is still attached. The factory never
    // runs, which is why again.wav must not exist below.
    const auto again = tap.start(RecordingFormat::wav, file_at(lecture / "again.wav"), page);
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error().text(), "lecture.write_failed");
    const auto stopped = tap.stop();
    ASSERT_FALSE(stopped.has_value());
    EXPECT_EQ(stopped.error().text(), "lecture.write_failed");
  }
  EXPECT_EQ(page->json_messages(), std::vector<nlohmann::json>{"lecture.audio_failed"});
  EXPECT_EQ(logs.count("record audio write failed: file too large"), 1U);
  // The bytes written before the error stay in the file, right up to the limit.
  EXPECT_EQ(fs::file_size(lecture / "audio.wav"), 64U * 1024);
  // The earlier stop() already collected the failure and detached the recording, so this one finds
  // nothing to end and succeeds.
  EXPECT_TRUE(tap.stop().has_value());
  EXPECT_FALSE(fs::exists(lecture / "again.wav"));
  EXPECT_TRUE(tap.start(RecordingFormat::wav, file_at(lecture / "audio-2.wav"), page).has_value());
  EXPECT_TRUE(tap.stop().has_value());
  EXPECT_TRUE(fs::exists(lecture / "audio-2.wav"));
}

TEST(RecordingTap, ExitFinalisationLogsAFailedRecording) {
  const LogCapture logs;
  const vorn::testing::TempDir dir;
  RecordingTap tap;
  tap.finalize_at_exit();  // nothing to finish
  {
    const FileSizeLimit limit(4096);
    const auto page = std::make_shared<RecordingChannel>();
    ASSERT_TRUE(
        tap.start(RecordingFormat::opus, file_at(dir.path() / "audio.opus"), page).has_value());
    // More frames than the queue has slots, so some may be dropped; that does not matter here, as
    // only the write failure is checked.
    for (int frame = 0; frame < 1000; ++frame) tap.hand_off(testing::tone_frame(frame));
    ASSERT_TRUE(testing::wait_for_messages(*page, 1));
    tap.finalize_at_exit();
  }
  // One entry in all: the idle call at the top counts as a success and logs nothing.
  EXPECT_EQ(logs.count("exit.audio_finalize_failed"), 1U);
  EXPECT_TRUE(tap.stop().has_value());
}

}  // namespace
}  // namespace vorn::audio
