/*
 * Pins down the exact text of log lines and file names for fixed UTC times, so the results do not
 * depend on the clock or the local time zone. Whole lines are compared where the layout matters;
 * the message tests strip the fixed 27-character front and the line feed first. Those offsets hold
 * because the stamp takes 20 characters, the level 5 and the two separators one each.
 */
#include "core/log_line.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace vorn {
namespace {

using namespace std::chrono;

sys_time<milliseconds> utc(int y, unsigned m, unsigned d, int hh, int mm, int ss, int ms = 0) {
  return sys_days(year(y) / month(m) / day(d)) + hours(hh) + minutes(mm) + seconds(ss) +
         milliseconds(ms);
}

// The message part of a formatted line: after "<time> <level> ", before "\n".
std::string message_of(const std::string& line) { return line.substr(27, line.size() - 28); }

TEST(LogLineTest, TimeLevelAndMessageInTheFixedLayout) {
  // The 999 milliseconds must be dropped and not rounded up to 08:15:01.
  const auto at = utc(2026, 3, 2, 8, 15, 0, 999);
  struct Case {
    LogLevel level;
    std::string expected;
  };
  const Case cases[] = {
      {LogLevel::info, "2026-03-02T08:15:00Z INFO  app.start epochMs=1\n"},
      {LogLevel::warn, "2026-03-02T08:15:00Z WARN  app.start epochMs=1\n"},
      {LogLevel::debug, "2026-03-02T08:15:00Z DEBUG app.start epochMs=1\n"},
      {LogLevel::error, "2026-03-02T08:15:00Z ERROR app.start epochMs=1\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_log_line(at, c.level, "app.start epochMs=1"), c.expected);
  }
  EXPECT_EQ(format_log_line(utc(2001, 1, 9, 0, 0, 5), LogLevel::info, "x"),
            "2001-01-09T00:00:05Z INFO  x\n");
}

TEST(LogLineTest, FileIsNamedByTheUtcDayOfTheLine) {
  struct Case {
    sys_time<milliseconds> at;
    std::string expected;
  };
  // The second and third cases lie one millisecond apart on either side of midnight at the turn of
  // the year; the last is a leap day.
  const Case cases[] = {
      {utc(2026, 3, 2, 8, 15, 0), "vorn-2026-03-02.log"},
      {utc(2025, 12, 31, 23, 59, 59, 999), "vorn-2025-12-31.log"},
      {utc(2026, 1, 1, 0, 0, 0), "vorn-2026-01-01.log"},
      {utc(2024, 2, 29, 12, 0, 0), "vorn-2024-02-29.log"},
  };
  for (const auto& c : cases) EXPECT_EQ(log_file_name(c.at), c.expected);
}

TEST(LogLineTest, MessagesAreCutToTheirFirst4000CharactersAndFlattened) {
  const auto at = utc(2026, 3, 2, 8, 15, 0);
  std::string dots(5000, '.');
  EXPECT_EQ(message_of(format_log_line(at, LogLevel::info, dots)), std::string(4000, '.'));

  std::string accents;
  for (int i = 0; i < 4001; ++i) accents += "\xC3\xA9";  // é, two bytes each
  // The limit counts characters: 4000 accents take 8000 bytes, where a limit in bytes would keep
  // 2000 of them.
  EXPECT_EQ(message_of(format_log_line(at, LogLevel::info, accents)), accents.substr(0, 8000));

  // A carriage return and line feed pair gives two spaces, as each byte is replaced by itself.
  EXPECT_EQ(message_of(format_log_line(at, LogLevel::info, "a\r\nb\nc\rd")), "a  b c d");
  const std::string line = format_log_line(at, LogLevel::info, "one\ntwo\n");
  // The first line feed found is the last byte, so those inside the message are gone, its own
  // trailing one included.
  EXPECT_EQ(line.find('\n'), line.size() - 1);

  // Redaction comes before the cut, so a key split by the cut is still masked.
  const std::string split = std::string(3990, '.') + " sk-abcdefghijklmnopqrstuvwx";
  // The key begins after 3991 characters, so a cut made first would leave "sk-abcdef" in the line.
  // Masked first, the message has 3994 characters and is not cut at all.
  const std::string cut = message_of(format_log_line(at, LogLevel::info, split));
  EXPECT_EQ(cut.find("sk-"), std::string::npos);
  EXPECT_EQ(cut, std::string(3990, '.') + " ***");
}

TEST(LogLineTest, LevelNamesOtherThanTheFourAreInfo) {
  struct Case {
    std::string name;
    LogLevel level;
  };
  // Matching is exact and case-sensitive, so "WARN" and "warning" fall back to info just as an
  // empty name does.
  const Case cases[] = {
      {"debug", LogLevel::debug}, {"info", LogLevel::info},    {"warn", LogLevel::warn},
      {"error", LogLevel::error}, {"fatal", LogLevel::info},   {"WARN", LogLevel::info},
      {"", LogLevel::info},       {"warning", LogLevel::info},
  };
  for (const auto& c : cases) EXPECT_EQ(log_level_from_name(c.name), c.level) << c.name;
}

}  // namespace
}  // namespace vorn
