// The whole path through the real host executable: a sentence played into
// the test server's speakers is captured over the bridge, arrives as frames,
// speech and level messages, and lands in playable recordings, which also
// survive the host being killed halfway.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "audio/testing/audio_tools.h"
#include "bridge/testing/bridge_client.h"
#include "store/lecture_audio_duration.h"
#include "store/lecture_test_support.h"
#include "testing/host_process.h"
#include "testing/temp_dir.h"

namespace vorn::audio {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Json = nlohmann::json;
using bridge::testing::SocketClient;

constexpr std::uint32_t kFrames = 1, kLevels = 2, kErrors = 3, kSpeech = 4, kRecorder = 5;
constexpr const char* kSentence =
    "Entropy never decreases in an isolated system, which is the second law.";

std::uint32_t channel_of(const std::string& binary_frame) {
  std::uint32_t id = 0;
  for (int i = 3; i >= 0; --i) id = (id << 8U) | static_cast<unsigned char>(binary_frame[i]);
  return id;
}

// Everything the host posts to the page's socket, sorted by channel.
class PageSocket {
 public:
  PageSocket(std::uint16_t port, const std::string& token) : socket_(port, token) {
    reader_ = std::jthread([this] { read_all(); });
  }

  // The window goes away: the host sees its socket close, and the reader ends.
  ~PageSocket() { socket_.shut_down(); }
  PageSocket(const PageSocket&) = delete;
  PageSocket& operator=(const PageSocket&) = delete;
  Json channel(std::uint32_t id) const { return {{"socket", socket_.socket_id()}, {"id", id}}; }
  std::size_t frames() const { return frames_.load(); }
  std::vector<Json> messages(std::uint32_t id) const {
    const std::scoped_lock lock(mutex_);
    std::vector<Json> found;
    for (const auto& [channel, message] : messages_) {
      if (channel == id) found.push_back(message);
    }
    return found;
  }

 private:
  void read_all() {
    try {
      while (true) {
        const auto frame = socket_.read();
        if (frame.binary) {
          if (channel_of(frame.data) == kFrames) ++frames_;
          continue;
        }
        const Json text = Json::parse(frame.data);
        if (text.value("type", "") != "channel") continue;
        const std::scoped_lock lock(mutex_);
        messages_.emplace_back(text["id"].get<std::uint32_t>(), text["message"]);
      }
    } catch (const std::exception&) {
      // The host went away: nothing more to read.
    }
  }

  SocketClient socket_;
  std::atomic<std::size_t> frames_ = 0;
  mutable std::mutex mutex_;
  std::vector<std::pair<std::uint32_t, Json>> messages_;
  std::jthread reader_;
};

class AudioHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::test_server_running()) GTEST_SKIP() << "needs tools/with_pulse.sh";
    sentence_ = testing::speak(kSentence, temp_.path() / "sentence.wav");
    fs::create_directories(temp_.path() / "home");
    host_.emplace(VORN_HOST_EXECUTABLE, temp_.path() / "data", temp_.path() / "home");
    client_.emplace(host_->port(), host_->token());
    page_.emplace(host_->port(), host_->token());
    const auto opened = call("lecture_open", {{"vault", vault_.vault()}, {"folder", "Physics"}});
    lecture_ = opened.get<std::string>();
  }

  Json call(std::string_view command, const Json& args) const {
    const auto answer = client_->invoke(command, args.dump());
    if (answer.status != 200) return Json("error: " + answer.body);
    return answer.body.empty() ? Json() : Json::parse(answer.body);
  }

  void start_recording(const char* format) {
    ASSERT_EQ(call("lecture_audio_start", {{"vault", vault_.vault()},
                                           {"dir", lecture_},
                                           {"format", format},
                                           {"errors", page_->channel(kRecorder)}}),
              nullptr);
  }
  static Json capture_args(const PageSocket& page) {
    return {{"source", "system"},
            {"deviceId", nullptr},
            {"frames", page.channel(kFrames)},
            {"levels", page.channel(kLevels)},
            {"errors", page.channel(kErrors)},
            {"speech", page.channel(kSpeech)}};
  }
  void start_capture() { ASSERT_EQ(call("audio_start", capture_args(*page_)), nullptr); }
  void play_sentence() {
    testing::Player player(sentence_, "vorn_speakers");
    ASSERT_TRUE(player.wait());
    std::this_thread::sleep_for(1s);
  }
  fs::path lecture_file(const char* name) const { return vault_.root() / lecture_ / name; }

  vorn::testing::TempDir temp_;
  vorn::testing::TestVault vault_;
  fs::path sentence_;
  std::optional<PageSocket> page_;
  std::optional<vorn::testing::HostProcess> host_;
  std::optional<bridge::testing::BridgeClient> client_;
  std::string lecture_;
};

