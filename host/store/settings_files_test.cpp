/*
 * Runs loading, saving and backing up of the settings file against real temporary directories,
 * comparing both the returned text and what is left on disk. Small helpers write, read and list
 * files without going through the code under test, so a mistake there cannot hide itself. Most
 * tests build a new directory per case, while the backup tests reuse one on purpose, because the
 * name chosen depends on the copies already present. Error texts are compared in full, except
 * where a failure is checked by its code alone.
 */
#include "store/settings_files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <set>
#include <string>

#include "testing/temp_dir.h"

namespace vorn {
namespace {
namespace fs = std::filesystem;

// The stream is a temporary that closes at the end of the statement, so the bytes are in the file
// before the next call reads it. The parent directory must already exist.
void put(const fs::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A file that cannot be opened yields an empty string, so a missing file and an empty one look
// alike here.
std::string contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A set, because directory iteration has no fixed order. Subdirectories and links are listed too.
std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
  return names;
}

// A JSON object of exactly `bytes` bytes.
std::string object_of_size(std::size_t bytes) {
  // The frame is 10 bytes, so a request for 25 gets 15 letters of padding. `bytes` must be at
  // least 10, since the subtraction is unsigned and would wrap.
  const std::string frame = R"({"pad":""})";
  return R"({"pad":")" + std::string(bytes - frame.size(), 'x') + "\"}";
}

TEST(SettingsLoad, AnswersTheStoredTextOrNull) {
  testing::TempDir temp;
  const fs::path dir = temp.path() / "data";

  // The data directory itself does not exist yet; that too counts as no settings, not as a read
  // failure.
  const auto before = settings_load(dir);
  ASSERT_TRUE(before.has_value()) << before.error().text();
  EXPECT_EQ(*before, std::nullopt);

  fs::create_directory(dir);
  // Uneven spacing, a trailing newline and a non-ASCII character would show any reformatting or
  // re-encoding on the way through.
  const std::string text = "{ \"schema\": 3,\n  \"theme\": \"暗\" }\n";
  put(dir / "settings.json", text);
  const auto loaded = settings_load(dir);
  ASSERT_TRUE(loaded.has_value()) << loaded.error().text();
  EXPECT_EQ(*loaded, text);
}

TEST(SettingsLoad, ReportsUnreadableAndNonUtf8Files) {
  // Each case prepares the settings path in its own way; an empty error text means that loading
  // must succeed with nullopt. In the first, C3 opens a two-byte sequence but 28 cannot continue
  // it. In the second, the leading byte order mark is valid UTF-8, and the refusal comes from ED
  // A0 80, an encoded surrogate.
  const std::pair<std::function<void(const fs::path&)>, std::string> cases[] = {
      {[](const fs::path& file) { put(file, "{\"a\":\"\xc3\x28\"}"); }, "settings.not_utf8"},
      {[](const fs::path& file) { put(file, "\xef\xbb\xbf{}\xed\xa0\x80"); }, "settings.not_utf8"},
      {[](const fs::path& file) { fs::create_directory(file); },
       "settings.read_failed: is a directory"},
      {[](const fs::path& file) { fs::create_symlink(file.parent_path() / "nowhere", file); },
       ""},  // a dangling link reads as no settings
  };
  for (const auto& [make, error] : cases) {
    testing::TempDir temp;
    make(temp.path() / "settings.json");
    const auto result = settings_load(temp.path());
    if (error.empty()) {
      ASSERT_TRUE(result.has_value()) << result.error().text();
      EXPECT_EQ(*result, std::nullopt);
    } else {
      ASSERT_FALSE(result.has_value()) << error;
      EXPECT_EQ(result.error().text(), error);
    }
  }
}

TEST(SettingsSave, StoresOnlyObjectsWithinTheLimitVerbatim) {
  // An empty second text means the save must succeed. The object one byte over the limit is
  // well-formed JSON, so its size alone gets it refused.
  const std::pair<std::string, std::string> cases[] = {
      {"{}", ""},
      {"  {\n  \"b\": 1,   \"a\": [true]\n}\n", ""},
      {object_of_size(kMaxSettingsBytes), ""},
      {object_of_size(kMaxSettingsBytes + 1), "settings.too_large"},
      {"[]", "settings.invalid_json"},
      {"[{}]", "settings.invalid_json"},
      {"", "settings.invalid_json"},
      {"null", "settings.invalid_json"},
      {"{\"a\":1", "settings.invalid_json"},
      {"{} trailing", "settings.invalid_json"},
  };
  for (const auto& [json, error] : cases) {
    // Cut to 40 characters so that a failure in the megabyte cases does not flood the output.
    SCOPED_TRACE(json.substr(0, 40));
    testing::TempDir temp;
    // Neither directory exists beforehand, so a successful save also has to create them both.
    const fs::path dir = temp.path() / "nested" / "data";
    const auto result = settings_save(dir, json);
    if (error.empty()) {
      ASSERT_TRUE(result.has_value()) << result.error().text();
      EXPECT_EQ(contents(dir / "settings.json"), json);
      // No temporary file is left beside it.
      EXPECT_EQ(names_in(dir), std::set<std::string>{"settings.json"});
    } else {
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error().text(), error);
      // A refused text must leave no file behind, not even an empty or partial one.
      EXPECT_FALSE(fs::exists(dir / "settings.json"));
    }
  }
}

