#include "audio/loopback_timeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace vorn::audio {
namespace {

using std::chrono::milliseconds;

// What the scripted server does up to a moment of the script.
enum class Server {
  plays,            // the output plays; audio arrives in 10 ms packets
  idle,             // nothing plays; questions are answered at once
  suspended,        // the same, and the stream is reported suspended
  stalled_playing,  // not scheduled while the output plays on: the audio of
                    // the stall arrives afterwards, in one burst
  stalled_idle,     // not scheduled, with nothing to play
};

struct Phase {
  int until_ms;
  Server server;
};

struct Outcome {
  std::int64_t produced_ms = 0;
  std::int64_t audio_ms = 0;
  std::int64_t silence_ms = 0;
  std::int64_t longest_wait_ms = 0;  // the longest gap no silence stood in for
  int end_ms = 0;
};

bool is_stalled(Server server) {
  return server == Server::stalled_playing || server == Server::stalled_idle;
}

bool produces(Server server) {
  return server == Server::plays || server == Server::stalled_playing;
}

// Runs the script one millisecond at a time, with the timeline used as the
// capture loop uses it: audio first; in a cycle without audio the answer to
// the last question, a new question when it wants one, and the silence due.
// At a rate of 1000 frames a second a frame of silence is a millisecond.
Outcome run(const std::vector<Phase>& script) {
  constexpr std::uint32_t kRate = 1000;
  const SteadyTime start{};
  const auto at = [&](int ms) { return start + milliseconds(ms); };
  LoopbackTimeline timeline(start);
  Outcome out;
  std::int64_t written = 0;              // what the server has put into the stream
  std::int64_t delivered = 0;            // what has reached the capture
  std::optional<StreamReport> question;  // asked, not answered yet
  std::optional<StreamReport> answer;
  int last_cycle = 0;
  std::size_t phase = 0;
  for (int ms = 1; ms <= script.back().until_ms; ++ms) {
    while (ms > script[phase].until_ms) ++phase;
    const Server server = script[phase].server;
    if (produces(server)) ++out.produced_ms;
    std::int64_t arrived = 0;
    bool answered = false;
    if (!is_stalled(server)) {
      // Whole packets of what was written before this moment; a server just
      // woken answers first, with the position it had when it stopped.
      arrived = (written - delivered) / 10 * 10;
      delivered += arrived;
      if (question) {
        answer = StreamReport{question->asked_at, at(ms), server == Server::suspended, written};
        question.reset();
        answered = true;
      }
      written = out.produced_ms;
    }
    if (arrived == 0 && !answered && ms - last_cycle < 20) continue;
    last_cycle = ms;
    if (arrived > 0) {
      out.audio_ms += arrived;
      const auto waited = std::chrono::duration_cast<milliseconds>(timeline.on_audio(at(ms)));
      out.longest_wait_ms = std::max<std::int64_t>(out.longest_wait_ms, waited.count());
      continue;
    }
    if (answer) timeline.on_report(*std::exchange(answer, std::nullopt));
    if (!question && timeline.wants_report(at(ms))) question = StreamReport{.asked_at = at(ms)};
    out.silence_ms += static_cast<std::int64_t>(timeline.silence_due(kRate));
  }
  out.end_ms = script.back().until_ms;
  return out;
}

struct ScriptCase {
  std::string name;
  std::vector<Phase> script;
  std::int64_t min_silence_ms;
  std::int64_t max_silence_ms;
};

TEST(LoopbackTimelineTest, SilenceStandsOnlyForTimeTheServerDeliveredNothingFor) {
  using enum Server;
  const ScriptCase cases[] = {
      {"a steady stream", {{3000, plays}}, 0, 0},
      // The server's first answer after the stall is from before it.
      {"a short stall while playing",
       {{1001, plays}, {1100, stalled_playing}, {3000, plays}},
       0,
       0},
      {"a long stall while playing", {{1001, plays}, {2500, stalled_playing}, {3000, plays}}, 0, 0},
      // Filled a little behind the clock, as the server's answers come in.
      {"nothing playing", {{500, plays}, {2500, idle}, {3000, plays}}, 1920, 2000},
      {"a suspended output", {{500, plays}, {2500, suspended}, {3000, plays}}, 1920, 2000},
      // Nothing came of the stall either, so it is silence too.
      {"a stall amid nothing playing",
       {{500, plays}, {600, idle}, {800, stalled_idle}, {1500, idle}, {2000, plays}},
       920,
       1000},
      // The stall's audio comes afterwards; only the quiet before it is filled.
      {"nothing playing, then a stall as playing resumes",
       {{500, plays}, {1500, idle}, {1600, stalled_playing}, {2500, plays}},
       920,
       1000},
      // A quiet stretch learnt of late is filled for one second at most.
      {"a stall of over a second with nothing to play",
       {{500, plays}, {520, idle}, {2000, stalled_idle}, {2100, idle}, {2200, plays}},
       1000,
       1100},
  };
  for (const ScriptCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome out = run(c.script);
    EXPECT_GE(out.silence_ms, c.min_silence_ms);
    EXPECT_LE(out.silence_ms, c.max_silence_ms);
    // Every packet is kept (the last one may still be on its way) ...
    EXPECT_GE(out.audio_ms, out.produced_ms - 10);
    // ... and never with silence for the same time.
    EXPECT_LE(out.audio_ms + out.silence_ms, out.end_ms);
  }
}

TEST(LoopbackTimelineTest, TellsHowLongAGapWentUnfilled) {
  using enum Server;
  // Late by the stall, give or take a packet.
  const Outcome stalled = run({{1000, plays}, {1300, stalled_playing}, {2000, plays}});
  EXPECT_GE(stalled.longest_wait_ms, 300);
  EXPECT_LE(stalled.longest_wait_ms, 320);
  // A gap filled with silence is no wait; packets come 10 ms apart.
  EXPECT_LT(run({{500, plays}, {1500, idle}, {2000, plays}}).longest_wait_ms, 20);
}

TEST(LoopbackTimelineTest, AnswersAskedBeforeTheLatestAudioAreIgnored) {
  const SteadyTime start{};
  LoopbackTimeline timeline(start);
  (void)timeline.on_audio(start + milliseconds(100));
  // Both asked before the audio at 100 ms: they vouch for nothing after it.
  timeline.on_report({start + milliseconds(50), start + milliseconds(150), true, 0});
  timeline.on_report({start + milliseconds(90), start + milliseconds(200), false, 0});
  timeline.on_report({start + milliseconds(95), start + milliseconds(240), false, 0});
  EXPECT_EQ(timeline.silence_due(1000), 0U);
  EXPECT_FALSE(timeline.wants_report(start + milliseconds(110)));
  EXPECT_TRUE(timeline.wants_report(start + milliseconds(120)));
}

}  // namespace
}  // namespace vorn::audio