TEST_F(AudioHostTest, DevicesAreListedWithTheirKeysInOrder) {
  const auto answer = client_->invoke("audio_list_devices", R"({"source":"system"})");
  ASSERT_EQ(answer.status, 200U) << answer.body;
  const Json devices = Json::parse(answer.body);
  ASSERT_FALSE(devices.empty());
  EXPECT_TRUE(answer.body.starts_with(R"([{"id":")")) << answer.body;
  for (const Json& device : devices) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : device.items()) keys.push_back(key);
    EXPECT_EQ(keys.size(), 3U);
  }
  EXPECT_LT(answer.body.find(R"("name":)"), answer.body.find(R"("isDefault":)"));
}

// A program playing now is offered by its entry, and that entry's id is a
// source the capture accepts: the program's sound reaches the level meter.
TEST_F(AudioHostTest, AProgramPlayingNowIsListedAndItsEntryCapturesIt) {
  EXPECT_EQ(client_->invoke("audio_list_programs", "[]").body,
            "invalid args for command `audio_list_programs`: expected a JSON object");

  testing::Player program(sentence_, "vorn_speakers");
  std::this_thread::sleep_for(300ms);
  const Json programs = call("audio_list_programs", Json::object());
  ASSERT_TRUE(programs.is_array()) << programs;
  const auto entry = std::ranges::find_if(
      programs, [&](const Json& item) { return item.value("pid", 0) == program.pid(); });
  ASSERT_NE(entry, programs.end()) << programs;
  EXPECT_EQ((*entry)["id"], "process:" + std::to_string(program.pid()));
  EXPECT_EQ((*entry)["name"], "paplay");
  EXPECT_TRUE((*entry)["icon"].is_null() || (*entry)["icon"].is_string());

  ASSERT_EQ(call("audio_start", {{"source", (*entry)["id"]},
                                 {"deviceId", nullptr},
                                 {"frames", page_->channel(kFrames)},
                                 {"levels", page_->channel(kLevels)},
                                 {"errors", page_->channel(kErrors)},
                                 {"speech", page_->channel(kSpeech)}}),
            nullptr);
  std::this_thread::sleep_for(1500ms);
  const auto levels = page_->messages(kLevels);
  EXPECT_TRUE(std::ranges::any_of(
      levels, [](const Json& level) { return level.is_number() && level.get<double>() > 0; }));
  EXPECT_EQ(call("audio_stop", Json::object()), nullptr);
  EXPECT_TRUE(page_->messages(kErrors).empty());
}

// The page may send a stop right behind a start; the stop must not overtake
// it and leave capture running with nobody listening. The two travel on two
// connections, which the bridge may now and then read in the other order, and
// then the start rightly stands; a stop that overtook a start it had received
// first would leave capture running in most rounds.
TEST_F(AudioHostTest, AStopSentRightAfterAStartLeavesNoCaptureRunning) {
  const Json start = capture_args(*page_);
  constexpr int kRounds = 20;
  int left_running = 0;
  for (int round = 0; round < kRounds; ++round) {
    auto started = client_->invoke_later("audio_start", start.dump());
    auto stopped = client_->invoke_later("audio_stop", "{}");
    EXPECT_EQ(started.answer().status, 200U) << round;
    EXPECT_EQ(stopped.answer().status, 200U) << round;
    // With nothing running, a new start succeeds instead of "already running".
    const Json again = call("audio_start", start);
    if (again != nullptr) {
      ASSERT_EQ(again, "error: audio.already_running") << round;
      ++left_running;
    }
    ASSERT_EQ(call("audio_stop", Json::object()), nullptr) << round;
  }
  EXPECT_LE(left_running, kRounds / 5);
}

