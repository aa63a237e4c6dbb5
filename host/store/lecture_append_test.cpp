/*
 * Checks lecture_append by the bytes it leaves in a lecture's file and by its error texts. Each
 * test builds its own TestVault with one lecture and appends to it by name. The table test pins
 * down how line ends are joined, the next two cover refusals, and the last reads back a file that
 * two threads wrote together.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "store/lecture_test_support.h"
#include "store/lecture_text.h"

namespace vorn {
namespace {
namespace fs = std::filesystem;
using testing::TestVault;

constexpr std::string_view kDir = "课程/2024-03-05 0930";

TEST(LectureAppend, PutsEachLineOnALineOfItsOwn) {
  struct Case {
    const char* name;
    std::optional<std::string> before;  // nullopt: no file yet
    std::string line;
    std::string after;
  };
  // One rule explains the table: CRs and LFs at the end of the new line are dropped, one LF is
  // added, and an LF goes in first when the file is not empty and does not end in one. "one\r"
  // ends in CR, so it still gets that LF.
  const Case cases[] = {
      {"creates a missing file", std::nullopt, "{\"a\":1}", "{\"a\":1}\n"},
      {"empty file", "", "x", "x\n"},
      {"after a complete line", "one\n", "two", "one\ntwo\n"},
      {"after a line without its feed", "one", "two", "one\ntwo\n"},
      {"after a CR without LF", "one\r", "two", "one\r\ntwo\n"},
      {"line ending CR LF", "", "two\r\n", "two\n"},
      {"line ending in many line ends", "", "two\n\r\n\r", "two\n"},
      {"inner line feeds kept", "", "a\nb\r\nc\n", "a\nb\r\nc\n"},
      {"empty line", "one\n", "", "one\n\n"},
      {"leading line ends kept", "", "\n\nx", "\n\nx\n"},
      {"trailing spaces kept", "", "x  \n", "x  \n"},
  };
  for (const Case& c : cases) {
    TestVault vault;
    vault.lecture(kDir);
    const std::string relative = std::string(kDir) + "/sentences.jsonl";
    if (c.before) vault.put(relative, *c.before);
    const auto result = lecture_append(vault.vault(), kDir, "sentences.jsonl", c.line);
    ASSERT_TRUE(result.has_value()) << c.name << ": " << result.error().text();
    EXPECT_EQ(vault.get(relative), c.after) << c.name;
  }
}

TEST(LectureAppend, RefusesOversizedLinesMovedLecturesAndOtherFiles) {
  TestVault vault;
  const fs::path lecture = vault.lecture(kDir);
  // The limit counts the line without its feed: 8388608 bytes pass and leave a file of 8388609.
  const std::string at_limit(8 * 1024 * 1024, 'x');
  ASSERT_TRUE(lecture_append(vault.vault(), kDir, "events.jsonl", at_limit));
  EXPECT_EQ(fs::file_size(lecture / "events.jsonl"), at_limit.size() + 1);

  const auto too_large = lecture_append(vault.vault(), kDir, "events.jsonl", at_limit + "x");
  ASSERT_FALSE(too_large.has_value());
  EXPECT_EQ(too_large.error().text(), "lecture.too_large");

  const auto other = lecture_append(vault.vault(), kDir, "recording.log", "x");
  ASSERT_FALSE(other.has_value());
  EXPECT_EQ(other.error().text(), "lecture.bad_file");

  // The old path is now free, so an append that created missing folders would succeed here; the
  // last check proves that none was made.
  fs::rename(lecture, vault.root() / "课程" / "elsewhere");
  const auto moved = lecture_append(vault.vault(), kDir, "events.jsonl", "late");
  ASSERT_FALSE(moved.has_value());
  EXPECT_EQ(moved.error().text(), "lecture.moved");
  EXPECT_FALSE(fs::exists(lecture));
}

TEST(LectureAppend, RefusesALinkPlantedUnderAFileName) {
  TestVault vault;
  const fs::path lecture = vault.lecture(kDir);
  vault.put("target.txt", "keep");
  fs::create_symlink(vault.root() / "target.txt", lecture / "qa.jsonl");
  const auto result = lecture_append(vault.vault(), kDir, "qa.jsonl", "x");
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().text(), "lecture.bad_path");
  EXPECT_EQ(vault.get("target.txt"), "keep");
}

// Each call writes its line in one piece, so lines from two writers at the
// same time never mix, however long they are.
TEST(LectureAppend, ConcurrentCallsKeepEveryLineWhole) {
  TestVault vault;
  vault.lecture(kDir);
  constexpr int kLinesPerWriter = 300;
  auto writer = [&](char fill) {
    for (int i = 0; i < kLinesPerWriter; ++i) {
      // Lengths run from 1000 to 1000 + 299 * 37 = 12063 bytes, so a torn or joined line will most
      // likely fail the length check below.
      const std::string line(1000 + static_cast<std::size_t>(i) * 37, fill);
      ASSERT_TRUE(lecture_append(vault.vault(), kDir, "sentences.jsonl", line));
    }
  };
  {
    // The jthreads join at the closing brace, so the file is read only after both writers are
    // done.
    std::jthread a(writer, 'a');
    std::jthread b(writer, 'b');
  }
  const std::string text = vault.get(std::string(kDir) + "/sentences.jsonl").value_or("");
  std::map<char, int> counts;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    ASSERT_NE(end, std::string::npos) << "the file ends inside a line";
    const std::string_view line(text.data() + start, end - start);
    // Must come before front(), which is undefined on an empty view.
    ASSERT_FALSE(line.empty());
    ASSERT_EQ(line.find_first_not_of(line.front()), std::string_view::npos) << "mixed line";
    ASSERT_EQ((line.size() - 1000) % 37, 0U) << "a line of a length nobody wrote";
    ++counts[line.front()];
    start = end + 1;
  }
  // Catches lost lines, and also a writer that stopped early, since a failed ASSERT only leaves
  // the lambda.
  EXPECT_EQ(counts['a'], kLinesPerWriter);
  EXPECT_EQ(counts['b'], kLinesPerWriter);
}

}  // namespace
}  // namespace vorn
