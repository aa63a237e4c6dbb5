/*
 * Runs lecture_move on temporary vaults and checks three things: the returned `dir`, what lies on
 * disk afterwards, and the exact text of lecture.json. Successful moves must change the record's
 * folder and nothing else in it. Refused moves must leave the lecture where it was, which holds
 * because the target and the record are checked before the rename.
 */
#include "store/lecture_move.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "store/lecture_test_support.h"

namespace vorn {
namespace {
namespace fs = std::filesystem;
using testing::TestVault;

// Laid out just as the record is written back: two-space indents, unescaped non-ASCII text, and
// keys out of alphabetical order. A rewrite that sorted keys or escaped characters would therefore
// fail the exact comparison.
constexpr std::string_view kRecord = R"({
  "version": 1,
  "id": "abc",
  "startedAt": 1700000000000,
  "title": "Week 1",
  "folder": null,
  "context": {
    "topic": "线性代数",
    "terms": []
  },
  "zExtra": {}
})";

TEST(LectureMove, FilesALectureAndRecordsTheFolder) {
  TestVault vault;
  vault.put(".vorn/recordings/L/lecture.json", kRecord);
  vault.put(".vorn/recordings/L/notes.md", "notes");
  fs::create_directories(vault.root() / "Algebra");
  const auto moved = lecture_move(vault.vault(), ".vorn/recordings/L", "Algebra");
  ASSERT_TRUE(moved.has_value()) << moved.error().text();
  EXPECT_EQ(*moved, "Algebra/L");
  EXPECT_FALSE(fs::exists(vault.root() / ".vorn/recordings/L"));
  EXPECT_EQ(vault.get("Algebra/L/notes.md"), "notes");
  // Only `folder` changes; order, unknown keys and the two-space layout stay.
  std::string expected(kRecord);
  // 14 is the length of `"folder": null`, so the key and its value are replaced together.
  expected.replace(expected.find("\"folder\": null"), 14, "\"folder\": \"Algebra\"");
  EXPECT_EQ(vault.get("Algebra/L/lecture.json"), expected);

  // Moving back sets the folder to null again, so the record must match the original byte for
  // byte.
  const auto back = lecture_move(vault.vault(), "Algebra/L", std::nullopt);
  ASSERT_TRUE(back.has_value()) << back.error().text();
  EXPECT_EQ(*back, ".vorn/recordings/L");
  EXPECT_EQ(vault.get(".vorn/recordings/L/lecture.json"), std::string(kRecord));
}

// The lecture's parent is compared with the target before the record is read. An unreadable record
// therefore goes unnoticed here, whereas a real move would answer "lecture.bad_file".
TEST(LectureMove, LeavesALectureAlreadyInPlaceUntouched) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"Algebra/L", "Algebra"},
      {"未分类/L", "未分类"},
      {".vorn/recordings/L", std::nullopt},
  };
  for (const auto& [dir, folder] : cases) {
    TestVault vault;
    vault.put(dir + "/lecture.json", "not even JSON");
    const auto result = lecture_move(vault.vault(), dir, folder);
    ASSERT_TRUE(result.has_value()) << dir << ": " << result.error().text();
    EXPECT_EQ(*result, dir);
    EXPECT_EQ(vault.get(dir + "/lecture.json"), "not even JSON");
  }
}

// The bare name is taken by a directory and "L 2" by a file, so the counter runs 1, 2, 3. The
// moved record was an empty object and gains the folder key.
TEST(LectureMove, CountsUpPastTakenNames) {
  TestVault vault;
  vault.put("Algebra/L/lecture.json", R"({"title":"already here"})");
  vault.put("Algebra/L 2", "a file takes a name too");
  vault.put("未分类/L/lecture.json", "{}");
  const auto moved = lecture_move(vault.vault(), "未分类/L", "Algebra");
  ASSERT_TRUE(moved.has_value()) << moved.error().text();
  EXPECT_EQ(*moved, "Algebra/L 3");
  EXPECT_EQ(vault.get("Algebra/L/lecture.json"), R"({"title":"already here"})");
  EXPECT_EQ(vault.get("Algebra/L 3/lecture.json"), "{\n  \"folder\": \"Algebra\"\n}");
}

// An unusable folder, or a lecture or record that is not there, gives "lecture.bad_path"; a record
// that exists but is no JSON object gives "lecture.bad_file".
TEST(LectureMove, RefusesBadTargetsAndRecords) {
  struct Case {
    const char* name;
    std::string dir;
    std::optional<std::string> folder;
    std::string record;  // empty: none
    std::string error;
  };
  const Case cases[] = {
      {"folder missing", "未分类/L", "Nowhere", "{}", "lecture.bad_path"},
      {"the recent view", "未分类/L", "最近", "{}", "lecture.bad_path"},
      {"hidden folder", "未分类/L", ".vorn", "{}", "lecture.bad_path"},
      {"folder is a file", "未分类/L", "file.txt", "{}", "lecture.bad_path"},
      {"no record", "未分类/L", "Algebra", "", "lecture.bad_path"},
      {"record not JSON", "未分类/L", "Algebra", "{", "lecture.bad_file"},
      {"record an array", "未分类/L", "Algebra", "[]", "lecture.bad_file"},
      {"lecture missing", "未分类/Gone", "Algebra", "", "lecture.bad_path"},
      {"bad dir", "L", "Algebra", "", "lecture.bad_path"},
  };
  for (const Case& c : cases) {
    TestVault vault;
    vault.lecture("未分类/L");
    vault.lecture("Algebra");
    vault.put("file.txt", "x");
    if (!c.record.empty()) vault.put("未分类/L/lecture.json", c.record);
    const auto result = lecture_move(vault.vault(), c.dir, c.folder);
    ASSERT_FALSE(result.has_value()) << c.name;
    EXPECT_EQ(result.error().text(), c.error) << c.name;
    // Holds in the "Gone" and "L" cases too, since the fixture creates this directory for each
    // case.
    EXPECT_TRUE(fs::is_directory(vault.root() / "未分类/L")) << c.name;
  }
}

// The bare "L" stands for n = 1, so with "L 2" to "L 999" all 999 candidates are taken. No rename
// succeeds, and the lecture keeps its place.
TEST(LectureMove, GivesUpAfterNineHundredNinetyNineNames) {
  TestVault vault;
  vault.put("未分类/L/lecture.json", "{}");
  fs::create_directories(vault.root() / "Algebra" / "L");
  for (int n = 2; n <= 999; ++n) {
    fs::create_directory(vault.root() / "Algebra" / ("L " + std::to_string(n)));
  }
  const auto result = lecture_move(vault.vault(), "未分类/L", "Algebra");
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().text(), "lecture.create_failed");
  EXPECT_TRUE(fs::exists(vault.root() / "未分类/L/lecture.json"));
}

}  // namespace
}  // namespace vorn
