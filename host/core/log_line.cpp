/*
 * Turns a time, a level and a message into one finished log line, and a time into the name of that
 * day's file. Both take their date from the same UTC breakdown, so a line's stamp and its file
 * agree when given the same time. The message is made valid UTF-8, redacted, cut and flattened, in
 * that order.
 */
#include "core/log_line.h"

#include <array>
#include <cstdint>
#include <cstdio>

#include "core/log_redaction.h"
#include "core/utf8.h"

namespace vorn {

namespace {

// Names are padded to five characters so that messages start in the same column. The final return
// covers a value outside the enumerators.
std::string_view padded_level(LogLevel level) {
  switch (level) {
    case LogLevel::debug:
      return "DEBUG";
    case LogLevel::info:
      return "INFO ";
    case LogLevel::warn:
      return "WARN ";
    case LogLevel::error:
      return "ERROR";
  }
  return "INFO ";
}

// The field types match the printf conversions used below (%d, %u, %lld); change them together.
struct UtcFields {
  int year;
  unsigned month, day;
  long long hours, minutes, seconds;
};

UtcFields utc_fields(std::chrono::system_clock::time_point at) {
  using namespace std::chrono;
  // Rounding down, not toward zero, keeps times before 1970 right: one second before the epoch is
  // 23:59:59 on 1969-12-31.
  const auto day = floor<days>(at);
  const year_month_day date(day);
  const hh_mm_ss time(floor<seconds>(at - day));
  return {static_cast<int>(date.year()),
          static_cast<unsigned>(date.month()),
          static_cast<unsigned>(date.day()),
          time.hours().count(),
          time.minutes().count(),
          time.seconds().count()};
}

bool is_continuation(char c) { return (static_cast<std::uint8_t>(c) & 0xC0) == 0x80; }

}  // namespace

LogLevel log_level_from_name(std::string_view name) {
  if (name == "debug") return LogLevel::debug;
  if (name == "warn") return LogLevel::warn;
  if (name == "error") return LogLevel::error;
  return LogLevel::info;
}

std::string_view first_chars(std::string_view text, std::size_t max_chars) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (is_continuation(text[i])) continue;
    // The cut falls on the first byte of the character after the last one kept. For "aéb" and a
    // limit of 2 that is byte 3, giving "aé" whole. The result is a view into the caller's text.
    if (chars == max_chars) return text.substr(0, i);
    ++chars;
  }
  return text;
}

std::string format_log_line(std::chrono::system_clock::time_point at, LogLevel level,
                            std::string_view message) {
  const UtcFields t = utc_fields(at);
  std::array<char, 32> stamp{};
  std::snprintf(stamp.data(), stamp.size(), "%04d-%02u-%02uT%02lld:%02lld:%02lldZ ", t.year,
                t.month, t.day, t.hours, t.minutes, t.seconds);
  // Redacting after the cut could leave the front part of a secret that no longer looks like one.
  const std::string redacted = redact(utf8_lossy(message));
  const std::string_view cut = first_chars(redacted, kMaxLogMessageChars);
  std::string line(stamp.data());
  line += padded_level(level);
  line += ' ';
  line.reserve(line.size() + cut.size() + 1);
  // Each line break becomes one space, so the closing line feed is the only one and readers can
  // split the file by lines.
  for (const char c : cut) line += (c == '\r' || c == '\n') ? ' ' : c;
  line += '\n';
  return line;
}

std::string log_file_name(std::chrono::system_clock::time_point at) {
  const UtcFields t = utc_fields(at);
  std::array<char, 32> name{};
  // The name must keep satisfying is_log_file_name, and its zero padding is what makes name order
  // equal date order for log_tail.
  std::snprintf(name.data(), name.size(), "vorn-%04d-%02u-%02u.log", t.year, t.month, t.day);
  return name.data();
}

}  // namespace vorn
