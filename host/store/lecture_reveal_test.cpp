/*
 * Checks which path lecture_reveal_target picks and which error it gives. lecture_reveal itself is
 * called only with input that must be refused, so the tests open no file manager window.
 */
#include "store/lecture_reveal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "store/lecture_test_support.h"

namespace vorn {
namespace {
namespace fs = std::filesystem;
using testing::TestVault;

constexpr std::string_view kDir = "Algebra/L";

TEST(LectureReveal, SelectsARealDocumentAndOtherwiseShowsTheLecture) {
  TestVault vault;
  const fs::path lecture = vault.lecture(kDir);
  vault.put("Algebra/L/notes.md", "x");
  vault.put("Algebra/other.md", "x");
  // A directory and a link take the names of two allowed documents. The link leads to a real file
  // inside the vault, so it is turned down for being a link, not for where it points.
  fs::create_directory(lecture / "qa.md");
  fs::create_symlink(vault.root() / "Algebra" / "other.md", lecture / "transcript.md");
  struct Case {
    std::optional<std::string_view> file;
    fs::path path;
    bool select;
  };
  const Case cases[] = {
      {std::nullopt, lecture, false},
      {"notes.md", lecture / "notes.md", true},
      {"qa.md", lecture, false},          // a directory under the name
      {"transcript.md", lecture, false},  // a link under the name
  };
  for (const Case& c : cases) {
    const auto target = lecture_reveal_target(vault.vault(), kDir, c.file);
    ASSERT_TRUE(target.has_value()) << c.file.value_or("(none)") << ": " << target.error().text();
    // A selected document comes back as a canonical path, so this equality also needs the test
    // vault's own path to be free of links.
    EXPECT_EQ(target->path, c.path) << c.file.value_or("(none)");
    EXPECT_EQ(target->select_item, c.select) << c.file.value_or("(none)");
  }
  // The name that was selected above now has no file, and the answer falls back to the lecture
  // without an error.
  fs::remove(lecture / "notes.md");
  const auto missing = lecture_reveal_target(vault.vault(), kDir, "notes.md");
  ASSERT_TRUE(missing.has_value());
  EXPECT_EQ(missing->path, lecture);
  EXPECT_FALSE(missing->select_item);
}

TEST(LectureReveal, RefusesOtherFilesAndMissingLectures) {
  TestVault vault;
  vault.lecture(kDir);
  vault.lecture("Algebra/empty");
  struct Case {
    std::string_view dir;
    std::optional<std::string_view> file;
    std::string error;
  };
  // The first three fail on the file name although the lecture exists. In the others the directory
  // is refused, and that is checked first: a missing lecture gives bad_path even with an allowed
  // document name.
  const Case cases[] = {
      {kDir, "lecture.json", "lecture.bad_file"},
      {kDir, "qa.generated.md", "lecture.bad_file"},
      {kDir, "", "lecture.bad_file"},
      {"Algebra/missing", std::nullopt, "lecture.bad_path"},
      {"Algebra/missing", "notes.md", "lecture.bad_path"},
      {"Missing/L", std::nullopt, "lecture.bad_path"},
      {"../L", std::nullopt, "lecture.bad_path"},
  };
  for (const Case& c : cases) {
    const auto target = lecture_reveal_target(vault.vault(), c.dir, c.file);
    ASSERT_FALSE(target.has_value()) << c.dir << " " << c.file.value_or("(none)");
    EXPECT_EQ(target.error().text(), c.error) << c.dir << " " << c.file.value_or("(none)");
    // The same refusals come from the command before any file manager starts.
    const auto reveal = lecture_reveal(vault.vault(), c.dir, c.file);
    ASSERT_FALSE(reveal.has_value());
    EXPECT_EQ(reveal.error().text(), c.error);
  }
}

}  // namespace
}  // namespace vorn
