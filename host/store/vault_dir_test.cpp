// Opening inside the vault: the lecture directory shapes, the vault argument,
// links that stay inside and links that lead out, lecture files, and the
// creation of folders below a directory held open.
#include "store/vault_dir.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>

#include "store/glossary_files.h"
#include "store/lecture_move.h"
#include "store/lecture_text.h"
#include "store/names_test_support.h"
#include "testing/temp_dir.h"

namespace vorn {
namespace {
namespace fs = std::filesystem;
using testing::cjk;

// Creates or truncates the file with the single byte `x`, which the link test later compares
// against. The parent directory must already exist, since a failed open is not reported here.
void write_file(const fs::path& path) { std::ofstream(path) << "x"; }

// The empty string stands for success, so a table can hold wanted successes and wanted errors in
// one column. A template, because the store calls return results of different types.
template <typename T>
std::string error_of(const Result<T>& result) {
  return result ? "" : result.error().text();
}

// A vault with a folder `f` holding lecture `l`, next to a folder outside it.
// Links inside the vault: `out` and `f/esc` lead outside, `alias` leads to
// `f`, `f/up` leads back to the vault itself.
class VaultDirTest : public ::testing::Test {
 protected:
  VaultDirTest() : vault_(temp_.path() / "vault"), outside_(temp_.path() / "outside") {
    fs::create_directories(vault_ / ".vorn" / "recordings");
    // Exists on disk, so that `.vorn/trash/x` is refused for where it lies and not because its
    // parent is missing.
    fs::create_directories(vault_ / ".vorn" / "trash" / "x");
    fs::create_directories(vault_ / "未分类");
    fs::create_directories(vault_ / "f" / "l");
    fs::create_directories(outside_ / "x");
    write_file(vault_ / "f" / "l" / "notes.md");
    fs::create_directory_symlink(outside_, vault_ / "out");
    fs::create_directory_symlink(outside_, vault_ / "f" / "esc");
    // A relative target is resolved from the folder that holds the link: `f` is looked up in the
    // vault, and `..` inside `f` is the vault again.
    fs::create_directory_symlink("f", vault_ / "alias");
    fs::create_directory_symlink("..", vault_ / "f" / "up");
  }

  std::string vault() const { return vault_.string(); }

