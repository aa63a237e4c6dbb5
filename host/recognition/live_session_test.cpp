/*
 * Drives LiveSession through its handlers, as a connection would, and reads the answers from a
 * recording peer. The decoder runs on a real thread, so the tests wait for messages instead of
 * expecting them at once. A latch can hold the scripted recogniser inside an audio step, which
 * makes a slow decoder repeatable. The last test has a factory that fails, to see how an opening
 * error reaches the client.
 */
#include "recognition/live_session.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <latch>

#include <nlohmann/json.hpp>

#include "recognition/decoder_loop.h"
#include "recognition/protocol.h"

namespace vorn::recognition {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// The connection's sending half, as a test reads it.
class RecordingPeer final : public MessagePeer {
 public:
  // Called from the decoder thread as well as the test's own, hence the lock. Text after a close
  // is turned down and not recorded.
  bool send_text(std::string text) override {
    std::lock_guard lock(mutex_);
    if (close_code_) return false;
    messages_.push_back(json::parse(text));
    changed_.notify_all();
    return true;
  }
  void close(std::uint16_t code, std::string) override {
    std::lock_guard lock(mutex_);
    // The first code is kept, so a later close cannot hide why the session ended.
    if (!close_code_) close_code_ = code;
    changed_.notify_all();
  }
  // The close code, once the session closed (waits up to 30 s).
  std::optional<std::uint16_t> closed() {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, 30s, [this] { return close_code_.has_value(); });
    return close_code_;
  }
  // Waits until a message of `type` arrived and gives it.
  json wait_for(std::string_view type) {
    std::unique_lock lock(mutex_);
    // Stays null when nothing arrives within 30 s, so the caller's comparison fails instead of the
    // test hanging. With several matches the latest is returned.
    json found;
    changed_.wait_for(lock, 30s, [&] {
      for (const auto& message : messages_) {
        if (message["type"] == type) found = message;
      }
      return !found.is_null();
    });
    return found;
  }
  std::vector<std::string> types() {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& message : messages_) out.push_back(message["type"]);
    return out;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<json> messages_;
  std::optional<std::uint16_t> close_code_;
};

// A recogniser that says what it was given: a partial per audio step, a
// final on finish. Its audio steps wait while the test holds the gate.
class ScriptedRecognizer final : public Recognizer {
 public:
  explicit ScriptedRecognizer(std::shared_ptr<std::latch> gate) : gate_(std::move(gate)) {}
  Result<RecognitionEvents> accept(std::span<const std::int16_t> samples) override {
    // The latch knows nothing of stop tokens: a decoder held here goes on only after count_down().
    gate_->wait();
    heard_ += static_cast<std::int64_t>(samples.size());
    // Counts 16 samples to a millisecond, so 320 samples end at 20.
    return RecognitionEvents{PartialResult{"heard " + std::to_string(heard_), 0, heard_ / 16}};
  }
  Result<RecognitionEvents> finish_utterance() override {
    // Without audio since the last final there is nothing to finish, and no event comes out.
    if (heard_ == 0) return RecognitionEvents{};
    RecognitionEvents events{FinalResult{"done", 0, heard_ / 16, {{"done", 0, heard_ / 16, 1.0}}}};
    heard_ = 0;
    return events;
  }
  // Fixed counts, whatever terms were offered; the first test expects them back in the ready
  // message as 2 offered, 1 sent and 1 skipped.
  TermReport terms() const override { return {2, 1, 1}; }

 private:
  std::shared_ptr<std::latch> gate_;
  std::int64_t heard_ = 0;
};

// A session wired to the recording peer and scripted recogniser. An open gate is a latch of 0,
// where wait() returns at once; a closed one is a latch of 1. A test that closes the gate must
// open it before the fixture goes, or joining the decoder thread could block for good.
struct Fixture {
  explicit Fixture(std::size_t max_samples = kMaxQueuedSamples, bool gate_open = true)
      : gate(std::make_shared<std::latch>(gate_open ? 0 : 1)) {
    session = std::make_unique<LiveSession>(
        peer,
        [gate = gate](const RecognizerOptions&) -> Result<std::unique_ptr<Recognizer>> {
          return std::make_unique<ScriptedRecognizer>(gate);
        },
        threads, max_samples);
  }

  std::shared_ptr<std::latch> gate;
  std::shared_ptr<RecordingPeer> peer = std::make_shared<RecordingPeer>();
  DecoderThreads threads;  // before the session: joined after it is gone
  std::unique_ptr<LiveSession> session;
};

// Silence with two bytes to a sample: pcm(320) is 640 bytes.
std::string pcm(std::size_t samples) { return std::string(samples * 2, '\0'); }

