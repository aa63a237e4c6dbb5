/*
 * Finds the log files in a folder, deletes the old ones and joins the end of the rest into one
 * text. Pruning and the tail share one listing, so both see regular files with a matching name and
 * nothing else. Pruning judges age by modification time, while the tail orders files by name.
 * File-system errors are not reported: what cannot be listed, dated or read is passed over.
 */
#include "core/log_files.h"

#include <algorithm>
#include <optional>
#include <ranges>
#include <system_error>
#include <vector>

#include "core/utf8.h"
#include "core/whole_file.h"

namespace vorn {

namespace {

namespace fs = std::filesystem;

// A missing folder sets ec at once and yields an empty list. The type check has its own error
// code, so one entry that cannot be examined does not end the listing.
std::vector<fs::path> log_files(const fs::path& dir) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code type_ec;
    if (it->is_regular_file(type_ec) && is_log_file_name(it->path().filename().string())) {
      files.push_back(it->path());
    }
  }
  return files;
}

// A file that cannot be read, is no regular file or is not UTF-8 text is
// left out.
std::optional<std::string> read_text(const fs::path& path) {
  auto text = read_file_if_readable(path);
  if (!text || !is_valid_utf8(*text)) return std::nullopt;
  return text;
}

// The last `budget` bytes of `text`, moved forward to a character boundary
// and then to the start of a whole line.
std::string_view tail_piece(std::string_view text, std::size_t budget) {
  // Needs budget < text.size(), or the subtraction wraps. With "cccc\ndddd\n" and a budget of 7,
  // start is 3, inside "cccc", so it moves past the line feed to 5 and "dddd\n" remains.
  std::size_t start = text.size() - budget;
  while (start < text.size() && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) ++start;
  if (start > 0 && text[start - 1] != '\n') {
    const std::size_t newline = text.find('\n', start);
    if (newline == std::string_view::npos) return {};
    start = newline + 1;
  }
  return text.substr(start);
}

}  // namespace

fs::path logs_dir(const fs::path& data_dir) { return data_dir / "logs"; }

bool is_log_file_name(std::string_view name) {
  return name.starts_with("vorn-") && name.ends_with(".log");
}

void prune_logs(const fs::path& logs_dir, std::chrono::system_clock::time_point now) {
  const auto epoch = std::chrono::system_clock::time_point{};
  for (const fs::path& file : log_files(logs_dir)) {
    std::error_code ec;
    const auto written = fs::last_write_time(file, ec);
    if (ec) continue;
    const auto modified = std::chrono::file_clock::to_sys(written);
    // A file exactly seven days old stays, and so does one dated in the future, whose age is
    // negative.
    if (modified < epoch || now - modified <= kLogRetention) continue;
    fs::remove(file, ec);
  }
}

std::string log_tail(const fs::path& logs_dir, std::uint64_t max_bytes) {
  std::vector<fs::path> files = log_files(logs_dir);
  // Names with a zero-padded year, month and day sort by date, so the last one is the newest.
  std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
    return a.filename().string() < b.filename().string();
  });
  std::size_t budget = std::min(max_bytes, kMaxLogTailBytes);
  std::vector<std::string> pieces;  // newest first
  for (auto it = files.rbegin(); it != files.rend() && budget > 0; ++it) {
    auto text = read_text(*it);
    if (!text) continue;
    if (text->size() <= budget) {
      // A file that fits exactly leaves a budget of 0, which ends the loop before an older file is
      // read.
      budget -= text->size();
      pieces.push_back(std::move(*text));
      continue;
    }
    // The piece is copied into its own string, since the view points into text, which is gone
    // after this pass. Stopping here keeps older lines from following a file that was cut.
    pieces.emplace_back(tail_piece(*text, budget));
    break;
  }
  std::string out;
  for (const std::string& piece : std::views::reverse(pieces)) out += piece;
  return out;
}

}  // namespace vorn
