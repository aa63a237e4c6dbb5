/*
 * Checks the step from a record to a summary, and from a summary to JSON, on plain values, then
 * runs lecture_list on real directory trees. Each listing test builds its own temporary directory,
 * writes the records it needs, and compares the `dir` values or the number of lectures that come
 * back. Together the tests fix which directories count as lectures, how they are ordered, and
 * which failures reach the caller.
 */
#include "store/lecture_list.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "store/lecture_test_support.h"

namespace vorn {
namespace {
namespace fs = std::filesystem;
using testing::TestVault;

// Keeps the list order, so one comparison checks both which lectures were found and how they were
// sorted.
std::vector<std::string> dirs_of(const std::vector<LectureSummary>& lectures) {
  std::vector<std::string> dirs;
  for (const auto& lecture : lectures) dirs.push_back(lecture.dir);
  return dirs;
}

// The record is raw text, not a JSON value, so that a test can also store broken JSON or invalid
// UTF-8.
void put_record(const TestVault& vault, const std::string& dir, std::string_view record) {
  vault.put(dir + "/lecture.json", record);
}

// A field of the wrong type or range falls back on its own and leaves the others alone: a start of
// -1 becomes 0, an end of 2.5 becomes nothing. The expected summaries are positional: dir, title,
// folder, start, end, then media, its duration and its video flag.
TEST(LectureSummary, ReadsOnlyTheFieldsItUnderstands) {
  struct Case {
    const char* name;
    const char* record;
    LectureSummary expected;
  };
  const std::optional<std::string> none;
  const Case cases[] = {
      {"full",
       R"({"title":"Week 1","startedAt":5,"endedAt":9,"extra":[1]})",
       {"d", "Week 1", none, 5, 9}},
      {"no start: 0", R"({"title":null})", {"d", none, none, 0, std::nullopt}},
      {"negative and float times",
       R"({"startedAt":-1,"endedAt":2.5})",
       {"d", none, none, 0, std::nullopt}},
      {"title not a string", R"({"title":7,"startedAt":"5"})", {"d", none, none, 0, std::nullopt}},
      {"media, video false",
       R"({"media":{"durationMs":61000,"video":false}})",
       {"d", none, none, 0, std::nullopt, true, 61000, false}},
      {"media, video true, bad duration",
       R"({"media":{"durationMs":-3,"video":true}})",
       {"d", none, none, 0, std::nullopt, true, std::nullopt, true}},
      {"media not an object",
       R"({"media":true,"durationMs":5,"video":true})",
       {"d", none, none, 0, std::nullopt}},
      {"not an object at all", R"([1,2])", {"d", none, none, 0, std::nullopt}},
  };
  for (const Case& c : cases) {
    // This parse throws on malformed text, so a typo in a case fails the test instead of passing
    // as an empty record.
    const auto record = nlohmann::json::parse(c.record);
    EXPECT_EQ(summarise_record(record, "d", std::nullopt), c.expected) << c.name;
  }
}

// In their documented order, which the text shows.
TEST(LectureSummary, SendsOptionalKeysOnlyWhenTheyHoldSomething) {
  // The first five keys are sent even when empty, as null or 0, while the three media keys
  // disappear without media. Comparing the dumped text also fixes the key order, which comparing
  // JSON objects would not.
  LectureSummary plain{"a/b", std::nullopt, std::nullopt, 0, std::nullopt};
  EXPECT_EQ(summary_json(plain).dump(),
            R"({"dir":"a/b","title":null,"folder":null,"startedAt":0,"endedAt":null})");
  LectureSummary media{"a/b", "t", "a", 1, 2, true, 3, true};
  EXPECT_EQ(summary_json(media).dump(),
            R"({"dir":"a/b","title":"t","folder":"a","startedAt":1,"endedAt":2,"media":true,)"
            R"("mediaDurationMs":3,"mediaVideo":true})");
}

// Discovery order would be r1, u1, the two Algebra lectures, then p1. The start times 300, 200,
// 100, 0 and 400 force a different order, so the test fails if the sort is missing.
TEST(LectureList, ListsEveryRootNewestFirst) {
  TestVault vault;
  put_record(vault, ".vorn/recordings/r1", R"({"startedAt":300,"title":"rec"})");
  put_record(vault, "未分类/u1", R"({"startedAt":200})");
  put_record(vault, "Physics/p1", R"({"startedAt":400,"folder":"stale"})");
  put_record(vault, "Algebra/a1", R"({"startedAt":100})");
  put_record(vault, "Algebra/none", R"({"title":"no start"})");
  const auto listed = lecture_list(vault.vault());
  ASSERT_TRUE(listed.has_value()) << listed.error().text();
  EXPECT_EQ(dirs_of(*listed),
            (std::vector<std::string>{"Physics/p1", ".vorn/recordings/r1", "未分类/u1",
                                      "Algebra/a1", "Algebra/none"}));
  ASSERT_EQ(listed->size(), 5U);
  EXPECT_EQ((*listed)[0].folder, "Physics") << "the folder is where it lies, not what it says";
  EXPECT_EQ((*listed)[1].folder, std::nullopt);
  EXPECT_EQ((*listed)[1].title, "rec");
  EXPECT_EQ((*listed)[2].folder, std::nullopt) << "the default folder counts as unfiled";
  EXPECT_EQ((*listed)[4].started_at, 0U);
}

// The records are created in exactly the reverse of the expected order and all start at 7. What
// remains to decide is the order of the roots, with user folders sorted by name.
TEST(LectureList, KeepsDiscoveryOrderForEqualStartTimes) {
  TestVault vault;
  put_record(vault, "b-folder/x", R"({"startedAt":7})");
  put_record(vault, "a-folder/x", R"({"startedAt":7})");
  put_record(vault, "未分类/x", R"({"startedAt":7})");
  put_record(vault, ".vorn/recordings/x", R"({"startedAt":7})");
  const auto listed = lecture_list(vault.vault());
  ASSERT_TRUE(listed.has_value()) << listed.error().text();
  EXPECT_EQ(dirs_of(*listed), (std::vector<std::string>{".vorn/recordings/x", "未分类/x",
                                                        "a-folder/x", "b-folder/x"}));
}

// Every entry but "good" must drop out without failing the call. Most of the rejected records
// carry a later start time, so one that slipped through would come first in the list.
TEST(LectureList, SkipsWhatIsNotALecture) {
  TestVault vault;
  put_record(vault, "Folder/good", R"({"startedAt":1})");
  put_record(vault, "Folder/broken", R"({"startedAt":)");
  put_record(vault, "Folder/.hidden", R"({"startedAt":2})");
  // The escape ends at "n", which is no hexadecimal digit, so the name holds a single control
  // character.
  put_record(vault, "Folder/bad\x01name", R"({"startedAt":2})");
  put_record(vault, "最近/x", R"({"startedAt":3})");
  put_record(vault, ".other/x", R"({"startedAt":3})");
  // Below .vorn only the recordings directory is a root.
  put_record(vault, ".vorn/trash/x", R"({"startedAt":3})");
  // The search goes one level below a root: "nested" is looked at and has no record, and "deeper"
  // is never reached.
  put_record(vault, "Folder/nested/deeper", R"({"startedAt":3})");
  put_record(vault, "Folder/huge", std::string(8 * 1024 * 1024 + 1, ' '));
  // A lone 0xE9 byte is a letter in Latin-1 but not valid UTF-8, so the record is dropped although
  // its JSON syntax is fine.
  put_record(vault, "Folder/latin1", "{\"title\":\"\xe9\"}");
  vault.lecture("Folder/empty");
  vault.put("Folder/file.txt", "x");
  vault.put("loose.json", "{}");
  testing::TempDir outside;
  std::ofstream(outside.path() / "lecture.json") << R"({"startedAt":9})";
  // The link has an acceptable name and leads to a readable record, so only its target outside the
  // vault can rule it out.
  fs::create_directory_symlink(outside.path(), vault.root() / "Folder" / "link");
  const auto listed = lecture_list(vault.vault());
  ASSERT_TRUE(listed.has_value()) << listed.error().text();
  EXPECT_EQ(dirs_of(*listed), std::vector<std::string>{"Folder/good"});
}

// "Away" is a whole root that leads outside and is dropped with its lecture. "alias" stays inside
// and is listed under the link's own path, next to the directory it points to. Both read the same
// record and tie at 2, so the earlier root comes first.
TEST(LectureList, FollowsLinksOnlyWhenTheyStayInTheVault) {
  testing::TempDir temp;
  const fs::path root = temp.path() / "vault";
  fs::create_directories(root / "未分类");
  fs::create_directories(temp.path() / "away" / "x");
  std::ofstream(temp.path() / "away" / "x" / "lecture.json") << R"({"startedAt":1})";
  fs::create_directories(root / "Real" / "y");
  std::ofstream(root / "Real" / "y" / "lecture.json") << R"({"startedAt":2})";
  fs::create_directory_symlink(temp.path() / "away", root / "Away");
  fs::create_directory_symlink(root / "Real" / "y", root / "未分类" / "alias");
  const auto listed = lecture_list(root.string());
  ASSERT_TRUE(listed.has_value()) << listed.error().text();
  EXPECT_EQ(dirs_of(*listed), (std::vector<std::string>{"未分类/alias", "Real/y"}));
}

TEST(LectureList, ReadsAtMostTenThousandEntriesPerRoot) {
  TestVault vault;
  const fs::path folder = vault.root() / "Many";
  fs::create_directories(folder);
  for (int i = 0; i < 10'001; ++i) {
    std::ofstream(folder / ("f" + std::to_string(i))) << "";
  }
  // The one lecture of the root is among 10,002 entries, so the directory
  // order decides whether it is read; the count says which.
  put_record(vault, "Many/lecture", R"({"startedAt":1})");
  // Counted from 0 in the same iteration order that the listing will meet, as nothing changes the
  // folder in between.
  std::size_t position = 0;
  std::size_t index = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().filename() == "lecture") position = index;
    ++index;
  }
  const auto listed = lecture_list(vault.vault());
  ASSERT_TRUE(listed.has_value()) << listed.error().text();
  // Positions 0 to 9,999 are within the limit: at 9,999 the lecture is still listed, at 10,000 it
  // is not.
  EXPECT_EQ(listed->size(), position < 10'000 ? 1U : 0U) << "position " << position;
}

TEST(LectureList, FailsOnlyForAnUnusableVault) {
  testing::TempDir temp;
  const auto empty = lecture_list(temp.path().string());
  ASSERT_TRUE(empty.has_value()) << "a vault without any roots lists nothing";
  EXPECT_TRUE(empty->empty());
  // One path that is not absolute, one empty, and one absolute path with nothing there; all give
  // the same error.
  for (const std::string& vault :
       {std::string("relative"), std::string(), (temp.path() / "missing").string()}) {
    const auto result = lecture_list(vault);
    ASSERT_FALSE(result.has_value()) << vault;
    EXPECT_EQ(result.error().text(), "lecture.bad_vault") << vault;
  }
  // A path that exists is still refused when it is a file and not a directory.
  std::ofstream(temp.path() / "file") << "x";
  const auto file = lecture_list((temp.path() / "file").string());
  ASSERT_FALSE(file.has_value());
  EXPECT_EQ(file.error().text(), "lecture.bad_vault");
}

}  // namespace
}  // namespace vorn
