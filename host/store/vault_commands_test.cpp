/*
 * Runs the vault commands against real folders, links and permissions in a temporary directory and
 * compares the exact error texts. The preparing tests check both the returned path and what is
 * left on disk, with tree() taking the listing. The default-path test instead steers the lookup
 * through environment variables and a user-dirs.dirs file, so its steps depend on their order and
 * on ScopedEnv putting the old values back.
 */
#include "store/vault_commands.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <set>
#include <string>

#include "testing/temp_dir.h"

namespace vorn {
namespace {
namespace fs = std::filesystem;

// Holds names relative to `root`, not file contents. Being a set, it compares equal whatever order
// the iterator visits entries in.
std::set<fs::path> tree(const fs::path& root) {
  std::set<fs::path> entries;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    entries.insert(fs::relative(entry.path(), root));
  }
  return entries;
}

TEST(VaultPrepare, RefusesUnsuitablePaths) {
  testing::TempDir temp;
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // cases run.
  std::ofstream(temp.path() / "file") << "x";
  // Each row stops at a different point. "/tmp/.." normalises to "/" and is refused from its text
  // alone, "file" is refused by the directory check, and "file/sub" passes the checks and fails
  // only when its folders are created.
  const std::pair<std::string, std::string> cases[] = {
      {"/", "vault.is_root"},
      {"//", "vault.is_root"},
      {"/tmp/..", "vault.is_root"},
      {"", "vault.not_absolute"},
      {"relative/vault", "vault.not_absolute"},
      {(temp.path() / "file").string(), "vault.not_a_directory"},
      {(temp.path() / "file" / "sub").string(), "vault.create_failed: not a directory"},
  };
  for (const auto& [path, error] : cases) {
    const auto result = vault_prepare(path);
    ASSERT_FALSE(result.has_value()) << path;
    EXPECT_EQ(result.error().text(), error) << path;
  }
}

TEST(VaultPrepare, RefusesALinkToTheRoot) {
  testing::TempDir temp;
  // The link's own text does not look like the root, so this reaches the second root check, made
  // after links are resolved.
  fs::create_directory_symlink("/", temp.path() / "root-link");
  const auto result = vault_prepare((temp.path() / "root-link").string());
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().text(), "vault.is_root");
}

TEST(VaultPrepare, CreatesANestedVaultAndReturnsItsCanonicalPath) {
  testing::TempDir temp;
  fs::create_directories(temp.path() / "real");
  fs::create_directory_symlink(temp.path() / "real", temp.path() / "link");
  // Both the link and the "a/.." detour have to be gone from the returned path, which leaves
  // real/b/vault.
  const std::string requested = (temp.path() / "link" / "a" / ".." / "b" / "vault").string();
  const fs::path expected = temp.path() / "real" / "b" / "vault";

  const auto first = vault_prepare(requested);
  ASSERT_TRUE(first.has_value()) << first.error().text();
  EXPECT_EQ(*first, expected.string());
  EXPECT_EQ(tree(expected), std::set<fs::path>{"未分类"}) << "only the default folder, no probe";

  // A user's file in the default folder shows whether the second call removes or replaces entries.
  // The returned path is fed back in, as the web interface does.
  std::ofstream(expected / "未分类" / "keep.txt") << "mine";
  const auto before = tree(expected);
  const auto second = vault_prepare(*first);
  ASSERT_TRUE(second.has_value()) << second.error().text();
  EXPECT_EQ(*second, *first);
  EXPECT_EQ(tree(expected), before);
}

