#include "store/vault_paths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>

#include "store/names_test_support.h"
#include "testing/temp_dir.h"

namespace vorn {
namespace {
namespace fs = std::filesystem;
using testing::cjk;

void write_file(const fs::path& path) { std::ofstream(path) << "x"; }

// A vault with a folder `f` holding lecture `l`, next to a folder outside it.
// Links inside the vault: `out` and `f/esc` lead outside, `alias` leads to
// `f`, `f/up` leads back to the vault itself.
class VaultPaths : public ::testing::Test {
 protected:
  VaultPaths() : vault_(temp_.path() / "vault"), outside_(temp_.path() / "outside") {
    fs::create_directories(vault_ / ".vorn" / "recordings");
    fs::create_directories(vault_ / ".vorn" / "trash" / "x");
    fs::create_directories(vault_ / "未分类");
    fs::create_directories(vault_ / "f" / "l");
    fs::create_directories(outside_ / "x");
    write_file(vault_ / "f" / "l" / "notes.md");
    fs::create_directory_symlink(outside_, vault_ / "out");
    fs::create_directory_symlink(outside_, vault_ / "f" / "esc");
    fs::create_directory_symlink("f", vault_ / "alias");
    fs::create_directory_symlink("..", vault_ / "f" / "up");
  }

  std::string vault() const { return vault_.string(); }

