/*
 * Translates between the WebSocket messages of the page and the host's types. Incoming text is
 * parsed into one of three client messages and binary frames into samples, with malformed input
 * returned as an error result. Outgoing events, reports and errors are built as JSON values and
 * dumped to text. The functions keep no state between calls, so the order of messages has to be
 * enforced by the caller.
 */
#include "recognition/protocol.h"

#include <array>

#include <nlohmann/json.hpp>

namespace vorn::recognition {

using nlohmann::json;

namespace {

// Pairs a host error code with the code and retry advice sent to the page. The views point at
// string literals, which outlive the table.
struct ErrorClass {
  std::string_view host_code;
  std::string_view code;
  bool retryable;
};

// How the page's session machine should treat each failure: a missing
// model will not appear by reconnecting; an overloaded decoder may recover.
constexpr std::array<ErrorClass, 6> kErrorClasses = {{
    {"recognition.model_missing", "unsupported", false},
    {"recognition.model_corrupt", "unknown", false},
    {"recognition.bad_message", "protocol", false},
    {"recognition.bad_audio", "protocol", false},
    {"recognition.overloaded", "quota", true},
    {"recognition.engine_failed", "unknown", true},
}};

// A missing or null list means no key terms. One entry that is not a string refuses the whole
// message; no partial list is returned.
Result<std::vector<std::string>> read_keyterms(const json& message) {
  std::vector<std::string> terms;
  const auto found = message.find("keyterms");
  if (found == message.end() || found->is_null()) return terms;
  if (!found->is_array()) return fail("recognition.bad_message", "keyterms");
  for (const auto& term : *found) {
    if (!term.is_string()) return fail("recognition.bad_message", "keyterms");
    terms.push_back(term.get<std::string>());
  }
  return terms;
}

json word_json(const RecognizedWord& word) {
  return {{"text", word.text},
          {"startMs", word.start_ms},
          {"endMs", word.end_ms},
          {"confidence", word.confidence}};
}

json event_json(const PartialResult& partial) {
  return {{"type", "partial"},
          {"text", partial.text},
          {"startMs", partial.start_ms},
          {"endMs", partial.end_ms}};
}

json event_json(const FinalResult& final) {
  // Starts as an explicit array so that a final without words is sent as [] and not as null.
  json words = json::array();
  for (const auto& word : final.words) words.push_back(word_json(word));
  return {{"type", "final"},
          {"text", final.text},
          {"startMs", final.start_ms},
          {"endMs", final.end_ms},
          {"words", std::move(words)}};
}

json event_json(const Endpoint& endpoint) { return {{"type", "endpoint"}, {"tMs", endpoint.t_ms}}; }

}  // namespace

Result<ClientMessage> parse_client_message(std::string_view text) {
  // With exceptions turned off, bad JSON yields a discarded value. That is not an object, so the
  // next check catches it along with arrays and bare numbers.
  const json message = json::parse(text, nullptr, false);
  if (!message.is_object()) return fail("recognition.bad_message", "not an object");
  const auto type = message.find("type");
  if (type == message.end() || !type->is_string()) return fail("recognition.bad_message", "type");
  const auto& name = type->get_ref<const std::string&>();
  if (name == "start") return StartMessage{VORN_TRY(read_keyterms(message))};
  if (name == "finalize") return FinalizeMessage{};
  if (name == "end") return EndMessage{};
  return fail("recognition.bad_message", "type");
}

Result<std::vector<std::int16_t>> pcm_samples(std::string_view bytes) {
  if (bytes.size() % 2 != 0) return fail("recognition.bad_audio", "odd byte count");
  if (bytes.size() > kMaxFrameBytes) return fail("recognition.bad_audio", "frame too large");
  std::vector<std::int16_t> samples(bytes.size() / 2);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    // Going through `uint8_t` stops a signed `char` from spreading its sign into the upper bits.
    // The bytes 00 80 then combine to 0x8000, which is -32768.
    const auto low = static_cast<std::uint8_t>(bytes[2 * i]);
    const auto high = static_cast<std::uint8_t>(bytes[2 * i + 1]);
    samples[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(low | (high << 8)));
  }
  return samples;
}

std::string encode_event(const RecognitionEvent& event) {
  // The overload of `event_json` is picked by the event's type, so a new kind of event does not
  // compile until it has one.
  return std::visit([](const auto& value) { return event_json(value).dump(); }, event);
}

std::string encode_ready(const TermReport& terms) {
  const json message = {
      {"type", "ready"},
      {"keyterms", {{"offered", terms.offered}, {"sent", terms.sent}, {"skipped", terms.skipped}}}};
  return message.dump();
}

std::string encode_finalized() { return R"({"type":"finalized"})"; }

std::string encode_error(const Error& error) {
  // These defaults stay for a code that the table does not list.
  std::string_view code = "unknown";
  bool retryable = false;
  for (const auto& known : kErrorClasses) {
    // Compares the code without its detail, so "recognition.bad_audio: odd byte count" still finds
    // its entry and becomes "protocol".
    if (error.code() == known.host_code) {
      code = known.code;
      retryable = known.retryable;
    }
  }
  const json message = {
      {"type", "error"}, {"code", code}, {"retryable", retryable}, {"message", error.text()}};
  // A path in the message need not be UTF-8.
  return message.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace vorn::recognition