TEST(SettingsSave, ReplacesTheOldTextAndReportsWriteFailures) {
  testing::TempDir temp;
  ASSERT_TRUE(settings_save(temp.path(), R"({"v":1})").has_value());
  ASSERT_TRUE(settings_save(temp.path(), R"({"v":2})").has_value());
  EXPECT_EQ(contents(temp.path() / "settings.json"), R"({"v":2})");

  // Uses a regular file where the data directory should be, so the target path cannot be created.
  put(temp.path() / "file", "x");
  const auto under_file = settings_save(temp.path() / "file", "{}");
  ASSERT_FALSE(under_file.has_value());
  EXPECT_EQ(under_file.error().text(), "settings.write_failed: not a directory");

  testing::TempDir blocked;
  // A folder holding an entry cannot be replaced by a file, which makes the final step of the save
  // fail.
  fs::create_directories(blocked.path() / "settings.json" / "inside");
  const auto onto_folder = settings_save(blocked.path(), "{}");
  ASSERT_FALSE(onto_folder.has_value());
  // Only the code is compared here; the system's reason after it is left open.
  EXPECT_TRUE(onto_folder.error().text().starts_with("settings.write_failed: "))
      << onto_folder.error().text();
}

TEST(SettingsBackupCorrupt, CopiesTheBytesUnderAFreeName) {
  testing::TempDir temp;
  // The explicit length carries the text past its embedded NUL; 15 also takes in the literal's
  // closing NUL. The FF byte makes the content invalid UTF-8, which settings_load would refuse but
  // a backup must copy.
  const std::string corrupt("{\"a\":\xff\0 broken", 15);
  put(temp.path() / "settings.json", corrupt);

  const std::string expected[] = {
      "settings.json.corrupt-20240305T0930",
      "settings.json.corrupt-20240305T0930-2",
      "settings.json.corrupt-20240305T0930-3",
  };
  // The same stamp is used three times. The first copy gets the bare name and later ones count
  // from 2, so no name ends in "-1".
  for (const std::string& name : expected) {
    const auto result = settings_backup_corrupt(temp.path(), "20240305T0930");
    ASSERT_TRUE(result.has_value()) << result.error().text();
    EXPECT_EQ(*result, name);
    EXPECT_EQ(contents(temp.path() / name), corrupt);
  }
  EXPECT_EQ(contents(temp.path() / "settings.json"), corrupt);
}

TEST(SettingsBackupCorrupt, RefusesBadStamps) {
  testing::TempDir temp;
  put(temp.path() / "settings.json", "x");
  // Stamps become part of a file name, so only ASCII letters, digits and hyphens pass, at 1 to 32
  // characters. That keeps out separators and dots, and with them any path leading out of the
  // folder.
  const std::pair<std::string, bool> cases[] = {
      {"a", true},
      {"2024-03-05-0930", true},
      {std::string(32, 'Z'), true},
      {std::string(33, 'Z'), false},
      {"", false},
      {"a_b", false},
      {"a.b", false},
      {"a b", false},
      {"../x", false},
      {"a/b", false},
      {"ä", false},
      {std::string("a\0b", 3), false},
  };
  for (const auto& [stamp, accepted] : cases) {
    const auto result = settings_backup_corrupt(temp.path(), stamp);
    EXPECT_EQ(result.has_value(), accepted) << stamp;
    // Checks both flags so that error() is not called on a success if the expectation above has
    // already failed.
    if (!accepted && !result) {
      EXPECT_EQ(result.error().text(), "settings.backup_failed: bad_stamp") << stamp;
    }
  }
  // The total also proves that the refused stamps created no files.
  EXPECT_EQ(names_in(temp.path()).size(), 4U);  // settings.json and three copies
}

TEST(SettingsBackupCorrupt, ReportsAMissingFileAndExhaustedNames) {
  testing::TempDir temp;
  // Reading a missing file gives nullopt rather than an error; the backup turns that into a
  // failure, since there is nothing to copy.
  const auto missing = settings_backup_corrupt(temp.path(), "s");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().text(), "settings.backup_failed: entity not found");

  put(temp.path() / "settings.json", "x");
  put(temp.path() / "settings.json.corrupt-s", "old");
  // With the bare name this takes 98 of the 99 candidates, leaving only "-99" free.
  for (int n = 2; n <= 98; ++n)
    put(temp.path() / ("settings.json.corrupt-s-" + std::to_string(n)), "old");
  const auto last = settings_backup_corrupt(temp.path(), "s");
  ASSERT_TRUE(last.has_value()) << last.error().text();
  EXPECT_EQ(*last, "settings.json.corrupt-s-99");

  // The call before took the last name, so the search now runs out and reports that instead of
  // reusing one.
  const auto exhausted = settings_backup_corrupt(temp.path(), "s");
  ASSERT_FALSE(exhausted.has_value());
  EXPECT_EQ(exhausted.error().text(), "settings.backup_failed: AlreadyExists");
  EXPECT_EQ(contents(temp.path() / "settings.json.corrupt-s"), "old");
}

TEST(SettingsBackupCorrupt, ReportsUnwritableFolders) {
  testing::TempDir temp;
  fs::create_directory(temp.path() / "settings.json");
  // The read fails before a copy is attempted, so the error carries the reason from reading.
  const auto unreadable = settings_backup_corrupt(temp.path(), "s");
  ASSERT_FALSE(unreadable.has_value());
  EXPECT_EQ(unreadable.error().text(), "settings.backup_failed: is a directory");

  // A name taken by a dangling link is not overwritten through the link.
  testing::TempDir linked;
  put(linked.path() / "settings.json", "x");
  // The link's target does not exist, yet the name is taken. Exclusive creation reports it as
  // existing, and the search moves on to "-2".
  fs::create_symlink(linked.path() / "elsewhere", linked.path() / "settings.json.corrupt-s");
  const auto result = settings_backup_corrupt(linked.path(), "s");
  ASSERT_TRUE(result.has_value()) << result.error().text();
  EXPECT_EQ(*result, "settings.json.corrupt-s-2");
  EXPECT_FALSE(fs::exists(linked.path() / "elsewhere"));
}

}  // namespace
}  // namespace vorn
