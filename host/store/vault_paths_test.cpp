/*
 * Tests vault recognition against real directories in a temporary folder, and the containment rule
 * against plain path strings that need not exist. Both tests run a table of cases and print the
 * failing path with each assertion.
 */
#include "store/vault_paths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "testing/temp_dir.h"

namespace vorn {
namespace {
namespace fs = std::filesystem;

void write_file(const fs::path& path) { std::ofstream(path) << "x"; }

class VaultPaths : public ::testing::Test {
 protected:
  testing::TempDir temp_;
};

TEST_F(VaultPaths, RecogniseVault) {
  const fs::path empty = temp_.path() / "empty";
  const fs::path only_default = temp_.path() / "only-default";
  const fs::path file_default = temp_.path() / "file-default";
  fs::create_directories(empty);
  fs::create_directories(only_default / "未分类");
  // Here the default folder's name is taken by a regular file, which must not make the directory
  // count as a vault.
  fs::create_directories(file_default);
  write_file(file_default / "未分类");
  write_file(temp_.path() / "plain-file");
  // The second case leaves the vault's default folder again through "..", so it must resolve to
  // the vault itself.
  const std::pair<std::string, bool> cases[] = {
      {only_default.string(), true},
      {only_default.string() + "/未分类/..", true},
      {empty.string(), false},
      {file_default.string(), false},
      {(temp_.path() / "plain-file").string(), false},
      {(temp_.path() / "nope").string(), false},
      {"relative", false},
      {"", false},
  };
  for (const auto& [path, recognised] : cases) {
    const auto result = recognise_vault(path);
    if (recognised) {
      ASSERT_TRUE(result.has_value()) << path;
      // The result is compared with the canonical path, as the spelling passed in may contain
      // "..".
      EXPECT_EQ(*result, fs::canonical(path)) << path;
    } else {
      ASSERT_FALSE(result.has_value()) << path;
      EXPECT_EQ(result.error().text(), "lecture.bad_vault") << path;
    }
  }
}

TEST(IsStrictlyInside, ComparesWholeComponents) {
  struct Case {
    const char* path;
    const char* root;
    bool inside;
  };
  // "/a/bc" shares the text "/a/b" but not the component "b", so a plain prefix test would wrongly
  // accept it. The root "/" and a root with a trailing slash are covered too.
  const Case cases[] = {
      {"/a/b/c", "/a/b", true},  {"/a/b", "/a/b", false},   {"/a/bc", "/a/b", false},
      {"/a", "/a/b", false},     {"/a/b/c", "/a/b/", true}, {"/a/b/", "/a/b", false},
      {"/x/b/c", "/a/b", false}, {"/a", "/", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_strictly_inside(c.path, c.root), c.inside) << c.path << " in " << c.root;
  }
}

}  // namespace
}  // namespace vorn