TEST_F(AudioHostTest, ASentenceBecomesFramesSpeechLevelsAndRecordings) {
  for (const char* format : {"opus", "wav"}) {
    SCOPED_TRACE(format);
    const std::size_t frames_before = page_->frames();
    const std::size_t speech_before = page_->messages(kSpeech).size();
    start_recording(format);
    start_capture();
    const auto began = std::chrono::steady_clock::now();
    play_sentence();
    EXPECT_EQ(call("audio_stop", Json::object()), nullptr);
    const auto elapsed = std::chrono::steady_clock::now() - began;
    EXPECT_EQ(call("lecture_audio_stop", Json::object()), nullptr);

    // Frames flow at the real-time rate, 20 ms each.
    std::this_thread::sleep_for(200ms);
    const std::size_t frames = page_->frames() - frames_before;
    EXPECT_NEAR(static_cast<double>(frames), static_cast<double>(elapsed / 20ms),
                static_cast<double>(elapsed / 20ms) * 0.2);
    const auto speech = page_->messages(kSpeech);
    ASSERT_EQ(speech.size() - speech_before, 2U);
    EXPECT_EQ(speech[speech_before]["speaking"], true);
    EXPECT_EQ(speech[speech_before + 1]["speaking"], false);
    EXPECT_FALSE(page_->messages(kLevels).empty());
    EXPECT_TRUE(page_->messages(kErrors).empty());

    // The recording holds exactly the frames the page saw.
    const fs::path file =
        lecture_file(format == std::string("opus") ? "audio.opus" : "audio-2.wav");
    const auto decoded = testing::ffmpeg_decode(file);
    ASSERT_EQ(decoded.exit_status, 0) << decoded.errors;
    EXPECT_EQ(decoded.samples(), frames * 320);
    if (format == std::string("opus")) {
      EXPECT_EQ(opus_file_duration_ms(file), frames * 20);
    } else {
      EXPECT_EQ(fs::file_size(file), 44 + frames * 640);
    }
  }
}

// A window closed or reloaded while recording: nothing will ever stop its
// capture, so the host does, with the recording finished and playable, and
// the next page starts afresh instead of meeting "already running".
TEST_F(AudioHostTest, APageThatGoesAwayLeavesNeitherCaptureNorRecordingRunning) {
  start_recording("opus");
  start_capture();
  testing::Player player(sentence_, "vorn_speakers");
  std::this_thread::sleep_for(2s);
  page_.reset();

  const PageSocket next(host_->port(), host_->token());
  Json started;
  for (int attempt = 0; attempt < 50; ++attempt) {
    started = call("audio_start", capture_args(next));
    if (started == nullptr) break;
    std::this_thread::sleep_for(100ms);
  }
  ASSERT_EQ(started, nullptr);
  EXPECT_EQ(call("audio_stop", Json::object()), nullptr);
  const auto decoded = testing::ffmpeg_decode(lecture_file("audio.opus"));
  ASSERT_EQ(decoded.exit_status, 0) << decoded.errors;
  EXPECT_GT(decoded.samples(), 16'000U);
  EXPECT_TRUE(opus_file_duration_ms(lecture_file("audio.opus")).has_value());
}

struct KilledRecording {
  const char* format;
  const char* file;
};

class KilledHostTest : public AudioHostTest,
                       public ::testing::WithParamInterface<KilledRecording> {};

TEST_P(KilledHostTest, TheRecordingPlaysUpToTheLastSecond) {
  start_recording(GetParam().format);
  start_capture();
  const auto began = std::chrono::steady_clock::now();
  testing::Player player(sentence_, "vorn_speakers");
  std::this_thread::sleep_for(3500ms);
  host_->send_signal(SIGKILL);
  const auto lived = std::chrono::steady_clock::now() - began;
  ASSERT_TRUE(host_->wait(5s).has_value());

  const auto decoded = testing::ffmpeg_decode(lecture_file(GetParam().file));
  ASSERT_EQ(decoded.exit_status, 0) << decoded.errors;
  EXPECT_LT(lived - std::chrono::milliseconds(decoded.samples() / 16), 1s);
}

INSTANTIATE_TEST_SUITE_P(Formats, KilledHostTest,
                         ::testing::Values(KilledRecording{"opus", "audio.opus"},
                                           KilledRecording{"wav", "audio.wav"}),
                         [](const auto& info) { return std::string(info.param.format); });

}  // namespace
}  // namespace vorn::audio
