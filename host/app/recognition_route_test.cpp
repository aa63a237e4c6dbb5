// The built-in recogniser through the real host: its bridge route, the
// engine and the installed model, fed with recorded English speech.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "app/testing/recognition_client.h"
#include "recognition/recognizer.h"
#include "recognition/testing/librivox.h"
#include "testing/host_process.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace vorn {
namespace {

using nlohmann::json;
using recognition::testing::librivox_recordings;
using recognition::testing::read_recording;
using ::testing::HasSubstr;
using testing::HostProcess;
using testing::RecognitionClient;
using testing::RouteHandshake;
using namespace std::chrono_literals;

// 320 samples every 20 ms make 16000 samples a second, so this and kFrameTime must change together
// or Pace::real_time no longer matches the speech.
constexpr std::size_t kFrameSamples = 320;
constexpr auto kFrameTime = 20ms;

enum class Pace { real_time, full_speed };

struct Heard {
  std::vector<json> messages;
  // An empty value compares unequal to every number, so a missing close code fails the checks
  // below instead of passing unnoticed.
  std::optional<std::uint16_t> close_code;

  // Partials are left out because later messages may revise them. Each final is padded on both
  // sides, so "young" and "man" in separate finals give " young  man ", with two spaces, and a
  // search for "young man" does not match across them.
  std::string text() const {
    std::string all;
    for (const auto& m : messages) {
      if (m["type"] == "final") all += " " + m["text"].get<std::string>() + " ";
    }
    return all;
  }
  std::size_t count(std::string_view type) const {
    return std::count_if(messages.begin(), messages.end(),
                         [&](const json& m) { return m["type"] == type; });
  }
};

// Sends without pacing. The last frame holds what is left: 700 samples go out as 320, 320 and 60.
void send_frames(RecognitionClient& client, std::span<const std::int16_t> audio) {
  for (std::size_t at = 0; at < audio.size(); at += kFrameSamples) {
    client.send_pcm(audio.subspan(at, std::min(kFrameSamples, audio.size() - at)));
  }
}

// Returns only once read() has nothing more to give, so call it when the host is expected to close
// the connection; on one that stays open it would keep waiting.
Heard read_all(RecognitionClient& client) {
  Heard heard;
  while (auto message = client.read()) heard.messages.push_back(std::move(*message));
  heard.close_code = client.close_code();
  return heard;
}

// Streams the audio in 20 ms frames, then ends the stream and reads
// everything the host said until it closed.
Heard stream(std::uint16_t port, const std::string& token, const std::vector<std::int16_t>& audio,
             Pace pace, const json& keyterms = json::array()) {
  RecognitionClient client(port, {.token = token});
  client.send_text(json{{"type", "start"}, {"keyterms", keyterms}}.dump());
  auto next = std::chrono::steady_clock::now();
  for (std::size_t at = 0; at < audio.size(); at += kFrameSamples) {
    client.send_pcm(std::span(audio).subspan(at, std::min(kFrameSamples, audio.size() - at)));
    // The deadline advances by a fixed step from the start, so time spent sending does not add up:
    // the wait after the third frame ends 60 ms after the start, however long each send took.
    if (pace == Pace::real_time) std::this_thread::sleep_until(next += kFrameTime);
  }
  client.send_text(R"({"type":"end"})");
  return read_all(client);
}

// Final words run forward in time and stay inside the audio.
void expect_sound_words(const Heard& heard, std::int64_t audio_ms) {
  // Carried across messages as well as words, so a later final may not reach back into an earlier
  // one. A word may start exactly where the last one ended.
  std::int64_t previous_end = 0;
  for (const auto& m : heard.messages) {
    if (m["type"] != "final") continue;
    for (const auto& word : m["words"]) {
      EXPECT_GE(word["startMs"].get<std::int64_t>(), previous_end) << word;
      EXPECT_LE(word["startMs"].get<std::int64_t>(), word["endMs"].get<std::int64_t>()) << word;
      EXPECT_LE(word["endMs"].get<std::int64_t>(), audio_ms) << word;
      previous_end = word["endMs"];
    }
  }
}

std::int64_t duration_ms(const std::vector<std::int16_t>& audio) {
  // Widened to 64 bits before multiplying, so long audio does not overflow. The division rounds
  // down: at 16000 samples a second, 8008 samples count as 500 ms.
  return static_cast<std::int64_t>(audio.size()) * 1000 / recognition::kSampleRate;
}

class RecognitionRouteTest : public ::testing::Test {
 protected:
  // Each test holds the returned host as a local, so it is destroyed before the fixture's temp_,
  // whose directories it was given.
  HostProcess start() {
    std::filesystem::create_directories(temp_.path() / "home");
    return HostProcess(VORN_HOST_BIN, temp_.path() / "data", temp_.path() / "home");
  }
  testing::TempDir temp_;
};

TEST_F(RecognitionRouteTest, TheRouteKeepsTheBridgesRules) {
  HostProcess host = start();
  const std::string own = "127.0.0.1:" + std::to_string(host.port());
  struct Case {
    std::string label;
    RouteHandshake handshake;
    unsigned status;
  };
  // The foreign host and foreign origin cases carry the right token, so their 403 cannot come from
  // the token check. Status 101 means the upgrade to a WebSocket was accepted.
  const std::vector<Case> cases = {
      {"no token", {}, 401},
      {"wrong token", {.token = std::string(64, 'a')}, 401},
      {"foreign host",
       {.host = "evil.example:" + std::to_string(host.port()), .token = host.token()},
       403},
      {"foreign origin", {.origin = "http://evil.example", .token = host.token()}, 403},
      {"own origin", {.origin = "http://" + own, .token = host.token()}, 101},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(testing::route_handshake_status(host.port(), c.handshake), c.status) << c.label;
  }
}

TEST_F(RecognitionRouteTest, RecordingsAtRealTimePaceAndAtFullSpeed) {
  HostProcess host = start();
  // Matched to the recordings by position, so adding or reordering recordings means changing this
  // list too.
  const std::vector<std::string> key_words = {"leisure", "young man", "selfish", "respectable",
                                              "might even have been"};
  const auto& recordings = librivox_recordings();
  for (std::size_t i = 0; i < recordings.size(); ++i) {
    const auto audio = read_recording(recordings[i]);
    // Real time costs the recording's length; one short recording is enough.
    for (const Pace pace :
         i == 1 ? std::vector{Pace::real_time, Pace::full_speed} : std::vector{Pace::full_speed}) {
      // Both paces must meet the same expectations: "ready" comes first, "finalized" last, and the
      // connection closes with 1000, the normal WebSocket closure.
      const Heard heard = stream(host.port(), host.token(), audio, pace);
      EXPECT_EQ(heard.messages.front()["type"], "ready");
      EXPECT_THAT(heard.text(), HasSubstr(key_words[i])) << recordings[i].name;
      EXPECT_GT(heard.count("partial"), 0u);
      EXPECT_EQ(heard.messages.back()["type"], "finalized");
      EXPECT_EQ(heard.close_code, 1000);
      expect_sound_words(heard, duration_ms(audio));
    }
  }
}

TEST_F(RecognitionRouteTest, KeyTermsAreReportedAndFavoured) {
  HostProcess host = start();
  const Heard heard = stream(host.port(), host.token(), read_recording(librivox_recordings()[0]),
                             Pace::full_speed, json::array({"John Dashwood", "Qzxv transform"}));
  // The counts must add up, two offered being one sent and one skipped, but they do not say which
  // term was taken; the text check below covers the name.
  EXPECT_EQ(heard.messages.front()["keyterms"],
            json::parse(R"({"offered":2,"sent":1,"skipped":1})"));
  EXPECT_THAT(heard.text(), HasSubstr("john dashwood"));
}

TEST_F(RecognitionRouteTest, TwoConnectionsAtOnceEachHearTheirOwn) {
  HostProcess host = start();
  const auto& recordings = librivox_recordings();
  // std::launch::async forces a thread for each stream. With the default policy a call could be
  // deferred until get(), and the two would then run one after the other.
  auto first = std::async(std::launch::async, [&] {
    return stream(host.port(), host.token(), read_recording(recordings[2]), Pace::full_speed);
  });
  auto second = std::async(std::launch::async, [&] {
    return stream(host.port(), host.token(), read_recording(recordings[3]), Pace::full_speed);
  });
  const Heard a = first.get();
  const Heard b = second.get();
  EXPECT_THAT(a.text(), HasSubstr("selfish"));
  // The other recording's key word must be absent, which would show up audio or results mixed
  // between the two sessions.
  EXPECT_THAT(a.text(), ::testing::Not(HasSubstr("respectable")));
  EXPECT_THAT(b.text(), HasSubstr("respectable"));
  EXPECT_THAT(b.text(), ::testing::Not(HasSubstr("selfish")));
}

TEST_F(RecognitionRouteTest, FinalizeFlushesTheUtteranceAndTheStreamGoesOn) {
  HostProcess host = start();
  const auto audio = read_recording(librivox_recordings()[0]);
  RecognitionClient client(host.port(), {.token = host.token()});
  client.send_text(R"({"type":"start"})");
  // The same halfway point is used for both sends, so no sample is lost or repeated: 1001 samples
  // split into 500 and 501.
  send_frames(client, std::span(audio).first(audio.size() / 2));
  client.send_text(R"({"type":"finalize"})");
  std::vector<json> before;
  while (auto message = client.read()) {
    before.push_back(*message);
    // Stops at the reply to finalize instead of using read_all, because the connection stays open
    // for the second half.
    if ((*message)["type"] == "finalized") break;
  }
  ASSERT_EQ(before.back()["type"], "finalized");
  // Guards the size() - 2 index below, which is unsigned and would wrap round with fewer than two
  // messages.
  ASSERT_GE(before.size(), 2u);
  EXPECT_EQ(before[before.size() - 2]["type"], "final");
  EXPECT_THAT(before[before.size() - 2]["text"].get<std::string>(), HasSubstr("leisure"));
  send_frames(client, std::span(audio).subspan(audio.size() / 2));
  client.send_text(R"({"type":"end"})");
  const Heard rest = read_all(client);
  // A word expected from the second half, sent after the flush without another start message.
  EXPECT_THAT(rest.text(), HasSubstr("power"));
}

TEST_F(RecognitionRouteTest, BadInputIsAnsweredAndTheHostCarriesOn) {
  HostProcess host = start();
  {
    RecognitionClient client(host.port(), {.token = host.token()});
    client.send_text(R"({"type":"start"})");
    // Three bytes cannot be a whole number of 16-bit samples.
    client.send_bytes("odd");
    const Heard heard = read_all(client);
    EXPECT_EQ(heard.messages.back(), json::parse(R"({"type":"error","code":"protocol",
      "retryable":false,"message":"recognition.bad_audio: odd byte count"})"));
    // 1008 is the WebSocket code for a policy violation.
    EXPECT_EQ(heard.close_code, 1008);
  }
  {
    // Gone in the middle of an utterance.
    const auto audio = read_recording(librivox_recordings()[0]);
    RecognitionClient client(host.port(), {.token = host.token()});
    client.send_text(R"({"type":"start"})");
    send_frames(client, std::span(audio).first(audio.size() / 2));
    // No end message is sent first, so the host has to notice by itself that the client has gone.
    client.drop();
  }
  {
    // A frame past the route's message limit ends the connection (read_all
    // returns) before anything of it is decoded.
    RecognitionClient client(host.port(), {.token = host.token()});
    client.send_text(R"({"type":"start"})");
    // An even byte count, so the odd-length check tested above cannot be what stops this frame.
    client.send_bytes(std::string(200000, '\0'));
    EXPECT_EQ(read_all(client).count("partial"), 0u);
  }
  // Runs on the same host after all three bad clients, so a full transcript here shows that none
  // of them brought it down.
  const Heard after =
      stream(host.port(), host.token(), read_recording(librivox_recordings()[1]), Pace::full_speed);
  EXPECT_THAT(after.text(), HasSubstr("young man"));
}

TEST_F(RecognitionRouteTest, AMissingModelIsNamedNotFatal) {
  // Set before start(), since a running process does not see later changes to its parent's
  // environment. Nothing creates the no-model path.
  testing::ScopedEnv model("VORN_SPEECH_MODEL", (temp_.path() / "no-model").string());
  HostProcess host = start();
  RecognitionClient client(host.port(), {.token = host.token()});
  client.send_text(R"({"type":"start"})");
  const Heard heard = read_all(client);
  // Exactly one message means the error arrives in place of "ready". The assertion also protects
  // the indexing below.
  ASSERT_EQ(heard.messages.size(), 1u);
  EXPECT_EQ(heard.messages[0]["code"], "unsupported");
  EXPECT_EQ(heard.messages[0]["message"],
            "recognition.model_missing: " + (temp_.path() / "no-model").string());
  EXPECT_EQ(heard.close_code, 1011);
  // A fresh handshake still gets 101, so the missing model ends the session but not the route.
  EXPECT_EQ(testing::route_handshake_status(host.port(), {.token = host.token()}), 101u);
}

}  // namespace
}  // namespace vorn
