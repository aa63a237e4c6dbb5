// Kills a real writer process with SIGKILL at random moments and checks that
// every document is some complete version and every appended line is whole.
#include <poll.h>
#include <signal.h>
#include <spawn.h>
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

extern char** environ;

namespace vorn {
namespace {
namespace fs = std::filesystem;
using testing::TestVault;

constexpr std::string_view kDir = ".vorn/recordings/crash";
constexpr int kKills = 30;
constexpr unsigned kSeed = 20240305;

// The writer, started with its standard output on a pipe.
class Writer {
 public:
  Writer(const std::string& vault, int round) {
    int fds[2];
    if (::pipe(fds) != 0) return;
    ready_ = fds[0];
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    const std::string program = VORN_LECTURE_WRITER_CHILD;
    const std::string dir(kDir);
    const std::string round_text = std::to_string(round);
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(vault.c_str()),
                    const_cast<char*>(dir.c_str()), const_cast<char*>(round_text.c_str()), nullptr};
    if (::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
  }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;
  ~Writer() {
    if (pid_ > 0) kill_and_reap();
    if (ready_ >= 0) ::close(ready_);
  }

  // True once the writer finished its first round of writes.
  bool wait_ready() const {
    pollfd ready{ready_, POLLIN, 0};
    char byte = 0;
    return pid_ > 0 && ::poll(&ready, 1, 20'000) == 1 && ::read(ready_, &byte, 1) == 1;
  }

  // The wait status of the killed writer.
  int kill_and_reap() {
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
  }

 private:
  pid_t pid_ = -1;
  int ready_ = -1;
};

struct Findings {
  std::set<std::string> document_versions;
  std::size_t lines = 0;
};

void check_lecture(const TestVault& vault, Findings& findings) {
  for (const char* document : {"notes.md", "transcript.md"}) {
    const auto text = vault.get(std::string(kDir) + "/" + document);
    ASSERT_TRUE(text.has_value()) << document << " vanished";
    ASSERT_TRUE(testing::is_whole_document(*text)) << document << " is torn";
    findings.document_versions.insert(text->substr(0, text->find(" line ")));
  }
  const std::string lines = vault.get(std::string(kDir) + "/sentences.jsonl").value_or("");
  ASSERT_TRUE(lines.empty() || lines.ends_with('\n')) << "the last line was cut";
  findings.lines = 0;
  for (std::size_t start = 0; start < lines.size();) {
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
  vault.put(std::string(kDir) + "/notes.md", testing::crash_document(-1, 0, 100));
  vault.put(std::string(kDir) + "/transcript.md", testing::crash_document(-1, 1, 100));
  std::mt19937 random(kSeed);
  std::uniform_int_distribution<int> delay_us(0, 30'000);
  Findings findings;
  for (int round = 0; round < kKills; ++round) {
    Writer writer(vault.vault(), round);
    ASSERT_TRUE(writer.wait_ready()) << "round " << round << ": the writer did not start";
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    const int status = writer.kill_and_reap();
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "round " << round << ": the writer ended by itself, status " << status;
    check_lecture(vault, findings);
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
