// Kills a real writer process with SIGKILL at random moments and checks that
// every document is some complete version and every appended line is whole.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <random>
#include <set>
#include <string>
#include <thread>

#include "store/lecture_crash_content.h"
#include "store/lecture_test_support.h"
#include "testing/ready_child.h"

namespace vorn {
namespace {
namespace fs = std::filesystem;
using testing::TestVault;

// Both generated documents and sentences.jsonl live in this one directory for the whole test, so
// each round writes over what the earlier ones left.
constexpr std::string_view kDir = ".vorn/recordings/crash";
constexpr int kKills = 30;
// A fixed seed repeats the same sequence of delays with the same standard library, though
// scheduling still shifts the exact point of each kill.
constexpr unsigned kSeed = 20240305;

// The set of versions grows over the whole test, while the line count describes just the latest
// check.
struct Findings {
  std::set<std::string> document_versions;
  std::size_t lines = 0;
};

void check_lecture(const TestVault& vault, Findings& findings) {
  for (const char* document : {"notes.md", "transcript.md"}) {
    const auto text = vault.get(std::string(kDir) + "/" + document);
    ASSERT_TRUE(text.has_value()) << document << " vanished";
    ASSERT_TRUE(testing::is_whole_document(*text)) << document << " is torn";
    // What stands before the first " line " is the writer's tag, so a document from round 3, write
    // 12 is stored as "round 3 write 12". A document that no writer replaced since the last check
    // adds nothing new.
    findings.document_versions.insert(text->substr(0, text->find(" line ")));
  }
  const std::string lines = vault.get(std::string(kDir) + "/sentences.jsonl").value_or("");
  ASSERT_TRUE(lines.empty() || lines.ends_with('\n')) << "the last line was cut";
  // The file is read from its start on each check, so the count starts over; otherwise lines of
  // earlier rounds would be counted again.
  findings.lines = 0;
  for (std::size_t start = 0; start < lines.size();) {
    // A line feed is sure to be found, because the assertion above rejects non-empty text that
    // does not end in one.
    const std::size_t end = lines.find('\n', start);
    const std::string_view line(lines.data() + start, end - start);
    ASSERT_TRUE(testing::is_whole_line(line)) << "line " << findings.lines << ": " << line;
    ++findings.lines;
    start = end + 1;
  }
}

TEST(LectureCrashSafety, KilledWritersLeaveWholeDocumentsAndLines) {
  TestVault vault;
  vault.lecture(kDir);
  // Planted before the first writer starts, so a kill ahead of its first replacement still finds
  // whole documents. Round -1 cannot be confused with the writers' rounds, 0 to 29.
  vault.put(std::string(kDir) + "/notes.md", testing::crash_document(-1, 0, 100));
  vault.put(std::string(kDir) + "/transcript.md", testing::crash_document(-1, 1, 100));
  std::mt19937 random(kSeed);
  std::uniform_int_distribution<int> delay_us(0, 30'000);
  Findings findings;
  for (int round = 0; round < kKills; ++round) {
    testing::ReadyChild writer(
        {VORN_LECTURE_WRITER_CHILD, vault.vault(), std::string(kDir), std::to_string(round)});
    ASSERT_TRUE(writer.wait_ready()) << "round " << round << ": the writer did not start";
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    const int status = writer.kill_and_reap();
    // Ending by SIGKILL shows that the writer was still running when it was hit; a normal exit
    // would mean that the round tested no interruption.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "round " << round << ": the writer ended by itself, status " << status;
    check_lecture(vault, findings);
    // A failed ASSERT in check_lecture returns from that helper alone, so the test has to stop
    // itself here.
    if (HasFatalFailure()) return;
  }
  // Every round wrote before it was killed, so each left a version behind.
  EXPECT_GE(findings.document_versions.size(), static_cast<std::size_t>(kKills));
  EXPECT_GE(findings.lines, static_cast<std::size_t>(kKills));
  RecordProperty("appended_lines", static_cast<int>(findings.lines));
  RecordProperty("stray_temporary_files", testing::temporary_files_in(vault.root() / kDir));
  std::cout << "crash test: " << kKills << " kills, " << findings.lines << " whole lines, "
            << findings.document_versions.size() << " document versions seen, "
            << testing::temporary_files_in(vault.root() / kDir) << " stray temporary files\n";
}

}  // namespace
}  // namespace vorn
