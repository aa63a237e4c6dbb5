// The small protocol of the built-in recogniser's WebSocket route.
//
// Page to host: a text {"type":"start","keyterms":[...]} first, then binary
// frames of 16 kHz mono signed 16-bit little-endian PCM, and at any time
// {"type":"finalize"} or {"type":"end"}.
// Host to page: {"type":"ready","keyterms":{...}}, "partial", "final" (with
// words), "endpoint", "finalized" and "error" text messages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/error.h"
#include "recognition/recognition_event.h"
#include "recognition/recognizer.h"

namespace vorn::recognition {

// One second of audio; a live page sends 20 ms at a time.
inline constexpr std::size_t kMaxFrameBytes = 32000;

struct StartMessage {
  std::vector<std::string> keyterms;
};
struct FinalizeMessage {};
struct EndMessage {};
using ClientMessage = std::variant<StartMessage, FinalizeMessage, EndMessage>;

// "recognition.bad_message: <why>" for anything else.
Result<ClientMessage> parse_client_message(std::string_view text);

// The samples of a binary frame; "recognition.bad_audio: <why>" for an odd
// byte count or a frame above kMaxFrameBytes.
Result<std::vector<std::int16_t>> pcm_samples(std::string_view bytes);

std::string encode_event(const RecognitionEvent& event);
std::string encode_ready(const TermReport& terms);
std::string encode_finalized();
// {"type":"error","code":..,"retryable":..,"message":<the host's error>}
// with the recognition error code the page's adapters use.
std::string encode_error(const Error& error);

}  // namespace vorn::recognition
