/*
 * Checks the text helpers behind a panic record on their own, without a process that fails: the
 * JSON record, the thread label and the source location. Each test feeds in fixed values and
 * compares what comes back, first as raw text and then, where just the message matters, as parsed
 * JSON. No handler is installed and no file is written, so the tests share no state.
 */
#include "app/crash_handler.h"

#include <gtest/gtest.h>

#include <optional>
#include <source_location>
#include <string>

#include <nlohmann/json.hpp>

namespace vorn {
namespace {

using nlohmann::json;

TEST(PanicRecordTest, FieldsInOrderWithTheMessageRedactedAndCut) {
  // Compared as text, because a parsed object would no longer show the order of the keys.
  EXPECT_EQ(panic_record_json(1234, "boom", "host/app/run.cpp:10:5", "vorn-heartbeat"),
            R"({"kind":"crash","source":"native","at":1234,"message":"boom",)"
            R"("location":"host/app/run.cpp:10:5","thread":"vorn-heartbeat"})");
  // An empty message turns into "panic", and a missing location or thread is written as null, not
  // left out.
  EXPECT_EQ(panic_record_json(1, "", std::nullopt, std::nullopt),
            R"({"kind":"crash","source":"native","at":1,"message":"panic",)"
            R"("location":null,"thread":null})");

  struct Case {
    std::string what;
    std::string message;
    std::string expected;
  };
  const Case cases[] = {
      {"bearer credential", "http failed Authorization: Bearer abcdefgh12345678",
       "http failed Authorization: Bearer ***"},
      {"key in the text", "open with api_key=abc failed", "open with api_key=*** failed"},
      {"cut to 1000 characters", std::string(1500, '.'), std::string(1000, '.')},
      {"invalid UTF-8 kept readable", "bad \xFF byte", "bad \xEF\xBF\xBD byte"},
  };
  for (const auto& c : cases) {
    const json record = json::parse(panic_record_json(1, c.message, std::nullopt, std::nullopt));
    EXPECT_EQ(record.at("message"), c.expected) << c.what;
  }
  // Characters, not bytes: 1200 two-byte characters keep 1000 of them.
  std::string accents;
  // 1200 characters of two bytes make 2400 bytes. The first 1000 characters are 2000 bytes, while
  // a cut at 1000 bytes would leave just 500.
  for (int i = 0; i < 1200; ++i) accents += "\xC3\xA9";
  const json record = json::parse(panic_record_json(1, accents, std::nullopt, std::nullopt));
  EXPECT_EQ(record.at("message"), accents.substr(0, 2000));
}

TEST(PanicRecordTest, ThreadLabels) {
  struct Case {
    std::string what;
    std::string name;
    bool main;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"unnamed main thread", "vorn", true, "main"},
      {"main thread without a name", "", true, "main"},
      {"renamed main thread", "vorn-ui", true, "vorn-ui"},
      {"named worker", "vorn-heartbeat", false, "vorn-heartbeat"},
      {"worker that inherited the process name", "vorn", false, std::nullopt},
      {"worker without a name", "", false, std::nullopt},
      {"library thread", "gdbus", false, "gdbus"},
  };
  for (const auto& c : cases) EXPECT_EQ(thread_label(c.name, c.main, "vorn"), c.expected) << c.what;
}

TEST(PanicRecordTest, LocationIsFileLineColumnFromTheHostFolder) {
  // Line and column are taken from this same object, so moving the test does not break it; the
  // path is the fixed part.
  const auto here = std::source_location::current();
  const std::string location = format_location(here);
  EXPECT_EQ(location, "host/app/crash_handler_test.cpp:" + std::to_string(here.line()) + ":" +
                          std::to_string(here.column()));
}

}  // namespace
}  // namespace vorn
