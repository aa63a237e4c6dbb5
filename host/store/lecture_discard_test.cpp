/*
 * Runs lecture_discard against temporary vaults and checks both its answer and what is left on
 * disk. A table covers the contents that decide between deleting and keeping, and the separate
 * tests cover sub-folders, links, other locations and a missing directory. The refusals matter as
 * much as the deletions, so they also check that the files survived.
 */
#include "store/lecture_discard.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "store/lecture_test_support.h"

namespace vorn {
namespace {
namespace fs = std::filesystem;
using testing::TestVault;

constexpr std::string_view kDir = ".vorn/recordings/L";
// A record that permits deletion, so a test that plants it and expects a refusal must get that
// refusal from something else.
constexpr std::string_view kEmptyRecord = R"({"version": 1, "sentences": 0})";

struct PlantedFile {
  std::string name;
  std::string bytes;
};

struct DiscardCase {
  std::string label;
  std::vector<PlantedFile> files;
  bool discarded;
};

// The audio sizes sit on both sides of the header limit: 44 bytes of WAV or 93 of Opus count as
// empty, 45 or 94 do not. Filler letters are enough because only the file size is compared. An
// empty notes.md still keeps the recording, since its name is not among the accepted ones.
std::vector<DiscardCase> discard_cases() {
  const std::string record(kEmptyRecord);
  return {
      {"wav header only", {{"lecture.json", record}, {"audio.wav", std::string(44, 'w')}}, true},
      {"wav with a sample", {{"lecture.json", record}, {"audio.wav", std::string(45, 'w')}}, false},
      {"opus header only", {{"lecture.json", record}, {"audio.opus", std::string(93, 'o')}}, true},
      {"opus with audio", {{"lecture.json", record}, {"audio.opus", std::string(94, 'o')}}, false},
      {"empty later part", {{"audio-2.wav", std::string(44, 'w')}, {"transcript.md", "# T"}}, true},
      {"no files at all", {}, true},
      {"record without sentences key", {{"lecture.json", R"({"version": 1})"}}, true},
      {"sentences recorded", {{"lecture.json", R"({"version": 1, "sentences": 3})"}}, false},
      {"unreadable record", {{"lecture.json", "{"}}, false},
      {"notes", {{"lecture.json", record}, {"notes.md", ""}}, false},
      {"not an audio part name", {{"audio-01.wav", ""}}, false},
  };
}

TEST(LectureDiscard, DeletesOnlyRecordingsThatHoldNothing) {
  for (const DiscardCase& c : discard_cases()) {
    SCOPED_TRACE(c.label);
    // A new vault for each case keeps files of a refused discard out of the next one.
    TestVault vault;
    const fs::path lecture = vault.lecture(kDir);
    for (const PlantedFile& file : c.files)
      vault.put(std::string(kDir) + "/" + file.name, file.bytes);
    const auto result = lecture_discard(vault.vault(), kDir);
    ASSERT_TRUE(result.has_value()) << result.error().text();
    EXPECT_EQ(*result, c.discarded);
    EXPECT_EQ(fs::exists(lecture), !c.discarded);
    // A refusal must leave all planted files in place, not just the directory; a partial deletion
    // would lower this count.
    if (!c.discarded) EXPECT_EQ(std::distance(fs::directory_iterator(lecture), {}), c.files.size());
  }
}

TEST(LectureDiscard, KeepsDirectoriesWithSubFoldersOrLinks) {
  TestVault vault;
  const fs::path lecture = vault.lecture(kDir);
  vault.put(std::string(kDir) + "/lecture.json", kEmptyRecord);
  fs::create_directory(lecture / "sub");
  EXPECT_EQ(lecture_discard(vault.vault(), kDir), false);
  // With the folder gone, only the link planted next can cause the second refusal.
  fs::remove(lecture / "sub");
  vault.put("elsewhere.md", "keep me");
  // The link carries an accepted name, so it is refused for its file type and not for what it is
  // called.
  fs::create_symlink(vault.root() / "elsewhere.md", lecture / "transcript.md");
  EXPECT_EQ(lecture_discard(vault.vault(), kDir), false);
  EXPECT_TRUE(fs::exists(lecture / "lecture.json"));
  EXPECT_EQ(vault.get("elsewhere.md"), "keep me");
}

// Both directories hold a record that would allow deletion in .vorn/recordings, so the location
// alone decides here.
TEST(LectureDiscard, LeavesLecturesOutsideRecordingsAlone) {
  TestVault vault;
  for (const std::string dir : {"未分类/L", "Algebra/L"}) {
    SCOPED_TRACE(dir);
    vault.put(dir + "/lecture.json", kEmptyRecord);
    EXPECT_EQ(lecture_discard(vault.vault(), dir), false);
    EXPECT_TRUE(fs::exists(vault.root() / dir / "lecture.json"));
  }
}

// The lecture's name in .vorn/recordings swapped for a link to a filed
// lecture: the filed one must survive.
TEST(LectureDiscard, DoesNotFollowALinkInPlaceOfTheLecture) {
  TestVault vault;
  vault.put("Algebra/L/lecture.json", kEmptyRecord);
  // The target holds nothing but an empty record, so its contents would permit the discard;
  // opening with O_NOFOLLOW is what stops it.
  fs::create_directory_symlink(vault.root() / "Algebra/L", vault.root() / kDir);
  EXPECT_EQ(lecture_discard(vault.vault(), kDir), false);
  EXPECT_TRUE(fs::exists(vault.root() / "Algebra/L/lecture.json"));
}

TEST(LectureDiscard, MissingDirectoryIsNotDiscarded) {
  TestVault vault;
  EXPECT_EQ(lecture_discard(vault.vault(), kDir), false);
  // An unusable vault path is an error, unlike a missing recording, which is a plain false.
  EXPECT_FALSE(lecture_discard("relative/vault", kDir).has_value());
}

}  // namespace
}  // namespace vorn
