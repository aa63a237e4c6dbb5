/*
 * Runs lecture_open on temporary directories and checks both the returned `dir` and what was
 * created on disk. The tests follow a name through its stages: judged by itself, joined to a
 * usable vault, then counted up until a free candidate is found. Failures are told apart by their
 * error text, and several tests also check that a refused call created nothing.
 */
#include "store/lecture_open.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "store/lecture_test_support.h"

namespace vorn {
namespace {
namespace fs = std::filesystem;
using testing::TempDir;

// The first call creates the bare name; the second finds it taken and moves on to n = 2.
TEST(LectureOpen, CountsUpWhenTheNameIsTaken) {
  TempDir temp;
  const std::string vault = temp.path().string();
  const auto first = lecture_open(vault, "2024-03-05 0930");
  const auto second = lecture_open(vault, "2024-03-05 0930");
  ASSERT_TRUE(first.has_value()) << first.error().text();
  ASSERT_TRUE(second.has_value()) << second.error().text();
  EXPECT_EQ(*first, ".vorn/recordings/2024-03-05 0930");
  EXPECT_EQ(*second, ".vorn/recordings/2024-03-05 0930 2");
  EXPECT_TRUE(fs::is_directory(temp.path() / *first));
  EXPECT_TRUE(fs::is_directory(temp.path() / *second));

  // A file under a candidate's name takes that name too.
  std::ofstream(temp.path() / ".vorn/recordings/2024-03-05 0930 3") << "x";
  // Candidates 1 to 3 now exist, two as directories and one as a file, so the fourth is used. On
  // failure value_or yields an empty string, which shows up as a plain mismatch.
  EXPECT_EQ(lecture_open(vault, "2024-03-05 0930").value_or(""),
            ".vorn/recordings/2024-03-05 0930 4");
}

// "x" and "x 2" to "x 99" make 99 taken names. The ": exists" detail sets running out of names
// apart from a directory that could not be created.
TEST(LectureOpen, GivesUpAfterNinetyNineNames) {
  TempDir temp;
  const fs::path recordings = temp.path() / ".vorn" / "recordings";
  fs::create_directories(recordings / "x");
  for (int n = 2; n <= 99; ++n) fs::create_directory(recordings / ("x " + std::to_string(n)));
  const auto result = lecture_open(temp.path().string(), "x");
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().text(), "lecture.create_failed: exists");
  EXPECT_FALSE(fs::exists(recordings / "x 100"));
}

TEST(LectureOpen, RefusesBadNamesAndVaults) {
  TempDir temp;
  const std::string vault = temp.path().string();
  const std::string missing = (temp.path() / "missing").string();
  struct Case {
    std::string vault;
    std::string name;
    std::string error;
  };
  // The name of 121 bytes is one over the limit, and "CON" is a reserved device name on Windows.
  // The missing vault is an absolute path, so it passes the first check and fails only when
  // opened.
  const Case cases[] = {
      {vault, ".hidden", "lecture.bad_path"},   {vault, "a/b", "lecture.bad_path"},
      {vault, "", "lecture.bad_path"},          {vault, std::string(121, 'a'), "lecture.bad_path"},
      {vault, "CON", "lecture.bad_path"},       {"relative", "x", "lecture.bad_vault"},
      {"", "x", "lecture.bad_vault"},           {missing, "x", "lecture.bad_vault"},
      {"relative", ".bad", "lecture.bad_path"},  // the name is judged first
  };
  for (const Case& c : cases) {
    const auto result = lecture_open(c.vault, c.name);
    ASSERT_FALSE(result.has_value()) << c.vault << " / " << c.name;
    EXPECT_EQ(result.error().text(), c.error) << c.vault << " / " << c.name;
  }
  EXPECT_FALSE(fs::exists(temp.path() / ".vorn")) << "nothing is created for a refused name";
}

// The limit counts bytes, not characters: 40 characters of 3 bytes in UTF-8 make exactly 120. The
// second call finds the name taken, and adding " 2" would make 122, so it fails on the length
// instead of counting on.
TEST(LectureOpen, AcceptsAFullLengthNameButNotItsCounter) {
  TempDir temp;
  std::string cjk;
  for (int i = 0; i < 40; ++i) cjk += "课";  // 120 bytes
  ASSERT_EQ(cjk.size(), 120U);
  EXPECT_EQ(lecture_open(temp.path().string(), cjk).value_or(""), ".vorn/recordings/" + cjk);
  const auto again = lecture_open(temp.path().string(), cjk);
  ASSERT_FALSE(again.has_value()) << "\"" << cjk << " 2\" would break the length rule";
  EXPECT_EQ(again.error().text(), "lecture.bad_path");
}

// The link sits where the recordings directory belongs. Following it would create the lecture
// outside the vault, so the target must stay empty.
TEST(LectureOpen, RefusesARecordingsFolderLinkedOutOfTheVault) {
  TempDir temp;
  fs::create_directories(temp.path() / "vault" / ".vorn");
  fs::create_directories(temp.path() / "elsewhere");
  fs::create_directory_symlink(temp.path() / "elsewhere",
                               temp.path() / "vault" / ".vorn" / "recordings");
  const auto result = lecture_open((temp.path() / "vault").string(), "x");
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().text(), "lecture.bad_path");
  EXPECT_TRUE(fs::is_empty(temp.path() / "elsewhere"));
}

TEST(LectureOpen, ReportsADirectoryThatCannotBeCreated) {
  TempDir temp;
  const fs::path recordings = temp.path() / ".vorn" / "recordings";
  fs::create_directories(recordings);
  // Without write permission mkdirat fails with something other than "already exists", so the loop
  // stops at the first name and the error has no ": exists" detail.
  fs::permissions(recordings, fs::perms::owner_read | fs::perms::owner_exec);
  // A privileged user can write here regardless; if the probe succeeds, the test cannot provoke
  // the failure and is skipped.
  const bool enforced = !std::ofstream(recordings / "probe");
  const auto result = lecture_open(temp.path().string(), "x");
  // Restored before the skip and the assertions, either of which may leave the test early, so that
  // the temporary directory can still be removed.
  fs::permissions(recordings, fs::perms::owner_all);
  if (!enforced) GTEST_SKIP() << "running with privileges that ignore folder permissions";
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().text(), "lecture.create_failed");
}

}  // namespace
}  // namespace vorn
