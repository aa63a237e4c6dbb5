/*
 * Runs glossary_load and glossary_save against real files below a temporary directory and checks
 * both the returned error text and what is left on disk. Each test starts from a fresh vault built
 * by the fixture and adds the links, folders or oversized files it needs. Refusals are often
 * checked through both calls, because a save first reads the old glossary for its backup and so
 * can fail on the same obstacles as a load.
 */
#include "store/glossary_files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "store/vault_layout.h"
#include "testing/temp_dir.h"

namespace vorn {
namespace {
namespace fs = std::filesystem;

constexpr std::size_t kLimit = vault_layout::kMaxTextFileBytes;

template <typename T>
std::string error_text(const Result<T>& result) {
  // Success gets a text that no error code uses, so a call that wrongly succeeds shows up as a
  // readable mismatch.
  return result ? "(no error)" : result.error().text();
}

void put(const fs::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A prepared vault with one folder and one unfiled lecture.
class GlossaryTest : public ::testing::Test {
 protected:
  GlossaryTest() : vault_(temp_.path() / "vault") {
    fs::create_directories(vault_ / ".vorn" / "recordings" / "2024-03-05 0930");
    fs::create_directories(vault_ / "未分类");
    fs::create_directories(vault_ / "物理" / "2024-03-06 1000");
  }

  std::string vault() const { return vault_.string(); }

  // Must stay declared before vault_, whose initialiser calls temp_.path(); members are built in
  // declaration order.
  testing::TempDir temp_;
  fs::path vault_;
};

TEST_F(GlossaryTest, EachScopeKeepsItsOwnFileAndOnePreviousVersion) {
  // Pairs each scope with the folder its files should land in: a plain folder name maps to itself,
  // while the "lecture:" prefix is dropped and the rest is taken as a path below the vault.
  const std::pair<std::string, fs::path> scopes[] = {
      {"物理", "物理/.vorn"},
      {"未分类", "未分类/.vorn"},
      {"新课", "新课/.vorn"},  // a folder not created yet
      {"lecture:.vorn/recordings/2024-03-05 0930", ".vorn/recordings/2024-03-05 0930/.vorn"},
      {"lecture:物理/2024-03-06 1000", "物理/2024-03-06 1000/.vorn"},
  };
  for (const auto& [scope, hidden] : scopes) {
    SCOPED_TRACE(scope);
    const fs::path file = vault_ / hidden / "glossary.json";
    const fs::path backup = vault_ / hidden / "glossary.json.bak";

    const auto empty = glossary_load(vault(), scope);
    ASSERT_TRUE(empty.has_value()) << empty.error().text();
    EXPECT_EQ(*empty, std::nullopt);
    EXPECT_TRUE(fs::is_directory(vault_ / hidden));  // the scope's .vorn is made on load

    ASSERT_TRUE(glossary_save(vault(), scope, "first " + scope).has_value());
    // The first save finds no glossary to keep, so no backup appears.
    EXPECT_FALSE(fs::exists(backup));
    ASSERT_TRUE(glossary_save(vault(), scope, "second " + scope).has_value());
    ASSERT_TRUE(glossary_save(vault(), scope, "third " + scope).has_value());
    EXPECT_EQ(contents(file), "third " + scope);
    // Only one version back survives: the third save replaced the "first" backup with "second".
    EXPECT_EQ(contents(backup), "second " + scope);

    const auto loaded = glossary_load(vault(), scope);
    ASSERT_TRUE(loaded.has_value()) << loaded.error().text();
    EXPECT_EQ(*loaded, "third " + scope);
  }
}

TEST_F(GlossaryTest, RefusesScopesOutsideTheRules) {
  // The last entry has a valid lecture shape and fails later, when its parent folder cannot be
  // opened; only the final part of a lecture path may be missing.
  const std::pair<std::string, std::string> cases[] = {
      {"最近", "lecture.bad_path"},
      {"", "lecture.bad_path"},
      {".vorn", "lecture.bad_path"},
      {"..", "lecture.bad_path"},
      {"a/b", "lecture.bad_path"},
      {"con", "lecture.bad_path"},
      {"lecture:", "lecture.bad_path"},
      {"lecture:物理", "lecture.bad_path"},
      {"lecture:.vorn/trash/x", "lecture.bad_path"},
      {"lecture:../vault/物理/x", "lecture.bad_path"},
      {"lecture:缺失/2024-03-06 1000", "lecture.bad_path"},  // its folder does not exist
  };
  for (const auto& [scope, error] : cases) {
    EXPECT_EQ(error_text(glossary_load(vault(), scope)), error) << scope;
    EXPECT_EQ(error_text(glossary_save(vault(), scope, "x")), error) << scope;
  }
  const std::string vaults[] = {"", "relative/vault", (temp_.path() / "missing").string()};
  for (const std::string& bad : vaults) {
    EXPECT_EQ(error_text(glossary_load(bad, "物理")), "lecture.bad_vault") << bad;
    EXPECT_EQ(error_text(glossary_save(bad, "物理", "x")), "lecture.bad_vault") << bad;
  }
}

TEST_F(GlossaryTest, RefusesLinksOutOfTheScope) {
  const fs::path outside = temp_.path() / "outside";
  fs::create_directories(outside);
  put(outside / "secret.txt", "keep");

  // A link at glossary.json.
  fs::create_directories(vault_ / "物理" / ".vorn");
  fs::create_symlink(outside / "secret.txt", vault_ / "物理" / ".vorn" / "glossary.json");
  EXPECT_EQ(error_text(glossary_load(vault(), "物理")), "lecture.bad_path");
  // The save never reaches its write, because reading the old version for the backup refuses the
  // link first.
  EXPECT_EQ(error_text(glossary_save(vault(), "物理", "x")), "lecture.bad_path");

  // A folder's .vorn that leads out of the vault.
  fs::create_directories(vault_ / "化学");
  fs::create_directory_symlink(outside, vault_ / "化学" / ".vorn");
  EXPECT_EQ(error_text(glossary_load(vault(), "化学")), "lecture.bad_path");
  EXPECT_EQ(error_text(glossary_save(vault(), "化学", "x")), "lecture.bad_path");

  // A folder that is itself a link out of the vault.
  fs::create_directory_symlink(outside, vault_ / "生物");
  EXPECT_EQ(error_text(glossary_save(vault(), "生物", "x")), "lecture.bad_path");

  EXPECT_EQ(contents(outside / "secret.txt"), "keep");
  // Following the linked .vorn of 化学 would have put the new file here.
  EXPECT_FALSE(fs::exists(outside / "glossary.json"));
}

TEST_F(GlossaryTest, EnforcesTheSizeLimit) {
  // The limit is inclusive: exactly kLimit bytes pass, and one byte more is refused before the
  // existing file is touched.
  const std::string at_limit(kLimit, 'g');
  ASSERT_TRUE(glossary_save(vault(), "物理", at_limit).has_value());
  const auto loaded = glossary_load(vault(), "物理");
  ASSERT_TRUE(loaded.has_value()) << loaded.error().text();
  EXPECT_EQ(loaded->value_or("").size(), kLimit);

  EXPECT_EQ(error_text(glossary_save(vault(), "物理", at_limit + "g")), "lecture.too_large");
  EXPECT_EQ(fs::file_size(vault_ / "物理" / ".vorn" / "glossary.json"), kLimit);

  // A file grown past the limit by someone else cannot be loaded, yet is
  // still kept as the previous version when the page saves.
  put(vault_ / "物理" / ".vorn" / "glossary.json", at_limit + "g");
  EXPECT_EQ(error_text(glossary_load(vault(), "物理")), "lecture.too_large");
  // The backup step reads without a size limit, so all kLimit + 1 bytes are copied before "small"
  // replaces them.
  ASSERT_TRUE(glossary_save(vault(), "物理", "small").has_value());
  EXPECT_EQ(fs::file_size(vault_ / "物理" / ".vorn" / "glossary.json.bak"), kLimit + 1);
}

TEST_F(GlossaryTest, AFailedBackupStopsTheSave) {
  ASSERT_TRUE(glossary_save(vault(), "物理", "kept").has_value());
  // A non-empty folder where the backup goes cannot be replaced.
  fs::create_directories(vault_ / "物理" / ".vorn" / "glossary.json.bak" / "inside");
  const auto result = glossary_save(vault(), "物理", "new");
  ASSERT_FALSE(result.has_value());
  // Only the code is compared, as the kind after the colon depends on how the system reports the
  // failed replacement.
  EXPECT_TRUE(result.error().text().starts_with("lecture.write_failed: ")) << result.error().text();
  EXPECT_EQ(contents(vault_ / "物理" / ".vorn" / "glossary.json"), "kept");
}

TEST_F(GlossaryTest, ReportsUnreadableFiles) {
  // A directory under the glossary's name makes the read fail, so the save stops at its backup
  // step with the same text as the load.
  fs::create_directories(vault_ / "物理" / ".vorn" / "glossary.json");
  EXPECT_EQ(error_text(glossary_load(vault(), "物理")), "lecture.write_failed: is a directory");
  EXPECT_EQ(error_text(glossary_save(vault(), "物理", "x")),
            "lecture.write_failed: is a directory");

  fs::create_directories(vault_ / "化学" / ".vorn");
  // The bytes C0 AF are never valid UTF-8, so the file can be read but the load's check of the
  // text turns it down.
  put(vault_ / "化学" / ".vorn" / "glossary.json", "{\"t\":\"\xc0\xaf\"}");
  EXPECT_EQ(error_text(glossary_load(vault(), "化学")), "lecture.write_failed: invalid data");
}

}  // namespace
}  // namespace vorn
