/*
 * Checks both directions of the protocol without a socket: text and bytes are passed straight to
 * the parsers, and encoder output is read back. Refusals are compared by their full error text,
 * which pins the reason as well as the code. Encoded messages are compared as parsed JSON, so key
 * order and spacing do not matter.
 */
#include "recognition/protocol.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace vorn::recognition {
namespace {

using nlohmann::json;

TEST(ParseClientMessage, ReadsTheThreeMessages) {
  auto start = parse_client_message(R"({"type":"start","keyterms":["a b","c"]})");
  ASSERT_TRUE(start);
  EXPECT_EQ(std::get<StartMessage>(*start).keyterms, (std::vector<std::string>{"a b", "c"}));
  // Leaving out the key terms is valid and gives an empty list.
  auto bare = parse_client_message(R"({"type":"start"})");
  ASSERT_TRUE(bare);
  EXPECT_TRUE(std::get<StartMessage>(*bare).keyterms.empty());
  EXPECT_TRUE(
      std::holds_alternative<FinalizeMessage>(*parse_client_message(R"({"type":"finalize"})")));
  EXPECT_TRUE(std::holds_alternative<EndMessage>(*parse_client_message(R"({"type":"end"})")));
}

TEST(ParseClientMessage, RefusesWhatItCannotRead) {
  // The first two cases share an error because broken JSON and a valid non-object fail the same
  // check. A missing type and an unknown one also read alike.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"not json", "recognition.bad_message: not an object"},
      {"[1]", "recognition.bad_message: not an object"},
      {R"({"kind":"start"})", "recognition.bad_message: type"},
      {R"({"type":"stop"})", "recognition.bad_message: type"},
      {R"({"type":"start","keyterms":"a"})", "recognition.bad_message: keyterms"},
      {R"({"type":"start","keyterms":[1]})", "recognition.bad_message: keyterms"},
  };
  for (const auto& [text, expected] : cases) {
    const auto parsed = parse_client_message(text);
    ASSERT_FALSE(parsed) << text;
    EXPECT_EQ(parsed.error().text(), expected) << text;
  }
}

TEST(PcmSamples, ReadsLittleEndianAndRefusesBadFrames) {
  // The length is given because the bytes contain zeros, at which a plain C string would end. The
  // pairs 01 00, ff ff and 00 80 read as 1, -1 and -32768, the lowest sample value.
  const std::string bytes("\x01\x00\xff\xff\x00\x80", 6);
  EXPECT_EQ(*pcm_samples(bytes), (std::vector<std::int16_t>{1, -1, -32768}));
  EXPECT_EQ(pcm_samples("abc").error().text(), "recognition.bad_audio: odd byte count");
  // Two bytes over the limit keep the count even; one byte over would be refused as odd before the
  // size is looked at.
  EXPECT_EQ(pcm_samples(std::string(kMaxFrameBytes + 2, '\0')).error().text(),
            "recognition.bad_audio: frame too large");
  // The limit itself is still accepted.
  EXPECT_TRUE(pcm_samples(std::string(kMaxFrameBytes, '\0')));
}

TEST(EncodeError, ClassifiesHostErrorsForThePage) {
  struct Case {
    std::string error;
    std::string code;
    bool retryable;
  };
  // One case for each code in the table, and last a code outside it, which falls back to "unknown"
  // without retry.
  const std::vector<Case> cases = {
      {"recognition.model_missing: /m/en-us/mdef", "unsupported", false},
      {"recognition.model_corrupt: /m/en-us", "unknown", false},
      {"recognition.bad_audio: odd byte count", "protocol", false},
      {"recognition.bad_message: type", "protocol", false},
      {"recognition.overloaded", "quota", true},
      {"recognition.engine_failed: decode", "unknown", true},
      {"something.else", "unknown", false},
  };
  for (const auto& c : cases) {
    const json message = json::parse(encode_error(Error(c.error)));
    EXPECT_EQ(message["type"], "error");
    EXPECT_EQ(message["code"], c.code) << c.error;
    EXPECT_EQ(message["retryable"], c.retryable) << c.error;
    // The page gets the whole error text, detail included, whatever code it was mapped to.
    EXPECT_EQ(message["message"], c.error);
  }
}

TEST(EncodeEvent, CarriesTimesAndWords) {
  // The confidences 0.5 and 1.0 are exact in binary, so they compare equal after the trip through
  // text.
  const FinalResult final{"he was", 100, 520, {{"he", 100, 300, 0.5}, {"was", 300, 520, 1.0}}};
  const json message = json::parse(encode_event(final));
  EXPECT_EQ(message, json::parse(R"({"type":"final","text":"he was","startMs":100,"endMs":520,
    "words":[{"text":"he","startMs":100,"endMs":300,"confidence":0.5},
             {"text":"was","startMs":300,"endMs":520,"confidence":1.0}]})"));
  EXPECT_EQ(json::parse(encode_event(Endpoint{900})),
            json::parse(R"({"type":"endpoint","tMs":900})"));
  // The report is filled by position: offered, sent, skipped.
  EXPECT_EQ(json::parse(encode_ready({3, 2, 1})),
            json::parse(R"({"type":"ready","keyterms":{"offered":3,"sent":2,"skipped":1}})"));
}

}  // namespace
}  // namespace vorn::recognition
