/*
 * Runs pruning and the tail against real files in a temporary folder. The helpers write a file and
 * then set its modification time, in that order, because writing would reset the time. Pruning
 * cases differ in name and age; tail cases differ mainly in the byte budget, with file names
 * deciding which log counts as newest.
 */
#include "core/log_files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "testing/temp_dir.h"

namespace vorn {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

void write_file(const fs::path& path, const std::string& text) {
  // The parent folder is created first, so tests can write into "logs" without making it. The
  // stream is a temporary, closed at the end of its statement, so the text is on file before a
  // test dates or reads it.
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

void set_modified(const fs::path& path, system_clock::time_point when) {
  fs::last_write_time(path, file_clock::from_sys(when));
}

TEST(LogPruningTest, OnlyDayFilesOlderThanSevenDaysGo) {
  const testing::TempDir temp;
  const fs::path logs = temp.path() / "logs";
  // One time is used both to date the files and to prune them, so the ages are exact however long
  // the test takes. That lets the edge case sit just one minute inside the limit.
  const auto now = system_clock::now();
  struct Case {
    std::string name;
    system_clock::duration age;
    bool kept;
  };
  const Case cases[] = {
      {"vorn-2026-01-01.log", hours(24 * 8), false},
      {"vorn-anything.log", hours(24 * 8), false},
      {"vorn-2026-01-03.log", hours(24 * 6), true},
      {"vorn-edge.log", seconds(604'800) - minutes(1), true},
      {"other.log", hours(24 * 30), true},
      {"vorn-2026-01-01.txt", hours(24 * 30), true},
      {"xvorn-2026-01-01.log", hours(24 * 30), true},
      {"vorn-2026-01-01.log.old", hours(24 * 30), true},
  };
  for (const auto& c : cases) {
    write_file(logs / c.name, "x\n");
    set_modified(logs / c.name, now - c.age);
  }
  // Two entries that match by name and are old enough to go, but must stay: a folder, and a file
  // dated one day before 1970.
  fs::create_directories(logs / "vorn-folder.log");
  set_modified(logs / "vorn-folder.log", now - hours(24 * 30));
  write_file(logs / "vorn-ancient.log", "x\n");
  set_modified(logs / "vorn-ancient.log", system_clock::time_point{} - hours(24));

  prune_logs(logs, now);

  for (const auto& c : cases) EXPECT_EQ(fs::exists(logs / c.name), c.kept) << c.name;
  EXPECT_TRUE(fs::exists(logs / "vorn-ancient.log")) << "dated before 1970";
  EXPECT_TRUE(fs::exists(logs / "vorn-folder.log")) << "only files are pruned";
}

TEST(LogPruningTest, MissingFolderIsNoError) {
  const testing::TempDir temp;
  EXPECT_NO_THROW(prune_logs(temp.path() / "logs", system_clock::now()));
}

TEST(LogTailTest, TakesWholeNewestFilesThenAWholeLineTail) {
  const testing::TempDir temp;
  const fs::path logs = temp.path() / "logs";
  write_file(logs / "vorn-2026-03-01.log", "aaaa\nbbbb\n");
  write_file(logs / "vorn-2026-03-02.log", "cccc\ndddd\n");
  write_file(logs / "notes.log", "zzzz\n");
  write_file(logs / "vorn-2026-03-02.txt", "zzzz\n");

  struct Case {
    std::uint64_t max_bytes;
    std::string expected;
  };
  // Both day files hold 10 bytes. A budget of 17 takes the newer one whole and leaves 7 for the
  // older, whose tail would start inside "aaaa" and so moves on to "bbbb\n". The "zzzz" files must
  // not show up at any budget, as their names do not match.
  const Case cases[] = {
      {0, ""},
      {4, ""},  // "ddd\n" starts inside a line, and the line feed ends the file
      {5, "dddd\n"},
      {7, "dddd\n"},
      {10, "cccc\ndddd\n"},
      {15, "bbbb\ncccc\ndddd\n"},  // the older file's tail starts at a whole line
      {17, "bbbb\ncccc\ndddd\n"},
      {20, "aaaa\nbbbb\ncccc\ndddd\n"},
      {1'000'000, "aaaa\nbbbb\ncccc\ndddd\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(log_tail(logs, c.max_bytes), c.expected) << c.max_bytes;
}

TEST(LogTailTest, EdgesOfTheTail) {
  const testing::TempDir temp;
  const fs::path logs = temp.path() / "logs";
  EXPECT_EQ(log_tail(logs, 100), "") << "missing folder";

  write_file(logs / "vorn-a.log", "abcdef");
  // The tail would start at "def", in the middle of a line, and no later line begins in the file,
  // so nothing is returned.
  EXPECT_EQ(log_tail(logs, 3), "") << "no line feed in the tail";

  // "x\xC3\xA9\nyy\n": a budget of 5 starts inside the two-byte "é".
  write_file(logs / "vorn-a.log", "x\xC3\xA9\nyy\n");
  // The text is 7 bytes long. A budget of 5 lands on the second byte of "é" and steps to the line
  // feed, a budget of 4 lands on that line feed directly, and both go on to "yy\n". A budget of 7
  // takes the file whole.
  EXPECT_EQ(log_tail(logs, 5), "yy\n");
  EXPECT_EQ(log_tail(logs, 4), "yy\n");
  EXPECT_EQ(log_tail(logs, 7), "x\xC3\xA9\nyy\n");

  // A file that is not UTF-8 text is skipped; the older one is taken.
  write_file(logs / "vorn-b.log", "bad \xFF\n");
  EXPECT_EQ(log_tail(logs, 100), "x\xC3\xA9\nyy\n");

  // So is a folder that happens to carry a log file's name.
  fs::create_directories(logs / "vorn-c.log");
  EXPECT_EQ(log_tail(logs, 100), "x\xC3\xA9\nyy\n");
}

TEST(LogTailTest, NeverMoreThan256KiBAndOlderFilesUnreadOnceTheNewestFills) {
  const testing::TempDir temp;
  const fs::path logs = temp.path() / "logs";
  std::string old_day;
  for (int i = 0; i < 1000; ++i) old_day += "old line\n";
  std::string new_day;
  for (int i = 0; i < 20'000; ++i) new_day += "new line " + std::to_string(i) + "\n";
  write_file(logs / "vorn-2026-03-01.log", old_day);
  write_file(logs / "vorn-2026-03-02.log", new_day);
  // Without a newest file larger than the cap, it would be taken whole and the checks below would
  // not exercise the cut.
  ASSERT_GT(new_day.size(), kMaxLogTailBytes);

  const std::string tail = log_tail(logs, 1'000'000);
  EXPECT_LE(tail.size(), kMaxLogTailBytes);
  // Moving to the next line start drops less than one line, and the longest line here has 15
  // bytes, so 32 leaves room.
  EXPECT_GT(tail.size(), kMaxLogTailBytes - 32);
  // The few bytes dropped at the cut stay unused; they are not filled from the older file.
  EXPECT_EQ(tail.find("old line"), std::string::npos);
  EXPECT_TRUE(tail.starts_with("new line "));
  EXPECT_TRUE(new_day.ends_with(tail));
}

}  // namespace
}  // namespace vorn
