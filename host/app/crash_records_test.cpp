/*
 * Runs the crash record store on real files, in a temporary folder for each test that needs one.
 * Most files are placed directly with write_file, so broken, foreign and oddly named ones can
 * stand beside valid records. The results are then judged by what listing returns and by what is
 * left on disk. The name check is tested by itself, because listing, pruning and deleting depend
 * on it.
 */
#include "app/crash_records.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "testing/temp_dir.h"

namespace vorn {
namespace {

namespace fs = std::filesystem;

// Makes missing parent folders first, since an ofstream does not. The unnamed stream closes at the
// end of the statement, so the text is there for the next reader.
void write_file(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

std::vector<std::string> names_of(const std::vector<CrashRecord>& records) {
  std::vector<std::string> names;
  for (const auto& record : records) names.push_back(record.name);
  return names;
}

TEST(CrashRecordNameTest, OnlyPanicAndExitJsonNamesOfSafeCharacters) {
  struct Case {
    std::string name;
    bool valid;
  };
  // Many refused names have a correct start, a correct end or both, so each part of the check is
  // needed. Letter case counts as well: "Panic-" is not "panic-".
  const Case cases[] = {
      {"panic-1772439300000.json", true},
      {"exit-1772439300000.json", true},
      {"panic-.json", true},
      {"exit-a.b-C.json", true},
      {"panic-" + std::string(29, '1') + ".json", true},   // 40 bytes
      {"panic-" + std::string(30, '1') + ".json", false},  // 41 bytes
      {"run.json", false},
      {"crash-1.json", false},
      {"Panic-1.json", false},
      {"panic-1.txt", false},
      {"panic-1.json.tmp-77", false},
      {"panic_1.json", false},
      {"panic-1 .json", false},
      {"panic-\xC3\xA9.json", false},
      {"../panic-1.json", false},
      {"panic-1/../../x.json", false},
      {"panic-1.json/..", false},
      {"/tmp/panic-1.json", false},
      {"panic-1\\..\\x.json", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_crash_record_name(c.name), c.valid) << c.name;
}

TEST(CrashRecordListTest, ValidParsableRecordsInNameOrder) {
  const testing::TempDir temp;
  const fs::path crash = temp.path() / "crash";
  EXPECT_TRUE(list_crash_records(crash).empty()) << "missing folder";

  write_file(crash / "panic-20.json", R"({"kind":"crash","at":20})");
  write_file(crash / "exit-30.json", R"({"kind":"exit"})");
  write_file(crash / "panic-100.json", R"({"kind":"crash","at":100})");
  write_file(crash / "panic-5.json", "not json");
  write_file(crash / "run.json", R"({"started_at":1})");
  write_file(crash / "notes.json", "{}");
  // This folder passes the name check, so it is left out of the list because it cannot be read as
  // a file.
  fs::create_directories(crash / "exit-dir.json");

  const auto records = list_crash_records(crash);
  EXPECT_EQ(names_of(records),
            (std::vector<std::string>{"exit-30.json", "panic-100.json", "panic-20.json"}));
  // Index 2 is panic-20.json: names compare as text, and "2" sorts after the "1" of
  // panic-100.json.
  EXPECT_EQ(records[2].record.at("at"), 20);
  EXPECT_TRUE(fs::exists(crash / "panic-5.json")) << "an unparsable record stays on disk";
}

TEST(CrashRecordWriteTest, KeepsTheLastThirtyByName) {
  const testing::TempDir temp;
  const fs::path crash = temp.path() / "crash";
  // Ten exit records here and twenty panic records below make thirty, exactly the limit. The
  // single write that follows brings 31 and forces one removal.
  for (int i = 10; i < 20; ++i) {
    write_file(crash / ("exit-" + std::to_string(i) + ".json"), "{}");
  }
  for (int i = 10; i < 30; ++i) {
    write_file(crash / ("panic-" + std::to_string(i) + ".json"), "{}");
  }
  // By name this would sort before the other panic files, but it does not parse and so takes none
  // of the thirty places.
  write_file(crash / "panic-0.json", "broken");
  write_file(crash / "other.txt", "x");

  write_crash_record(crash, "panic", 30, R"({"kind":"crash","at":30})");

  const auto records = list_crash_records(crash);
  ASSERT_EQ(records.size(), kMaxCrashRecords);
  // exit-10.json is the lowest of the 31 names, so it is the one that goes.
  EXPECT_FALSE(fs::exists(crash / "exit-10.json"));
  EXPECT_EQ(records.front().name, "exit-11.json");
  EXPECT_EQ(records.back().name, "panic-30.json");
  EXPECT_EQ(records.back().record.at("at"), 30);
  EXPECT_TRUE(fs::exists(crash / "panic-0.json")) << "not counted, not deleted";
  EXPECT_TRUE(fs::exists(crash / "other.txt"));
}

TEST(CrashRecordWriteTest, CreatesTheFolder) {
  const testing::TempDir temp;
  // Both data and crash are missing at this point, so the write has to make two levels.
  const fs::path crash = temp.path() / "data" / "crash";
  write_crash_record(crash, "exit", 7, R"({"kind":"exit"})");
  std::ifstream in(crash / "exit-7.json");
  std::string text;
  std::getline(in, text);
  EXPECT_EQ(text, R"({"kind":"exit"})");
}

TEST(CrashRecordDeleteTest, DeletesOnlyValidNamesInsideTheFolder) {
  const testing::TempDir temp;
  const fs::path crash = temp.path() / "crash";
  write_file(crash / "panic-1.json", "{}");
  write_file(crash / "exit-2.json", "{}");
  write_file(crash / "run.json", "{}");
  write_file(temp.path() / "panic-3.json", "{}");
  write_file(temp.path() / "x.json", "{}");

  // Each of these fails the name check, although some lead to a file that exists:
  // "../panic-3.json" is the file beside the crash folder, and an absolute path would replace the
  // folder when joined to it.
  delete_crash_records(crash, {"../panic-3.json", "panic-1/../../x.json", "..", "run.json",
                               (temp.path() / "panic-3.json").string(), "panic-1.json/..",
                               "panic-1.txt", "exit-2.json.bak"});
  EXPECT_TRUE(fs::exists(crash / "panic-1.json"));
  EXPECT_TRUE(fs::exists(crash / "exit-2.json"));
  EXPECT_TRUE(fs::exists(crash / "run.json"));
  EXPECT_TRUE(fs::exists(temp.path() / "panic-3.json"));
  EXPECT_TRUE(fs::exists(temp.path() / "x.json"));

  // A missing name and a repeated one are passed over without an error. When panic-1.json comes up
  // again the file is already gone, so there is nothing to read and nothing to remove.
  delete_crash_records(crash, {"panic-1.json", "exit-404.json", "panic-1.json"});
  EXPECT_FALSE(fs::exists(crash / "panic-1.json"));
  EXPECT_TRUE(fs::exists(crash / "exit-2.json"));
}

// What listing never showed is never deleted: an unparsable record and a
// folder under a record's name stay on disk.
TEST(CrashRecordDeleteTest, DeletesOnlyRecordsThatListingShows) {
  const testing::TempDir temp;
  const fs::path crash = temp.path() / "crash";
  write_file(crash / "panic-1.json", "{}");
  write_file(crash / "panic-2.json", "{not json");
  // Here exit-3.json is a folder, created by write_file as the parent of "inside".
  write_file(crash / "exit-3.json" / "inside", "x");
  // The three names all pass the name check, so it is the attempt to read each one as a record
  // that decides what is deleted.
  delete_crash_records(crash, {"panic-1.json", "panic-2.json", "exit-3.json"});
  EXPECT_FALSE(fs::exists(crash / "panic-1.json"));
  EXPECT_TRUE(fs::exists(crash / "panic-2.json"));
  EXPECT_TRUE(fs::exists(crash / "exit-3.json" / "inside"));
}

}  // namespace
}  // namespace vorn
