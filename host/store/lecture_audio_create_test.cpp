/*
 * Checks which file create_lecture_audio_part makes and that it leaves what is already there
 * alone. The table test plants entries in a lecture folder, asks for one part and compares the
 * folder's names before and after. The other two write through a returned descriptor and provoke a
 * failing open.
 */
#include "store/lecture_audio_create.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "store/lecture_test_support.h"

namespace vorn {
namespace {
namespace fs = std::filesystem;
using testing::TestVault;

constexpr std::string_view kDir = "Algebra/L1";

// The returned owner is a temporary in the calls below; it lives to the end of the full
// expression, so the descriptor stays open during the call.
UniqueFd dir_fd(const fs::path& dir) {
  return UniqueFd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// Sorted because directory order is arbitrary and the lists are compared whole.
std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(LectureAudioCreate, ChoosesTheFirstNameFreeInBothFormats) {
  // 99 base names, the first taken by a WAV and the rest by Opus files, so a part in either format
  // uses up its number.
  std::vector<std::string> all_taken = {"audio.wav"};
  for (int n = 2; n <= 99; ++n) all_taken.push_back("audio-" + std::to_string(n) + ".opus");
  struct Case {
    const char* name;
    // A trailing "/" plants a folder and a trailing "@" a dangling link; other names become files.
    std::vector<std::string> planted;
    AudioFormat format;
    std::string expected;  // a file name, or the error
  };
  const Case cases[] = {
      {"empty folder", {}, AudioFormat::opus, "audio.opus"},
      {"an Opus part", {"audio.opus"}, AudioFormat::wav, "audio-2.wav"},
      {"a WAV part blocks its Opus twin", {"audio.wav"}, AudioFormat::opus, "audio-2.opus"},
      {"a gap is filled", {"audio-2.opus"}, AudioFormat::wav, "audio.wav"},
      {"a folder takes a name", {"audio.opus/"}, AudioFormat::opus, "audio-2.opus"},
      {"a dangling link takes a name", {"audio.opus@"}, AudioFormat::opus, "audio-2.opus"},
      {"three taken",
       {"audio.wav", "audio-2.wav", "audio-3.opus"},
       AudioFormat::wav,
       "audio-4.wav"},
      {"all 99 taken", all_taken, AudioFormat::opus, "lecture.create_failed"},
  };
  for (const Case& c : cases) {
    TestVault vault;
    const fs::path lecture = vault.lecture(kDir);
    for (const std::string& name : c.planted) {
      if (name.ends_with('/')) {
        fs::create_directory(lecture / name.substr(0, name.size() - 1));
      } else if (name.ends_with('@')) {
        fs::create_symlink(vault.root() / "nowhere", lecture / name.substr(0, name.size() - 1));
      } else {
        // The content repeats the name, so a truncated or overwritten file shows up below.
        vault.put(std::string(kDir) + "/" + name, "planted " + name);
      }
    }
    const auto before = names_in(lecture);
    const auto created = create_lecture_audio_part(dir_fd(lecture).get(), c.format);
    if (!created) {
      EXPECT_EQ(created.error().text(), c.expected) << c.name;
      EXPECT_EQ(names_in(lecture), before) << c.name;
      continue;
    }
    EXPECT_TRUE(created->valid()) << c.name;
    auto after = names_in(lecture);
    // With the expected name removed the list must equal the old one; a file made under another
    // name would remain as an extra.
    std::erase(after, c.expected);
    EXPECT_EQ(after, before) << c.name << ": expected " << c.expected;
    for (const std::string& name : c.planted) {
      if (name.ends_with('/') || name.ends_with('@')) continue;
      EXPECT_EQ(vault.get(std::string(kDir) + "/" + name), "planted " + name) << c.name;
    }
  }
}

TEST(LectureAudioCreate, ASecondPartLeavesTheFirstFileAlone) {
  TestVault vault;
  const fs::path lecture = vault.lecture(kDir);
  auto first = create_lecture_audio_part(dir_fd(lecture).get(), AudioFormat::opus);
  ASSERT_TRUE(first.has_value());
  ASSERT_EQ(::write(first->get(), "first", 5), 5);
  ASSERT_TRUE(create_lecture_audio_part(dir_fd(lecture).get(), AudioFormat::opus).has_value());
  EXPECT_EQ(vault.get(std::string(kDir) + "/audio.opus"), "first");
  EXPECT_EQ(vault.get(std::string(kDir) + "/audio-2.opus"), "");
}

TEST(LectureAudioCreate, AFolderThatCannotBeWrittenIsAWriteFailure) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  TestVault vault;
  const fs::path lecture = vault.lecture(kDir);
  // Search permission stays, so the name lookups still answer "no such file" and the failure comes
  // from the create. Without it each name would count as taken and the error would be
  // "lecture.create_failed".
  fs::permissions(lecture, fs::perms::owner_read | fs::perms::owner_exec);
  const auto created = create_lecture_audio_part(dir_fd(lecture).get(), AudioFormat::wav);
  // Restored before the ASSERT, which returns from the test when it fails.
  fs::permissions(lecture, fs::perms::owner_all);
  ASSERT_FALSE(created.has_value());
  EXPECT_EQ(created.error().text(), "lecture.write_failed: permission denied");
}

}  // namespace
}  // namespace vorn
