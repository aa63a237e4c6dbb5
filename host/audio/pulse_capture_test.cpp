// Capture against a real PulseAudio server (tools/with_pulse.sh): its null
// sinks stand in for speakers and headphones, a remapped source for the
// microphone, and espeak-ng played with paplay for the lecturer.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "audio/audio_engine.h"
#include "audio/testing/audio_tools.h"
#include "testing/recording_channel.h"
#include "testing/temp_dir.h"

namespace vorn::audio {
namespace {

using namespace std::chrono_literals;
using testing::Player;
using testing::run_tool;
using vorn::testing::RecordingChannel;

constexpr const char* kSentence =
    "The mitochondria is the powerhouse of the cell, and today we will see why.";

// The names of this process's threads.
std::vector<std::string> thread_names() {
  std::vector<std::string> names;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    names.push_back(name);
  }
  return names;
}

// The loudest sample of the frames received so far, from frame `from` on.
int peak(const std::vector<std::string>& frames, std::size_t from = 0) {
  int loudest = 0;
  for (std::size_t f = from; f < frames.size(); ++f) {
    for (std::size_t i = 0; i + 1 < frames[f].size(); i += 2) {
      const auto low = static_cast<unsigned char>(frames[f][i]);
      const auto high = static_cast<unsigned char>(frames[f][i + 1]);
      loudest = std::max(loudest, std::abs(static_cast<std::int16_t>(low | (high << 8U))));
    }
  }
  return loudest;
}

template <typename Predicate>
bool wait_until(Predicate done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

class PulseCaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::test_server_running()) GTEST_SKIP() << "needs tools/with_pulse.sh";
    sentence_ = testing::speak(kSentence, temp_.path() / "sentence.wav");
    word_ = testing::speak("Hello.", temp_.path() / "word.wav");
  }
  void TearDown() override {
    engine_.stop();
    run_tool({"pactl", "set-default-sink", "vorn_speakers"});
  }

  AudioResult<void> start(const std::string& source,
                          std::optional<std::string> device = std::nullopt) {
    return engine_.start(source, std::move(device), {frames_, levels_, errors_, speech_});
  }
  std::vector<std::string> frames() const { return frames_->binary_payloads(); }
  std::vector<nlohmann::json> speech() const { return speech_->json_messages(); }
  std::vector<nlohmann::json> errors() const { return errors_->json_messages(); }

  // Plays a word into `sink` and gives the peak captured while it played.
  int play_and_measure(const std::string& sink) {
    const std::size_t before = frames().size();
    Player player(word_, sink);
    EXPECT_TRUE(player.wait());
    std::this_thread::sleep_for(300ms);
    return peak(frames(), before);
  }

  vorn::testing::TempDir temp_;
  std::filesystem::path sentence_;
  std::filesystem::path word_;
  AudioEngine engine_;
  std::shared_ptr<RecordingChannel> frames_ = std::make_shared<RecordingChannel>();
  std::shared_ptr<RecordingChannel> levels_ = std::make_shared<RecordingChannel>();
  std::shared_ptr<RecordingChannel> errors_ = std::make_shared<RecordingChannel>();
  std::shared_ptr<RecordingChannel> speech_ = std::make_shared<RecordingChannel>();
};

TEST_F(PulseCaptureTest, ListsOutputsAndMicrophonesWithTheirDefaults) {
  const auto outputs = engine_.list_devices("system");
  ASSERT_TRUE(outputs.has_value()) << outputs.error().text();
  const auto speakers = std::ranges::find(*outputs, "vorn_speakers", &DeviceEntry::id);
  ASSERT_NE(speakers, outputs->end());
  EXPECT_TRUE(speakers->is_default);
  EXPECT_FALSE(speakers->name.empty());
  EXPECT_EQ(std::ranges::count(*outputs, true, &DeviceEntry::is_default), 1);

  const auto inputs = engine_.list_devices("mic");
  ASSERT_TRUE(inputs.has_value());
  const auto mic = std::ranges::find(*inputs, "vorn_mic", &DeviceEntry::id);
  ASSERT_NE(mic, inputs->end());
  EXPECT_TRUE(mic->is_default);
  // Monitors are loopback, never offered as microphones.
  EXPECT_TRUE(std::ranges::none_of(
      *inputs, [](const DeviceEntry& d) { return d.id.ends_with(".monitor"); }));

  EXPECT_EQ(engine_.list_devices("speakers").error().code(), "audio.format");
  EXPECT_EQ(engine_.list_devices("process:1").error().code(), "audio.unsupported");
}

TEST_F(PulseCaptureTest, IdleLoopbackStillDeliversFramesAtTheRealTimeRate) {
  ASSERT_TRUE(start("system").has_value());
  EXPECT_EQ(std::ranges::count(thread_names(), "vorn-audio-capt"), 1);
  const auto began = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(2s);
  const auto elapsed = std::chrono::steady_clock::now() - began;
  const auto expected = static_cast<double>(elapsed / 20ms);
  const auto received = static_cast<double>(frames().size());
  EXPECT_GT(received, expected * 0.8);
  EXPECT_LT(received, expected * 1.2 + 5);
  EXPECT_EQ(peak(frames()), 0);
  EXPECT_TRUE(speech().empty());
}

