/*
 * Exercises lecture_read and lecture_write against real files in a temporary vault. TestVault
 * plants and inspects files directly, so the results are checked independently of the code under
 * test. Failures are compared by their full error text through error_of, which makes those texts
 * part of what the tests pin down.
 */
#include "store/lecture_text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "store/lecture_test_support.h"

namespace vorn {
namespace {
namespace fs = std::filesystem;
using testing::TestVault;

// Relative to the vault root, the form both TestVault and the tested functions take.
constexpr std::string_view kDir = ".vorn/recordings/2024-03-05 0930";
// 8388608 bytes, written out here so that a change to the store's own limit makes these tests
// fail.
constexpr std::size_t kLimit = 8 * 1024 * 1024;

// Generic so that it serves both the read result, which carries an optional text, and the write
// result, which carries nothing.
std::string error_of(const auto& result) {
  return result.has_value() ? std::string("(success)") : result.error().text();
}

TEST(LectureRead, AnswersTheTextOrNullForAMissingFile) {
  TestVault vault;
  vault.lecture(kDir);
  const auto missing = lecture_read(vault.vault(), kDir, "notes.md");
  ASSERT_TRUE(missing.has_value()) << missing.error().text();
  // There are two layers: the outer result says the read succeeded, the inner optional says there
  // was no file.
  EXPECT_FALSE(missing->has_value());

  vault.put(std::string(kDir) + "/notes.md", "# 笔记\r\ntrailing  \n");
  const auto present = lecture_read(vault.vault(), kDir, "notes.md");
  ASSERT_TRUE(present.has_value()) << present.error().text();
  EXPECT_EQ(present->value_or(""), "# 笔记\r\ntrailing  \n") << "bytes come back untouched";
}

// The limit is inclusive: 8388608 bytes are returned whole, and one byte more is refused.
TEST(LectureRead, AcceptsExactlyTheSizeLimit) {
  TestVault vault;
  vault.lecture(kDir);
  vault.put(std::string(kDir) + "/transcript.md", std::string(kLimit, 'a'));
  const auto at_limit = lecture_read(vault.vault(), kDir, "transcript.md");
  ASSERT_TRUE(at_limit.has_value()) << at_limit.error().text();
  EXPECT_EQ(at_limit->value_or("").size(), kLimit);

  vault.put(std::string(kDir) + "/transcript.md", std::string(kLimit + 1, 'a'));
  EXPECT_EQ(error_of(lecture_read(vault.vault(), kDir, "transcript.md")), "lecture.too_large");
}

// The first three names are valid lecture files whose content or kind is wrong: a byte that cannot
// occur in UTF-8, a directory, and a link to a file outside the lecture. The last two are refused
// by name alone, before the directory is opened.
TEST(LectureRead, RefusesWhatIsNotALectureTextFile) {
  TestVault vault;
  const fs::path lecture = vault.lecture(kDir);
  vault.put(std::string(kDir) + "/qa.md", "ok\xff");
  fs::create_directory(lecture / "notes.md");
  vault.put("outside.md", "secret");
  fs::create_symlink(vault.root() / "outside.md", lecture / "transcript.md");
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"qa.md", "lecture.write_failed: invalid data"},
      {"notes.md", "lecture.write_failed: is a directory"},
      {"transcript.md", "lecture.bad_path"},
      {"audio.wav", "lecture.bad_file"},
      {"../lecture.json", "lecture.bad_file"},
  };
  for (const auto& [file, expected] : cases) {
    EXPECT_EQ(error_of(lecture_read(vault.vault(), kDir, file)), expected) << file;
  }
}