TEST(LiveSession, StreamsFinalisesAndEnds) {
  Fixture f;
  f.session->on_text(R"({"type":"start","keyterms":["a","b"]})");
  EXPECT_EQ(f.peer->wait_for("ready")["keyterms"],
            json::parse(R"({"offered":2,"sent":1,"skipped":1})"));
  f.session->on_binary(pcm(320));
  EXPECT_EQ(f.peer->wait_for("partial")["text"].get<std::string>().substr(0, 6), "heard ");
  f.session->on_text(R"({"type":"finalize"})");
  EXPECT_EQ(f.peer->wait_for("finalized")["type"], "finalized");
  // The final was already recorded when finalized arrived, so this returns without waiting; the
  // order itself is checked below.
  EXPECT_EQ(f.peer->wait_for("final")["words"].size(), 1u);
  f.session->on_text(R"({"type":"end"})");
  EXPECT_EQ(f.peer->closed(), kCloseNormal);
  const auto types = f.peer->types();
  // The final comes before the answer to finalize.
  const auto final_at = std::find(types.begin(), types.end(), "final");
  EXPECT_LT(final_at, std::find(types.begin(), types.end(), "finalized"));
}

TEST(LiveSession, RefusesBadInputWithAnErrorAndACloseCode) {
  struct Case {
    std::string label;
    std::function<void(LiveSession&)> send;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"audio first", [](LiveSession& s) { s.on_binary(pcm(320)); },
       "recognition.bad_message: start expected"},
      {"finalize first", [](LiveSession& s) { s.on_text(R"({"type":"finalize"})"); },
       "recognition.bad_message: start expected"},
      {"odd bytes",
       [](LiveSession& s) {
         s.on_text(R"({"type":"start"})");
         s.on_binary("abc");
       },
       "recognition.bad_audio: odd byte count"},
      {"huge frame",
       [](LiveSession& s) {
         s.on_text(R"({"type":"start"})");
         // The argument counts samples, so this frame has twice kMaxFrameBytes bytes. The count is
         // even, which keeps it clear of the odd-byte error.
         s.on_binary(pcm(kMaxFrameBytes));
       },
       "recognition.bad_audio: frame too large"},
      {"second start",
       [](LiveSession& s) {
         s.on_text(R"({"type":"start"})");
         s.on_text(R"({"type":"start"})");
       },
       "recognition.bad_message: second start"},
      {"not json", [](LiveSession& s) { s.on_text("{"); },
       "recognition.bad_message: not an object"},
  };
  for (const auto& c : cases) {
    // Each case needs a new session, because a refused one ignores all further input.
    Fixture f;
    c.send(*f.session);
    const json error = f.peer->wait_for("error");
    EXPECT_EQ(error["code"], "protocol") << c.label;
    EXPECT_EQ(error["message"], c.message) << c.label;
    EXPECT_EQ(f.peer->closed(), kClosePolicy) << c.label;
  }
}

TEST(LiveSession, AClientOutrunningTheDecoderIsToldAndCut) {
  Fixture f(/*max_samples=*/1000, /*gate_open=*/false);
  f.session->on_text(R"({"type":"start"})");
  f.peer->wait_for("ready");
  // The held decoder has taken at most what fitted the queue (three frames,
  // merged) and the queue takes three more: eight frames always overflow,
  // however the decoder thread is scheduled.
  for (int i = 0; i < 8; ++i) f.session->on_binary(pcm(320));
  // The frames sent after the refusal are ignored, so they add no second error.
  const json error = f.peer->wait_for("error");
  EXPECT_EQ(error["code"], "quota");
  EXPECT_EQ(error["retryable"], true);
  EXPECT_EQ(error["message"], "recognition.overloaded");
  EXPECT_EQ(f.peer->closed(), kCloseServerError);
  // Lets the held audio step return; the fixture's destructor joins that thread.
  f.gate->count_down();
}

TEST(LiveSession, ADisconnectMidUtteranceStopsTheDecoder) {
  Fixture f(kMaxQueuedSamples, /*gate_open=*/false);
  f.session->on_text(R"({"type":"start"})");
  f.peer->wait_for("ready");
  for (int i = 0; i < 10; ++i) f.session->on_binary(pcm(320));
  f.session->on_closed();
  // Destroys the session while its decoder may still be held at the gate. The thread keeps the
  // queue and peer alive through its own shared pointers.
  f.session.reset();
  f.gate->count_down();
  // The queued audio was dropped: at most the frame in hand is decoded.
  std::this_thread::sleep_for(100ms);
  const auto types = f.peer->types();
  // There is no partial if the queue was abandoned before the decoder took audio, and one if it
  // had a job in hand. Frames merged into that job still make a single partial.
  EXPECT_LE(std::count(types.begin(), types.end(), "partial"), 1);
}

TEST(LiveSession, AnUnusableModelIsReportedByName) {
  auto peer = std::make_shared<RecordingPeer>();
  // Declared before the session, so the session is destroyed first and the decoder threads are
  // joined after it.
  DecoderThreads threads;
  LiveSession session(
      peer,
      [](const RecognizerOptions&) -> Result<std::unique_ptr<Recognizer>> {
        // The path is only text for the error here; nothing is read from it.
        return fail("recognition.model_missing", "/usr/share/pocketsphinx/model/en-us");
      },
      threads);
  session.on_text(R"({"type":"start"})");
  const json error = peer->wait_for("error");
  EXPECT_EQ(error["code"], "unsupported");
  EXPECT_EQ(error["retryable"], false);
  EXPECT_EQ(error["message"], "recognition.model_missing: /usr/share/pocketsphinx/model/en-us");
  EXPECT_EQ(peer->closed(), kCloseServerError);
}

}  // namespace
}  // namespace vorn::recognition