TEST(VaultPrepare, ReportsAFolderItCannotWriteTo) {
  testing::TempDir temp;
  const fs::path locked = temp.path() / "locked";
  fs::create_directories(locked);
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
  // Root can create the file despite the missing write bit; the refusal could then not be
  // provoked, so the test is skipped.
  const bool permissions_enforced = !std::ofstream(locked / "try");
  if (!permissions_enforced) {
    fs::permissions(locked, fs::perms::owner_all);
    GTEST_SKIP() << "running with privileges that ignore folder permissions";
  }
  const auto result = vault_prepare(locked.string());
  // Restored before the first ASSERT, which would return from the test with the folder still
  // read-only.
  fs::permissions(locked, fs::perms::owner_all);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().text(), "vault.not_writable");
  // The write probe runs before the default folder is made, so a refusal leaves none behind.
  EXPECT_FALSE(fs::exists(locked / "未分类"));
}

TEST(VaultOpenFolder, RefusesFoldersThatWereNeverPrepared) {
  testing::TempDir temp;
  fs::create_directories(temp.path() / "empty");
  // An existing folder without preparation, a missing one, a relative path and an empty string all
  // give the same error.
  for (const std::string& vault :
       {(temp.path() / "empty").string(), (temp.path() / "missing").string(),
        std::string("relative"), std::string()}) {
    const auto result = vault_open_folder(vault);
    ASSERT_FALSE(result.has_value()) << vault;
    EXPECT_EQ(result.error().text(), "lecture.bad_vault") << vault;
  }
}

// Sets or clears an environment variable for one scope.
class ScopedEnv {
 public:
  // The old value is copied into a string because the pointer from getenv may not survive the
  // setenv that follows. `name` is kept as a pointer and must outlive the object; nullopt as
  // `value` clears the variable.
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    set(value);
  }
  // A copy would restore the old value a second time, at the end of its own scope.
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  ~ScopedEnv() { set(old_); }

 private:
  void set(const std::optional<std::string>& value) {
    if (value) {
      setenv(name_, value->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

  const char* name_;
  std::optional<std::string> old_;
};

// A failing ASSERT leaves only this helper; the calling test goes on with its next step.
void expect_default_path(const fs::path& documents) {
  const auto result = vault_default_path();
  ASSERT_TRUE(result.has_value()) << result.error().text();
  EXPECT_EQ(*result, (documents / "vorn").string());
}

// Opening the stream truncates the file, so a second call replaces the earlier entry instead of
// adding to it.
void write_documents_entry(const fs::path& config, const fs::path& documents) {
  std::ofstream(config / "user-dirs.dirs")
      << "XDG_DOCUMENTS_DIR=\"" << documents.string() << "\"\n";
}

// GLib reads the configuration folder once per process, so the steps share
// one and differ in the environment and in what that folder holds at the time
// of each call, which the lookup must notice without a restart. (GLib keeps a
// folder it has seen once even after its entry is removed, so the steps
// without an entry come first.)
TEST(VaultDefaultPath, FollowsTheDocumentsFolderOnEveryCall) {
  testing::TempDir temp;
  // Never created: the last check relies on the lookup leaving it absent.
  const fs::path home = temp.path() / "home";
  const fs::path config = temp.path() / "config";
  fs::create_directories(config);
  ScopedEnv config_env("XDG_CONFIG_HOME", config.string());
  ScopedEnv home_env("HOME", home.string());

  expect_default_path(home / "Documents");
  {
    const fs::path other_home = temp.path() / "other-home";
    ScopedEnv changed_home("HOME", other_home.string());
    expect_default_path(other_home / "Documents");
  }
  {
    // With neither an entry nor HOME there is nothing to derive a folder from. HOME returns at the
    // end of the block.
    ScopedEnv no_home("HOME", std::nullopt);
    const auto result = vault_default_path();
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().text(), "vault.no_documents_dir");
  }
  write_documents_entry(config, temp.path() / "Papers");
  expect_default_path(temp.path() / "Papers");
  // A second, different entry shows that the first answer was not kept.
  write_documents_entry(config, temp.path() / "Unterlagen");
  expect_default_path(temp.path() / "Unterlagen");
  EXPECT_FALSE(fs::exists(home)) << "nothing is created";
}

}  // namespace
}  // namespace vorn