// Each row pairs a starting state with an expectation. The two rows with an empty `expect` show
// that a missing file and an empty file are different: the first conflicts, the second is
// overwritten.
TEST(LectureWrite, WritesOnlyWhenTheExpectedContentIsStillThere) {
  struct Case {
    const char* name;
    std::optional<std::string> current;  // nullopt: the file is missing
    std::optional<std::string> expect;
    std::string outcome;  // the error, or "(success)"
  };
  const Case cases[] = {
      {"unconditional over a file", "old", std::nullopt, "(success)"},
      {"unconditional, file missing", std::nullopt, std::nullopt, "(success)"},
      {"expect matches", "old text", "old text", "(success)"},
      {"expect differs by one character", "old text", "old test", "lecture.conflict"},
      {"expect differs in line ends", "a\nb", "a\r\nb", "lecture.conflict"},
      {"expect with the file missing", std::nullopt, "", "lecture.conflict"},
      {"expect empty, file empty", "", "", "(success)"},
  };
  for (const Case& c : cases) {
    // A fresh vault for every row, so a file written by one case cannot satisfy the next.
    TestVault vault;
    vault.lecture(kDir);
    const std::string relative = std::string(kDir) + "/notes.md";
    if (c.current) vault.put(relative, *c.current);
    const auto result = lecture_write(vault.vault(), kDir, "notes.md", "new", c.expect);
    EXPECT_EQ(error_of(result), c.outcome) << c.name;
    const auto after = vault.get(relative);
    // After a refusal the file must be as it was, which includes still missing when `current` is
    // nullopt.
    EXPECT_EQ(after, c.outcome == "(success)" ? std::optional<std::string>("new") : c.current)
        << c.name;
    // Holds for refused writes as well as successful ones.
    EXPECT_EQ(testing::temporary_files_in(vault.root() / kDir), 0) << c.name;
  }
}

// Walks one lecture through successive states of disappearance, so the order of the steps matters:
// each block starts from what the previous one left on disk.
TEST(LectureWrite, RefusesOversizedContentAndVanishedLectures) {
  TestVault vault;
  const fs::path lecture = vault.lecture(kDir);
  EXPECT_TRUE(lecture_write(vault.vault(), kDir, "notes.md", std::string(kLimit, 'x'), {}));
  EXPECT_EQ(error_of(lecture_write(vault.vault(), kDir, "notes.md", std::string(kLimit + 1, 'x'),
                                   std::nullopt)),
            "lecture.too_large");
  // The refused write must leave the earlier file of exactly the limit in place, neither truncated
  // nor replaced.
  EXPECT_EQ(fs::file_size(lecture / "notes.md"), kLimit);

  // Only the lecture directory goes; its parent stays, which is what separates "lecture.moved"
  // from the "lecture.bad_path" expected below once the parent is gone too.
  fs::remove_all(lecture);
  EXPECT_EQ(error_of(lecture_write(vault.vault(), kDir, "notes.md", "x", std::nullopt)),
            "lecture.moved");
  EXPECT_FALSE(fs::exists(lecture)) << "a write must not bring a moved lecture back";

  fs::remove_all(vault.root() / ".vorn");
  EXPECT_EQ(error_of(lecture_write(vault.vault(), kDir, "notes.md", "x", std::nullopt)),
            "lecture.bad_path");
  // put recreates the removed parent directories, then leaves a regular file under the lecture's
  // name. That counts as moved, just like a missing directory.
  vault.put(kDir, "a file where the lecture was");
  EXPECT_EQ(error_of(lecture_write(vault.vault(), kDir, "notes.md", "x", std::nullopt)),
            "lecture.moved");
}

TEST(LectureWrite, ReplacesTheFileRatherThanWritingIntoIt) {
  TestVault vault;
  const fs::path lecture = vault.lecture(kDir);
  vault.put(std::string(kDir) + "/notes.md", "old");
  // A second name for the old file keeps seeing the old bytes: the new
  // content went to a new file that was renamed over the name.
  fs::create_hard_link(lecture / "notes.md", vault.root() / "old-notes");
  ASSERT_TRUE(lecture_write(vault.vault(), kDir, "notes.md", "new", std::nullopt));
  // Both names shared one file before the write, so writing in place would have made this read
  // "new".
  EXPECT_EQ(vault.get("old-notes"), "old");
  EXPECT_EQ(vault.get(std::string(kDir) + "/notes.md"), "new");
}

}  // namespace
}  // namespace vorn
