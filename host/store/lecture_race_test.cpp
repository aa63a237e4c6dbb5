// Races the store must win: a folder swapped for a link to outside the vault
// while commands write into it, and two conditional writes of one file at the
// same moment.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "store/glossary_files.h"
#include "store/lecture_test_support.h"
#include "store/lecture_text.h"

namespace vorn {
namespace {
namespace fs = std::filesystem;
using testing::TestVault;

std::vector<fs::path> everything_below(const fs::path& dir) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) found.push_back(entry.path());
  return found;
}

// Swaps Algebra for a link to a look-alike folder outside, and back, until
// told to stop. The exchange is atomic, so the name never goes missing (a
// write would create the folder anew and end the game).
void swap_folder_until(const TestVault& vault, const fs::path& outside,
                       const std::atomic<bool>& stop) {
  const fs::path folder = vault.root() / "Algebra";
  const fs::path link = vault.root() / "Algebra.link";
  fs::create_directory_symlink(outside, link);
  const auto exchange = [&] {
    ASSERT_EQ(::renameat2(AT_FDCWD, folder.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE), 0);
  };
  while (!stop) {
    exchange();
    std::this_thread::yield();
    exchange();
    // Some time in the normal state, so that writes also go through.
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  fs::remove(link);
}

TEST(LectureRace, WritesNeverFollowAFolderSwappedForALinkOutOfTheVault) {
  TestVault vault;
  vault.put("Algebra/L1/lecture.json", "{}");
  const testing::TempDir outside_base;
  const fs::path outside = outside_base.path() / "Algebra";
  fs::create_directories(outside / "L1" / ".vorn");
  const auto before = everything_below(outside_base.path());

  std::atomic<bool> stop = false;
  std::jthread swapper([&] { swap_folder_until(vault, outside, stop); });
  for (int round = 0; round < 400; ++round) {
    const std::string n = std::to_string(round);
    (void)lecture_append(vault.vault(), "Algebra/L1", "events.jsonl", "{\"n\":" + n + "}");
    (void)lecture_write(vault.vault(), "Algebra/L1", "notes.md", "notes " + n, std::nullopt);
    (void)lecture_write(vault.vault(), "Algebra/L1", "lecture.json", "{}", std::string("{}"));
    (void)glossary_save(vault.vault(), "lecture:Algebra/L1", "{\"round\":" + n + "}");
    (void)lecture_read(vault.vault(), "Algebra/L1", "notes.md");
  }
  stop = true;
  swapper.join();

  EXPECT_EQ(everything_below(outside_base.path()), before) << "something was written outside";
  for (const fs::path& path : everything_below(vault.root())) {
    EXPECT_EQ(path.filename().string().find(".tmp-"), std::string::npos) << path;
  }
  EXPECT_TRUE(vault.get("Algebra/L1/events.jsonl").has_value()) << "no append went through";
}

TEST(LectureRace, OfTwoConditionalWritesOfOneVersionOnlyOneWins) {
  TestVault vault;
  vault.put("Algebra/L1/notes.md", "v0");
  constexpr int kRounds = 200;
  std::barrier start(2);
  std::atomic<int> wins = 0;
  std::atomic<int> conflicts = 0;
  auto writer = [&](char who) {
    for (int round = 0; round < kRounds; ++round) {
      const std::string expected = "v" + std::to_string(round);
      start.arrive_and_wait();
      const auto written = lecture_write(vault.vault(), "Algebra/L1", "notes.md",
                                         "v" + std::to_string(round + 1), expected);
      if (written) {
        ++wins;
      } else if (written.error().text() == "lecture.conflict") {
        ++conflicts;
      } else {
        ADD_FAILURE() << who << ": " << written.error().text();
      }
      start.arrive_and_wait();
    }
  };
  {
    std::jthread a(writer, 'a');
    std::jthread b(writer, 'b');
  }
  EXPECT_EQ(wins, kRounds);
  EXPECT_EQ(conflicts, kRounds);
  EXPECT_EQ(vault.get("Algebra/L1/notes.md"), "v" + std::to_string(kRounds));
}

}  // namespace
}  // namespace vorn