  testing::TempDir temp_;
  fs::path vault_;
  fs::path outside_;
};

// Expected outcome of one call: a path relative to the vault, or an error.
struct Outcome {
  std::optional<std::string> path;
  std::string error;
};
Outcome ok(std::string relative) { return {std::move(relative), ""}; }
Outcome err(std::string code) { return {std::nullopt, std::move(code)}; }

void expect_outcome(const Result<fs::path>& result, const Outcome& want, const fs::path& vault,
                    std::string_view label) {
  if (want.path) {
    ASSERT_TRUE(result.has_value()) << label << ": " << result.error().text();
    EXPECT_EQ(*result, vault / *want.path) << label;
  } else {
    ASSERT_FALSE(result.has_value()) << label << " resolved to " << result->string();
    EXPECT_EQ(result.error().text(), want.error) << label;
  }
}

TEST_F(VaultPaths, LectureDirShapes) {
  const std::string bad = "lecture.bad_path";
  const std::pair<std::string, Outcome> cases[] = {
      {".vorn/recordings/2024-03-05 0930", ok(".vorn/recordings/2024-03-05 0930")},
      {"f/l", ok("f/l")},
      {"f/new", ok("f/new")},  // the lecture itself need not exist
      {"未分类/x", ok("未分类/x")},
      {"f/" + cjk(40), ok("f/" + cjk(40))},
      {"f/a" + cjk(40), err(bad)},
      {"alias/l", ok("f/l")},
      {"x", err(bad)},
      {".vorn/trash/x", err(bad)},
      {".vorn/recordings", err(bad)},
      {".vorn/recordings/..", err(bad)},
      {".vorn/recordings/.x", err(bad)},
      {"f/..", err(bad)},
      {"../vault/f", err(bad)},
      {"f/./l", err(bad)},
      {"f/l/x", err(bad)},
      {"a/b/c/d", err(bad)},
      {".f/x", err(bad)},
      {"f/.x", err(bad)},
      {"/f/l", err(bad)},
      {"f//l", err(bad)},
      {"f/l/", err(bad)},
      {"", err(bad)},
      {"f\\l", err(bad)},
      {"C:/f/l", err(bad)},
      {"f/con", err(bad)},
      {std::string("f/l\0x", 5), err(bad)},
      {"missing/x", err(bad)},  // its parent cannot be resolved
  };
  for (const auto& [dir, want] : cases) {
    expect_outcome(resolve_lecture_dir(vault(), dir), want, vault_, dir);
  }
}

TEST_F(VaultPaths, VaultArgumentIsCheckedBeforeAndAfterTheShape) {
  struct Case {
    std::string vault;
    std::string dir;
    std::string error;
  };
  const Case cases[] = {
      {"", "f/l", "lecture.bad_vault"},
      {"relative/vault", "f/l", "lecture.bad_vault"},
      {"relative/vault", "x", "lecture.bad_vault"},  // absolute check comes first
      {(temp_.path() / "nope").string(), "f/l", "lecture.bad_vault"},
      {(temp_.path() / "nope").string(), "x", "lecture.bad_path"},  // shape before disk
      {vault() + std::string("\0/x", 3), "f/l", "lecture.bad_vault"},
  };
  for (const Case& c : cases) {
    const auto result = resolve_lecture_dir(c.vault, c.dir);
    ASSERT_FALSE(result.has_value()) << c.vault << " " << c.dir;
    EXPECT_EQ(result.error().text(), c.error) << c.vault << " " << c.dir;
  }
}

TEST_F(VaultPaths, NonCanonicalVaultSpellingsResolveToTheCanonicalTree) {
  fs::create_directory_symlink(vault_, temp_.path() / "vault-link");
  for (const std::string& spelling :
       {vault() + "/", vault() + "/.", (temp_.path() / "outside/../vault").string(),
        (temp_.path() / "vault-link").string()}) {
    expect_outcome(resolve_lecture_dir(spelling, "f/l"), ok("f/l"), vault_, spelling);
  }
}

TEST_F(VaultPaths, LinksLeadingOutOfTheVaultAreRefusedEverywhere) {
  const std::string bad = "lecture.bad_path";
  const std::pair<std::string, Result<fs::path>> cases[] = {
      {"dir out/x", resolve_lecture_dir(vault(), "out/x")},
      {"dir f/esc", resolve_lecture_dir(vault(), "f/esc")},
      {"dir f/up", resolve_lecture_dir(vault(), "f/up")},  // the vault itself is no lecture
      {"file out/x", resolve_lecture_file(vault(), "out/x", "notes.md")},
      {"file f/esc", resolve_lecture_file(vault(), "f/esc", "lecture.json")},
      {"folder out", resolve_folder(vault(), "out")},
      {"scope out", resolve_scope(vault(), "out")},
      {"scope lecture:out/x", resolve_scope(vault(), "lecture:out/x")},
  };
  for (const auto& [label, result] : cases) {
    expect_outcome(result, err(bad), vault_, label);
  }
}

TEST_F(VaultPaths, LectureFiles) {
  fs::create_symlink("notes.md", vault_ / "f" / "l" / "qa.md");
  fs::create_symlink(temp_.path() / "missing", vault_ / "f" / "l" / "events.jsonl");
  struct Case {
    std::string dir;
    std::string file;
    Outcome want;
  };
  const Case cases[] = {
      {"f/l", "notes.md", ok("f/l/notes.md")},
      {"f/l", "lecture.json", ok("f/l/lecture.json")},  // need not exist
      {".vorn/recordings/r", "sentences.jsonl", ok(".vorn/recordings/r/sentences.jsonl")},
      {"f/l", "qa.md", err("lecture.bad_path")},         // link inside the vault
      {"f/l", "events.jsonl", err("lecture.bad_path")},  // dangling link
      {"f/l", "audio.opus", err("lecture.bad_file")},
      {"f/l", "../l/notes.md", err("lecture.bad_file")},
      {"x", "audio.opus", err("lecture.bad_file")},  // the file name is checked first
      {"x", "notes.md", err("lecture.bad_path")},
  };
  for (const Case& c : cases) {
    expect_outcome(resolve_lecture_file(vault(), c.dir, c.file), c.want, vault_,
                   c.dir + " " + c.file);
  }
}

TEST_F(VaultPaths, Folders) {
  const std::pair<std::string, Outcome> cases[] = {
      {"f", ok("f")},
      {"未分类", ok("未分类")},
      {"new", ok("new")},
      {"alias", ok("f")},
      {cjk(60), ok(cjk(60))},
      {"a" + cjk(60), err("lecture.bad_path")},
      {"最近", err("lecture.bad_path")},
      {".vorn", err("lecture.bad_path")},
      {"f/l", err("lecture.bad_path")},
      {"..", err("lecture.bad_path")},
      {"", err("lecture.bad_path")},
  };
  for (const auto& [name, want] : cases) {
    expect_outcome(resolve_folder(vault(), name), want, vault_, name);
  }
  EXPECT_FALSE(fs::exists(vault_ / "new")) << "resolving must not create the folder";
  EXPECT_EQ(resolve_folder("relative", "f").error().text(), "lecture.bad_vault");
}

TEST_F(VaultPaths, Scopes) {
  const std::pair<std::string, Outcome> cases[] = {
      {"lecture:f/l", ok("f/l")},
      {"lecture:.vorn/recordings/r", ok(".vorn/recordings/r")},
      {"f", ok("f")},
      {"lecture:", err("lecture.bad_path")},
      {"lecture:f", err("lecture.bad_path")},
      {"lecture:最近", err("lecture.bad_path")},
      {"最近", err("lecture.bad_path")},
      {"Lecture:f/l", err("lecture.bad_path")},  // a folder name with a colon
  };
  for (const auto& [scope, want] : cases) {
    expect_outcome(resolve_scope(vault(), scope), want, vault_, scope);
  }
}

TEST_F(VaultPaths, EnsureSubfolderCreatesAndIsIdempotent) {
  for (int round = 0; round < 2; ++round) {
    expect_outcome(ensure_subfolder(vault_, ".vorn/recordings"), ok(".vorn/recordings"), vault_,
                   "recordings");
    expect_outcome(ensure_subfolder(vault_ / "f", fs::path(".vorn") / "material-text"),
                   ok("f/.vorn/material-text"), vault_, "material-text");
  }
  expect_outcome(ensure_subfolder(vault_ / "g", "资料"), ok("g/资料"), vault_, "new base");
}

TEST_F(VaultPaths, EnsureSubfolderRefusesPlantedLinks) {
  const fs::path other = temp_.path() / "other";
  fs::create_directories(other);
  fs::create_directory_symlink(outside_, other / ".vorn");
  fs::create_symlink(temp_.path() / "missing", vault_ / "f" / "l" / ".vorn");
  struct Case {
    fs::path base;
    fs::path name;
    std::string error;
  };
  const Case cases[] = {
      {other, ".vorn", "lecture.bad_path"},
      {other, ".vorn/recordings", "lecture.bad_path"},
      {vault_ / "f" / "l", ".vorn", "lecture.bad_path"},  // dangling
      {vault_, "../escape", "lecture.bad_path"},
      {vault_, "/abs", "lecture.bad_path"},
      {vault_, "", "lecture.bad_path"},
      {vault_ / "f" / "l", "notes.md", "lecture.write_failed: entity already exists"},
  };
  for (const Case& c : cases) {
    const auto result = ensure_subfolder(c.base, c.name);
    ASSERT_FALSE(result.has_value()) << c.name << " resolved to " << result->string();
    EXPECT_EQ(result.error().text(), c.error) << c.name;
  }
  EXPECT_FALSE(fs::exists(outside_ / "recordings")) << "created through the planted link";
  EXPECT_FALSE(fs::exists(temp_.path() / "escape"));
}

TEST_F(VaultPaths, RecogniseVault) {
  const fs::path empty = temp_.path() / "empty";
  const fs::path only_default = temp_.path() / "only-default";
  const fs::path file_default = temp_.path() / "file-default";
  fs::create_directories(empty);
  fs::create_directories(only_default / "未分类");
  fs::create_directories(file_default);
  write_file(file_default / "未分类");
  write_file(temp_.path() / "plain-file");
  const std::pair<std::string, bool> cases[] = {
      {vault(), true},
      {only_default.string(), true},
      {vault() + "/f/..", true},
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