  // Must stay ahead of the two paths: members are initialised in declaration order, and both are
  // built from it. Its path is canonical, so they can be compared directly with resolved results.
  testing::TempDir temp_;
  fs::path vault_;
  fs::path outside_;
};

// Expected outcome of one call: a path relative to the vault, or an error.
struct Outcome {
  // Set when the call should succeed; `error` is looked at only when this is empty.
  std::optional<std::string> path;
  std::string error;
};
Outcome ok(std::string relative) { return {std::move(relative), ""}; }
Outcome err(std::string code) { return {std::nullopt, std::move(code)}; }

// A failed ASSERT returns from this helper only, so the caller's loop still goes on to its
// remaining cases. `label` names the case in the output.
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

TEST_F(VaultDirTest, LectureDirShapes) {
  const std::string bad = "lecture.bad_path";
  // Accepted cases name the canonical place, so `alias/l` must come back as `f/l`. One byte more,
  // the `a` before cjk(40), turns an accepted name into a refused one. The string with a NUL is
  // built with its length of 5; without it the literal would end at `f/l`, which is valid.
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

TEST_F(VaultDirTest, VaultArgumentIsCheckedBeforeAndAfterTheShape) {
  struct Case {
    std::string vault;
    std::string dir;
    std::string error;
  };
  // Pairs with two faults show which check runs first. `relative/vault` with the bad shape `x`
  // reports the vault, while the absolute but missing `nope` with the same `x` reports the shape.
  // The NUL case begins with the real vault's path, so a system call alone would see an existing
  // directory.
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

TEST_F(VaultDirTest, NonCanonicalVaultSpellingsResolveToTheCanonicalTree) {
  fs::create_directory_symlink(vault_, temp_.path() / "vault-link");
  for (const std::string& spelling :
       {vault() + "/", vault() + "/.", (temp_.path() / "outside/../vault").string(),
        (temp_.path() / "vault-link").string()}) {
    // Path equality compares components without touching the disk, so a result that kept `..` or
    // `vault-link` in it would fail here.
    expect_outcome(resolve_lecture_dir(spelling, "f/l"), ok("f/l"), vault_, spelling);
  }
}

TEST_F(VaultDirTest, LinksLeadingOutOfTheVaultAreRefusedEverywhere) {
  // The targets outside really exist, so an operation that followed a link would find something to
  // read or change there.
  write_file(outside_ / "x" / "notes.md");
  fs::create_directories(outside_ / "x" / ".vorn");
  write_file(vault_ / "f" / "l" / "lecture.json");
  // The calls run while this table is built, so the disk checks after the loop see the effects of
  // all of them. `f/up` stays inside but resolves to the vault itself, which is refused as well.
  const std::pair<std::string, std::string> cases[] = {
      {"dir out/x", error_of(resolve_lecture_dir(vault(), "out/x"))},
      {"dir f/esc", error_of(resolve_lecture_dir(vault(), "f/esc"))},
      {"dir f/up", error_of(resolve_lecture_dir(vault(), "f/up"))},  // the vault is no lecture
      {"read out/x", error_of(lecture_read(vault(), "out/x", "notes.md"))},
      {"write f/esc", error_of(lecture_write(vault(), "f/esc", "notes.md", "y", std::nullopt))},
      {"append out/x", error_of(lecture_append(vault(), "out/x", "events.jsonl", "{}"))},
      {"move into out", error_of(lecture_move(vault(), "f/l", "out"))},
      {"glossary of out", error_of(glossary_load(vault(), "out"))},
      {"glossary of lecture:out/x", error_of(glossary_save(vault(), "lecture:out/x", "{}"))},
  };
  for (const auto& [label, error] : cases) EXPECT_EQ(error, "lecture.bad_path") << label;
  // Equal to the end iterator only when the directory is empty: the refused glossary save left
  // nothing behind, not even a temporary file.
  EXPECT_EQ(fs::directory_iterator(outside_ / "x" / ".vorn"), fs::directory_iterator());
  std::ifstream notes(outside_ / "x" / "notes.md");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(notes), {}), "x");
  // `out/x` leads to this directory, so an append through the link would have created the file
  // here.
  EXPECT_FALSE(fs::exists(outside_ / "x" / "events.jsonl"));
}

TEST_F(VaultDirTest, LectureFilesAreReadOnlyUnderTheirOwnNames) {
  // The target is a readable lecture file in the same directory, yet the link is still refused.
  fs::create_symlink("notes.md", vault_ / "f" / "l" / "qa.md");
  // A dangling link must give an error and not pass for a missing file, which reads as null
  // without one.
  fs::create_symlink(temp_.path() / "missing", vault_ / "f" / "l" / "events.jsonl");
  struct Case {
    std::string dir;
    std::string file;
    std::string error;  // empty: read, or null for a missing file
  };
  // `.vorn/recordings/r` does not exist at all, and reading from it is still no error. The two `x`
  // rows share a bad directory: with `audio.opus` the file name is reported, with `notes.md` the
  // directory.
  const Case cases[] = {
      {"f/l", "notes.md", ""},
      {"f/l", "lecture.json", ""},  // need not exist
      {".vorn/recordings/r", "sentences.jsonl", ""},
      {"alias/l", "notes.md", ""},                  // a link to a folder inside the vault
      {"f/l", "qa.md", "lecture.bad_path"},         // link inside the vault
      {"f/l", "events.jsonl", "lecture.bad_path"},  // dangling link
      {"f/l", "audio.opus", "lecture.bad_file"},
      {"f/l", "../l/notes.md", "lecture.bad_file"},
      {"x", "audio.opus", "lecture.bad_file"},  // the file name is checked first
      {"x", "notes.md", "lecture.bad_path"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(error_of(lecture_read(vault(), c.dir, c.file)), c.error) << c.dir << " " << c.file;
  }
}

TEST_F(VaultDirTest, FoldersMayBeLinksInsideTheVault) {
  fs::create_directories(vault_ / ".vorn" / "recordings" / "r");
  std::ofstream(vault_ / ".vorn" / "recordings" / "r" / "lecture.json") << "{}";
  const auto moved = lecture_move(vault(), ".vorn/recordings/r", "alias");
  ASSERT_TRUE(moved.has_value()) << moved.error().text();
  // The answer names the folder the link leads to, not `alias/r`.
  EXPECT_EQ(*moved, "f/r");
  EXPECT_TRUE(fs::exists(vault_ / "f" / "r" / "lecture.json"));
}

// Opens any directory as a base without the vault checks, so a test can also use one outside the
// vault. A missing path makes fs::canonical throw.
VaultDir held_open(const fs::path& path) {
  return VaultDir{UniqueFd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)),
                  fs::canonical(path)};
}

TEST_F(VaultDirTest, EnsureDirBelowCreatesAndIsIdempotent) {
  const VaultDir root = held_open(vault_);
  // The first round creates `f/.vorn/material-text`, the second finds it in place; both must give
  // the same path. `.vorn/recordings` exists from the fixture on.
  for (int round = 0; round < 2; ++round) {
    const auto recordings = ensure_dir_below(root, ".vorn/recordings");
    ASSERT_TRUE(recordings.has_value()) << recordings.error().text();
    EXPECT_EQ(recordings->path, vault_ / ".vorn" / "recordings");
    const auto text = ensure_dir_below(root, fs::path("f") / ".vorn" / "material-text");
    ASSERT_TRUE(text.has_value()) << text.error().text();
    EXPECT_EQ(text->path, vault_ / "f" / ".vorn" / "material-text");
  }
  // The link stays below the base, so the new folder is made in `f` and reported there.
  const auto through_alias = ensure_dir_below(root, "alias/资料");
  ASSERT_TRUE(through_alias.has_value()) << through_alias.error().text();
  EXPECT_EQ(through_alias->path, vault_ / "f" / "资料");
}

TEST_F(VaultDirTest, EnsureDirBelowRefusesPlantedLinks) {
  const fs::path other = temp_.path() / "other";
  fs::create_directories(other);
  // `other` lies outside the vault, which shows that the limit is the base passed in: its `.vorn`
  // leads out of `other`.
  fs::create_directory_symlink(outside_, other / ".vorn");
  fs::create_symlink(temp_.path() / "missing", vault_ / "f" / "l" / ".vorn");
  struct Case {
    fs::path base;
    fs::path name;
    std::string error;
  };
  // `out/x` already exists outside, so it is refused even though nothing would have to be created.
  // `notes.md` is a regular file inside the base, hence a creation failure and not a bad path.
  const Case cases[] = {
      {other, ".vorn", "lecture.bad_path"},
      {other, ".vorn/recordings", "lecture.bad_path"},
      {vault_ / "f" / "l", ".vorn", "lecture.bad_path"},  // dangling
      {vault_, "out/x", "lecture.bad_path"},
      {vault_, "../escape", "lecture.bad_path"},
      {vault_, "/abs", "lecture.bad_path"},
      {vault_, "", "lecture.bad_path"},
      {vault_ / "f" / "l", "notes.md", "lecture.write_failed: not a directory"},
  };
  for (const Case& c : cases) {
    const auto result = ensure_dir_below(held_open(c.base), c.name);
    ASSERT_FALSE(result.has_value()) << c.name << " resolved to " << result->path;
    EXPECT_EQ(result.error().text(), c.error) << c.name;
  }
  // The error alone does not prove that nothing was made on the way. `.vorn/recordings` below
  // `other` would have landed here, and `../escape` beside the vault.
  EXPECT_FALSE(fs::exists(outside_ / "recordings")) << "created through the planted link";
  EXPECT_FALSE(fs::exists(temp_.path() / "escape"));
}

}  // namespace
}  // namespace vorn