TEST_F(PulseCaptureTest, ASpokenSentenceOnLoopbackStartsAndEndsSpeech) {
  ASSERT_TRUE(start("system").has_value());
  Player player(sentence_, "vorn_speakers");
  ASSERT_TRUE(player.wait());
  EXPECT_GT(peak(frames()), 3000);
  ASSERT_TRUE(wait_until([&] { return speech().size() >= 2; }, 3s));
  const auto events = speech();
  EXPECT_EQ(events[0]["speaking"], true);
  EXPECT_EQ(events[1]["speaking"], false);
  EXPECT_LT(events[0]["tMs"].get<std::int64_t>(), events[1]["tMs"].get<std::int64_t>());
  // The sentence lasts a few seconds; speech must span most of it.
  EXPECT_GT(events[1]["tMs"].get<std::int64_t>() - events[0]["tMs"].get<std::int64_t>(), 2000);
}

TEST_F(PulseCaptureTest, LoopbackFollowsTheDefaultOutputUnlessADeviceWasChosen) {
  ASSERT_TRUE(start("system").has_value());
  ASSERT_TRUE(run_tool({"pactl", "set-default-sink", "vorn_headphones"}));
  std::this_thread::sleep_for(1500ms);
  EXPECT_GT(play_and_measure("vorn_headphones"), 3000);
  engine_.stop();

  ASSERT_TRUE(start("system", "vorn_speakers").has_value());
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(play_and_measure("vorn_headphones"), 0);
  EXPECT_GT(play_and_measure("vorn_speakers"), 3000);
}

TEST_F(PulseCaptureTest, OneProgramsOutputIsCapturedAlone) {
  const auto quiet = temp_.path() / "quiet.wav";
  ASSERT_TRUE(run_tool({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "anullsrc=r=22050:cl=mono",
                        "-t", "6", quiet.string()}));
  Player quiet_program(quiet, "vorn_speakers");
  std::this_thread::sleep_for(300ms);
  ASSERT_TRUE(start("process:" + std::to_string(quiet_program.pid())).has_value());
  std::this_thread::sleep_for(1s);
  // Another program talks on the same output; the captured one stays silent.
  EXPECT_EQ(play_and_measure("vorn_speakers"), 0);
  engine_.stop();

  Player talking_program(sentence_, "vorn_speakers");
  std::this_thread::sleep_for(300ms);
  ASSERT_TRUE(start("process:" + std::to_string(talking_program.pid())).has_value());
  std::this_thread::sleep_for(1500ms);
  EXPECT_GT(peak(frames()), 3000);
  engine_.stop();

  EXPECT_EQ(start("process:" + std::to_string(getpid())).error().code(), "audio.device");
}

TEST_F(PulseCaptureTest, TheMicrophoneHearsItsFeed) {
  ASSERT_TRUE(start("mic").has_value());
  EXPECT_GT(play_and_measure("vorn_mic_feed"), 3000);
}

TEST_F(PulseCaptureTest, OneCaptureAtATimeAndALostDeviceEndsItWithAnError) {
  const auto module = run_tool({"pactl", "load-module", "module-null-sink", "sink_name=vorn_usb"});
  ASSERT_TRUE(module.has_value());
  ASSERT_TRUE(start("system", "vorn_usb").has_value());
  EXPECT_EQ(start("system").error().code(), "audio.already_running");

  // Unplugging a chosen device is not followed: the capture ends and says so.
  ASSERT_TRUE(run_tool({"pactl", "unload-module", module->substr(0, module->find('\n'))}));
  ASSERT_TRUE(wait_until([&] { return !errors().empty(); }, 3s));
  EXPECT_EQ(errors()[0], "audio.device");
  EXPECT_TRUE(start("system").has_value());
  engine_.stop();
  engine_.stop();
}

TEST_F(PulseCaptureTest, UnpluggingTheFollowedOutputMovesToTheNextDefault) {
  const auto module = run_tool({"pactl", "load-module", "module-null-sink", "sink_name=vorn_usb"});
  ASSERT_TRUE(module.has_value());
  ASSERT_TRUE(run_tool({"pactl", "set-default-sink", "vorn_usb"}));
  ASSERT_TRUE(start("system").has_value());
  std::this_thread::sleep_for(300ms);

  ASSERT_TRUE(run_tool({"pactl", "unload-module", module->substr(0, module->find('\n'))}));
  std::this_thread::sleep_for(1500ms);
  EXPECT_GT(play_and_measure("vorn_speakers"), 3000);
  EXPECT_TRUE(errors().empty());
}

}  // namespace
}  // namespace vorn::audio
