// Capture against a real PulseAudio server (tools/with_pulse.sh): its null
// sinks stand in for speakers and headphones, a remapped source for the
// microphone, and espeak-ng played with paplay for the lecturer.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <span>
#include <thread>

#include "audio/audio_engine.h"
#include "audio/recorder_test_support.h"
#include "audio/testing/audio_tools.h"
#include "audio/wav_sink.h"
#include "testing/recording_channel.h"
#include "testing/temp_dir.h"

namespace vorn::audio {
namespace {

using namespace std::chrono_literals;
using testing::Player;
using testing::run_tool;
using vorn::testing::RecordingChannel;

// Has to last well over two seconds when spoken, since the speech test asks for more than 2,000 ms
// between the start and end events.
constexpr const char* kSentence =
    "The mitochondria is the powerhouse of the cell, and today we will see why.";

// The names of this process's threads.
std::vector<std::string> thread_names() {
  std::vector<std::string> names;
  // Linux shows each thread as a directory here, with its name in comm. A thread that exits during
  // the walk may yield an empty name, which matches nothing the tests look for.
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    names.push_back(name);
  }
  return names;
}

// Joins the binary payloads into one run of samples, low byte first: the bytes 34 12 (hex) give
// 4660. The cast restores the sign, so FF FF gives -1. An odd byte at the end of a payload is
// ignored.
std::vector<std::int16_t> samples_of(const std::vector<std::string>& frames) {
  std::vector<std::int16_t> samples;
  for (const std::string& frame : frames) {
    for (std::size_t i = 0; i + 1 < frame.size(); i += 2) {
      samples.push_back(static_cast<std::int16_t>(testing::le_at(frame, i, 2)));
    }
  }
  return samples;
}

// An up-sweep and the same sweep back down: any stretch of it matches the
// whole at one offset only.
std::vector<std::int16_t> sweep_there_and_back() {
  const std::vector<std::int16_t> up = testing::chirp();
  std::vector<std::int16_t> signal = up;
  signal.insert(signal.end(), up.rbegin(), up.rend());
  return signal;
}

std::filesystem::path write_wav(const std::filesystem::path& path,
                                const std::vector<std::int16_t>& samples) {
  // The header is given the size of the data in bytes, two for each sample.
  const auto header = wav_header(static_cast<std::uint32_t>(samples.size() * 2));
  std::string bytes(header.begin(), header.end());
  for (const std::int16_t sample : samples) {
    char le[2];
    put_pcm_le16(le, sample);
    bytes.append(le, 2);
  }
  // The stream is a temporary, so the file is written out and closed at the end of this statement,
  // before a player can open the returned path.
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

// Stays at offset 0 with score 0 when nothing correlates, so callers must check the score before
// they use the offset.
struct Match {
  std::size_t offset = 0;
  double score = 0;  // normalised correlation, 1 for an exact copy
};

// Where `piece` best lines up inside `captured`.
Match locate(std::span<const std::int16_t> piece, std::span<const std::int16_t> captured) {
  // Tries every offset and divides by both energies, which makes the score independent of volume:
  // a copy at half level has a dot product of 0.5 E and a divisor of sqrt(E x 0.25 E), so it still
  // scores 1. A piece longer than the capture leaves the score at 0.
  Match best;
  double piece_energy = 0;
  for (const std::int16_t p : piece) piece_energy += static_cast<double>(p) * p;
  for (std::size_t at = 0; at + piece.size() <= captured.size(); ++at) {
    double dot = 0;
    double energy = 0;
    for (std::size_t i = 0; i < piece.size(); ++i) {
      dot += static_cast<double>(piece[i]) * captured[at + i];
      energy += static_cast<double>(captured[at + i]) * captured[at + i];
    }
    // A window of pure silence has no energy and would divide by zero.
    const double score = energy > 0 ? dot / std::sqrt(piece_energy * energy) : 0;
    // The strict comparison keeps the earliest of equal matches, and an inverted copy, which
    // scores below zero, is never taken.
    if (score > best.score) best = {at, score};
  }
  return best;
}

// The quietest 20 ms of `samples`, as a root mean square.
double quietest_frame(std::span<const std::int16_t> samples) {
  // Remains infinite when there is less than one frame of samples, so callers need to pass at
  // least that much.
  double quietest = std::numeric_limits<double>::infinity();
  // Windows overlap, moving 80 samples at a time, so a gap need not line up with a frame to be
  // found. Any silent stretch of 399 samples or more contains a whole window and gives 0.
  for (std::size_t at = 0; at + kFrameSamples <= samples.size(); at += kFrameSamples / 4) {
    double energy = 0;
    for (std::size_t i = at; i < at + kFrameSamples; ++i) {
      energy += static_cast<double>(samples[i]) * samples[i];
    }
    quietest = std::min(quietest, std::sqrt(energy / kFrameSamples));
  }
  return quietest;
}

// The loudest sample of the frames received so far, from frame `from` on.
int peak(const std::vector<std::string>& frames, std::size_t from = 0) {
  // Widened to int before abs, because 32768, the magnitude of the lowest sample, does not fit in
  // 16 bits. The start index must not exceed the number of frames; with no frames after it the
  // result is 0.
  int loudest = 0;
  for (const std::int16_t sample :
       samples_of({frames.begin() + static_cast<std::ptrdiff_t>(from), frames.end()})) {
    loudest = std::max(loudest, std::abs(int{sample}));
  }
  return loudest;
}

template <typename Predicate>
bool wait_until(Predicate done, std::chrono::milliseconds timeout) {
  // The condition is tested before the clock, so one that already holds succeeds even with a zero
  // timeout. The steady clock keeps changes of the system time out of the deadline.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

// Gives each test its own engine and four recording channels, which the engine fills while the
// test plays sound with outside programs. The sinks belong to the server and outlive a test, so
// whatever a test changes there has to be put back in TearDown.
class PulseCaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping here leaves out the test body, but TearDown still runs, so it must cope with an
    // engine that was never started.
    if (!testing::test_server_running()) GTEST_SKIP() << "needs tools/with_pulse.sh";
    sentence_ = testing::speak(kSentence, temp_.path() / "sentence.wav");
    word_ = testing::speak("Hello.", temp_.path() / "word.wav");
  }
  void TearDown() override {
    // The capture stops first, so it does not react to the sinks being restored. The two commands
    // undo what a test may have left behind when an assertion ended it early.
    engine_.stop();
    run_tool({"pactl", "suspend-sink", "vorn_speakers", "0"});
    run_tool({"pactl", "set-default-sink", "vorn_speakers"});
  }

  AudioResult<void> start(const std::string& source,
                          std::optional<std::string> device = std::nullopt) {
    // The four channels share one type, so a swapped order would compile and send messages to the
    // wrong recorder. Without a device, a system capture follows the default output.
    return engine_.start(source, std::move(device), {frames_, levels_, errors_, speech_});
  }
  std::vector<std::string> frames() const { return frames_->binary_payloads(); }
  std::vector<nlohmann::json> speech() const { return speech_->json_messages(); }
  std::vector<nlohmann::json> errors() const { return errors_->json_messages(); }

  // Plays a word into `sink` and gives the peak captured while it played.
  int play_and_measure(const std::string& sink) {
    // Remembers how many frames were there already, so that earlier sound does not count towards
    // the peak.
    const std::size_t before = frames().size();
    Player player(word_, sink);
    EXPECT_TRUE(player.wait());
    // Lets the end of the word travel through the server and the capture before the frames are
    // read.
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

  // An unknown source word is a format error, while a program is a known kind of source that has
  // no device list, so the codes differ.
  EXPECT_EQ(engine_.list_devices("speakers").error().code(), "audio.format");
  EXPECT_EQ(engine_.list_devices("process:1").error().code(), "audio.unsupported");
}

TEST_F(PulseCaptureTest, IdleLoopbackStillDeliversFramesAtTheRealTimeRate) {
  ASSERT_TRUE(start("system").has_value());
  // The kernel keeps only 15 bytes of a thread's name, hence the cut form of vorn-audio-capture.
  EXPECT_EQ(std::ranges::count(thread_names(), "vorn-audio-capt"), 1);
  const auto began = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(2s);
  const auto elapsed = std::chrono::steady_clock::now() - began;
  // Whole frames in the time that really passed, since the sleep may overrun: two seconds give
  // 100, and between 81 and 124 received frames are accepted.
  const auto expected = static_cast<double>(elapsed / 20ms);
  const auto received = static_cast<double>(frames().size());
  EXPECT_GT(received, expected * 0.8);
  EXPECT_LT(received, expected * 1.2 + 5);
  // Filled-in silence must come out as exact zeros, not merely as something quiet.
  EXPECT_EQ(peak(frames()), 0);
  EXPECT_TRUE(speech().empty());
}

TEST_F(PulseCaptureTest, ASuspendedOutputStillGivesSilenceAtTheRealTimeRate) {
  ASSERT_TRUE(start("system").has_value());
  std::this_thread::sleep_for(300ms);
  ASSERT_TRUE(run_tool({"pactl", "suspend-sink", "vorn_speakers", "1"}));
  std::this_thread::sleep_for(200ms);
  // Counted only after the suspension has had time to take effect, so the frames compared below
  // belong to the suspended output.
  const std::size_t before = frames().size();
  const auto began = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(2s);
  const auto elapsed = std::chrono::steady_clock::now() - began;
  const auto expected = static_cast<double>(elapsed / 20ms);
  const auto received = static_cast<double>(frames().size() - before);
  EXPECT_GT(received, expected * 0.8);
  EXPECT_LT(received, expected * 1.2 + 5);
  EXPECT_EQ(peak(frames(), before), 0);

  ASSERT_TRUE(run_tool({"pactl", "suspend-sink", "vorn_speakers", "0"}));
  // The same capture has to hear sound again after the output resumes, without a restart.
  EXPECT_GT(play_and_measure("vorn_speakers"), 3000);
}

// A server that is not scheduled for a while delivers the loopback audio of
// that while afterwards, all at once: it belongs where it was played, with no
// silence before it.
TEST_F(PulseCaptureTest, AServerPausedMidSignalNeitherGapsNorShiftsTheCapture) {
  const auto server = testing::test_server_pid();
  ASSERT_TRUE(server.has_value()) << "tools/with_pulse.sh names the server's process";
  const std::vector<std::int16_t> signal = sweep_there_and_back();
  const auto wav = write_wav(temp_.path() / "sweep.wav", signal);
  // Must exist before the capture starts, so that the late delivery is recorded when it is logged.
  const testing::LogCapture logs;
  ASSERT_TRUE(start("system").has_value());
  std::this_thread::sleep_for(300ms);
  {
    // A deep buffer keeps the player from running dry while the server
    // sleeps, so the speakers' own output stays the signal without a break.
    Player player(wav, "vorn_speakers", 1000ms);
    // Waits for the sweep to be heard, so that the pause falls inside the signal and not before
    // it. The extra 700 ms put it after the first piece, which ends 500 ms into the sweep.
    ASSERT_TRUE(wait_until([&] { return peak(frames()) > 3000; }, 5s));
    std::this_thread::sleep_for(700ms);
    {
      // The server is stopped for as long as this object lives, about 300 ms, which is well over
      // the 100 ms from which the capture thread logs a wait.
      const testing::ServerPause pause(*server);
      std::this_thread::sleep_for(300ms);
    }
    ASSERT_TRUE(player.wait());
  }
  std::this_thread::sleep_for(300ms);
  engine_.stop();

  const std::vector<std::int16_t> captured = samples_of(frames());
  const std::span<const std::int16_t> played(signal);
  // Pieces well before and after the pause, high enough in the sweep for the
  // capture's high-pass filter to leave them in phase.
  const std::size_t piece = kFrameRate / 5;
  const std::size_t first_at = kFrameRate * 3 / 10;
  const std::size_t last_at = signal.size() - piece - first_at;
  const Match first = locate(played.subspan(first_at, piece), captured);
  const Match last = locate(played.subspan(last_at, piece), captured);
  ASSERT_GT(first.score, 0.9);
  ASSERT_GT(last.score, 0.9);
  // As far apart as when played, to within a frame: nothing added, nothing lost.
  const auto distance = static_cast<double>(last.offset) - static_cast<double>(first.offset);
  // Silence filled in for the whole 300 ms pause would push the last piece back by 4,800 samples,
  // far beyond the 320 allowed here.
  EXPECT_NEAR(distance, static_cast<double>(last_at - first_at), kFrameSamples);
  // And no stretch of silence anywhere in between.
  ASSERT_LT(first.offset, last.offset);
  EXPECT_GT(
      quietest_frame(std::span(captured).subspan(first.offset, last.offset + piece - first.offset)),
      3000);
  // The pause shows in the log.
  EXPECT_GE(logs.count("audio.late_delivery waited_ms="), 1U);
}

TEST_F(PulseCaptureTest, ASpokenSentenceOnLoopbackStartsAndEndsSpeech) {
  ASSERT_TRUE(start("system").has_value());
  Player player(sentence_, "vorn_speakers");
  ASSERT_TRUE(player.wait());
  EXPECT_GT(peak(frames()), 3000);
  // The end of speech can only be reported some time after the last word, so playback being over
  // is not enough.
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
  // The capture thread looks at the default output once a second; 1.5 seconds cover that check and
  // the reopening.
  std::this_thread::sleep_for(1500ms);
  EXPECT_GT(play_and_measure("vorn_headphones"), 3000);
  engine_.stop();

  ASSERT_TRUE(start("system", "vorn_speakers").has_value());
  // The default is still the headphones, so this wait gives a capture that wrongly followed it the
  // time to move. The speakers are then played to prove that the silence was not a dead capture.
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(play_and_measure("vorn_headphones"), 0);
  EXPECT_GT(play_and_measure("vorn_speakers"), 3000);
}

TEST_F(PulseCaptureTest, OneProgramsOutputIsCapturedAlone) {
  const auto quiet = temp_.path() / "quiet.wav";
  // Six seconds of silence keep this program playing while the word is spoken over it, so the
  // capture has a live stream that is itself silent.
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

  // The sounds come from child processes, so the test's own process has no playback stream to
  // capture.
  EXPECT_EQ(start("process:" + std::to_string(getpid())).error().code(), "audio.device");
}

TEST_F(PulseCaptureTest, AProgramIsListedOnlyWhileItPlays) {
  const auto listed = [&](pid_t pid) {
    auto programs = engine_.list_programs();
    EXPECT_TRUE(programs.has_value());
    // The literal is long to match what count returns on 64-bit Linux; the lambda's return type is
    // deduced, and both returns must agree.
    if (!programs) return 0L;
    return std::ranges::count(*programs, static_cast<std::uint32_t>(pid),
                              &ProgramEntry::process_id);
  };
  pid_t gone = 0;
  {
    Player program(sentence_, "vorn_speakers");
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(listed(program.pid()), 1);
    // The process number is kept because the player is gone after this block, which ends it long
    // before the sentence is over.
    gone = program.pid();
  }
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(listed(gone), 0);
}

TEST_F(PulseCaptureTest, TheMicrophoneHearsItsFeed) {
  ASSERT_TRUE(start("mic").has_value());
  // What is played into this sink is what the microphone source picks up.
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
  // Works without a stop in between, because a capture that ended with an error no longer counts
  // as running.
  EXPECT_TRUE(start("system").has_value());
  engine_.stop();
  // A second stop on an idle engine must do no harm.
  engine_.stop();
}

TEST_F(PulseCaptureTest, UnpluggingTheFollowedOutputMovesToTheNextDefault) {
  const auto module = run_tool({"pactl", "load-module", "module-null-sink", "sink_name=vorn_usb"});
  ASSERT_TRUE(module.has_value());
  // The new sink is made the default but not named to start, so the capture follows it and may
  // move when it disappears.
  ASSERT_TRUE(run_tool({"pactl", "set-default-sink", "vorn_usb"}));
  ASSERT_TRUE(start("system").has_value());
  std::this_thread::sleep_for(300ms);

  ASSERT_TRUE(run_tool({"pactl", "unload-module", module->substr(0, module->find('\n'))}));
  std::this_thread::sleep_for(1500ms);
  EXPECT_GT(play_and_measure("vorn_speakers"), 3000);
  // Losing a followed output is handled by reopening, so it must not be reported as an error.
  EXPECT_TRUE(errors().empty());
}

}  // namespace
}  // namespace vorn::audio
