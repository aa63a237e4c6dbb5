// Files held by another program, made real with Linux conditions that
// is_busy() counts and a test can produce: a rename onto a mount point fails
// with EBUSY, opening a running executable for writing fails with ETXTBSY,
// and another holder's lock makes an append wait. Each is held for 600 ms
// (the retries outlast it) and for 2 s (they do not).
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "store/lecture_test_support.h"
#include "store/lecture_text.h"

extern char** environ;

namespace vorn {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::TestVault;

constexpr std::string_view kDir = "Algebra/L";

// A private mount namespace for this thread and the threads it starts, so
// that nothing mounted here is seen outside the test.
bool enter_private_mount_namespace() {
  static const bool entered = ::unshare(CLONE_NEWNS) == 0 &&
                              ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
  return entered;
}

// Another file mounted over `target`: renames onto it fail with EBUSY until
// `hold` has passed.
class MountHold {
 public:
  MountHold(const fs::path& source, fs::path target) : target_(std::move(target)) {
    mounted_ = ::mount(source.c_str(), target_.c_str(), nullptr, MS_BIND, nullptr) == 0;
  }
  MountHold(const MountHold&) = delete;
  MountHold& operator=(const MountHold&) = delete;
  ~MountHold() { release(); }

  bool mounted() const { return mounted_; }
  void release_after(std::chrono::milliseconds hold) {
    releaser_ = std::jthread([this, hold] {
      std::this_thread::sleep_for(hold);
      release();
    });
  }

 private:
  void release() {
    if (mounted_.exchange(false)) ::umount2(target_.c_str(), MNT_DETACH);
  }

  fs::path target_;
  std::atomic<bool> mounted_ = false;
  std::jthread releaser_;
};

bool rename_is_refused_as_busy(const fs::path& target) {
  const fs::path probe = target.parent_path() / "probe";
  std::ofstream(probe) << "probe";
  const bool busy = std::rename(probe.c_str(), target.c_str()) != 0 && errno == EBUSY;
  fs::remove(probe);
  return busy;
}

TEST(LectureBusy, WriteWaitsForATargetHeldBusy) {
  if (!enter_private_mount_namespace()) {
    GTEST_SKIP() << "needs the right to mount (CAP_SYS_ADMIN) to hold a file busy";
  }
  struct Case {
    std::chrono::milliseconds hold;
    std::string outcome;
  };
  for (const Case& c : {Case{600ms, "(success)"}, Case{2000ms, "lecture.busy: resource busy"}}) {
    TestVault vault;
    const fs::path lecture = vault.lecture(kDir);
    vault.put("Algebra/L/notes.md", "old");
    vault.put("holder", "held");
    Result<void> result;
    {
      MountHold hold(vault.root() / "holder", lecture / "notes.md");
      ASSERT_TRUE(hold.mounted());
      ASSERT_TRUE(rename_is_refused_as_busy(lecture / "notes.md"));
      hold.release_after(c.hold);
      result = lecture_write(vault.vault(), kDir, "notes.md", "new", std::nullopt);
    }
    EXPECT_EQ(result ? std::string("(success)") : result.error().text(), c.outcome);
    EXPECT_EQ(testing::temporary_files_in(lecture), 0) << "no temporary file is left behind";
    EXPECT_EQ(vault.get("Algebra/L/notes.md"), result ? "new" : "old");
  }
}

// A copy of `sleep` run from the lecture file itself: while it runs, the
// file cannot be opened for writing.
class ExecutableHold {
 public:
  ExecutableHold(const fs::path& file, std::chrono::milliseconds hold) {
    const std::string seconds = std::to_string(static_cast<double>(hold.count()) / 1000.0);
    const std::string program = file.string();
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(seconds.c_str()),
                    nullptr};
    if (::posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv, environ) != 0) pid_ = -1;
  }
  ExecutableHold(const ExecutableHold&) = delete;
  ExecutableHold& operator=(const ExecutableHold&) = delete;
  ~ExecutableHold() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }

  // Waits until the kernel refuses writers, which it does once exec is done.
  static bool wait_until_busy(const fs::path& file) {
    for (int i = 0; i < 2000; ++i) {
      const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND);
      if (fd >= 0) ::close(fd);
      if (fd < 0 && errno == ETXTBSY) return true;
      std::this_thread::sleep_for(1ms);
    }
    return false;
  }

 private:
  pid_t pid_ = -1;
};

std::optional<fs::path> sleep_program() {
  for (const char* candidate : {"/usr/bin/sleep", "/bin/sleep"}) {
    if (fs::exists(candidate)) return fs::path(candidate);
  }
  return std::nullopt;
}

TEST(LectureBusy, AppendWaitsForAFileHeldBusy) {
  const auto sleep = sleep_program();
  if (!sleep) GTEST_SKIP() << "no sleep program to hold a file with";
  struct Case {
    std::chrono::milliseconds hold;
    std::string outcome;
  };
  for (const Case& c :
       {Case{600ms, "(success)"}, Case{2000ms, "lecture.busy: executable file busy"}}) {
    TestVault vault;
    const fs::path events = vault.lecture(kDir) / "events.jsonl";
    fs::copy_file(*sleep, events);
    fs::permissions(events, fs::perms::owner_all);
    const auto before = vault.get("Algebra/L/events.jsonl");
    ASSERT_NE(before.value_or("\n").back(), '\n') << "the holder must not end with a line feed";
    Result<void> result;
    {
      const ExecutableHold hold(events, c.hold);
      if (!ExecutableHold::wait_until_busy(events)) {
        GTEST_SKIP() << "the temporary folder does not run programs, so nothing holds the file";
      }
      result = lecture_append(vault.vault(), kDir, "events.jsonl", "{\"e\":1}");
    }
    EXPECT_EQ(result ? std::string("(success)") : result.error().text(), c.outcome);
    EXPECT_EQ(vault.get("Algebra/L/events.jsonl"), result ? *before + "\n{\"e\":1}\n" : before);
  }
}

// Appenders lock the file while they look at its end and write; a lock held
// by another program is waited for like any other busy file.
TEST(LectureBusy, AppendWaitsForAForeignLock) {
  struct Case {
    std::chrono::milliseconds hold;
    std::string outcome;
  };
  for (const Case& c :
       {Case{600ms, "(success)"}, Case{2000ms, "lecture.busy: operation would block"}}) {
    TestVault vault;
    const fs::path events = vault.lecture(kDir) / "events.jsonl";
    vault.put("Algebra/L/events.jsonl", "{}\n");
    const int held = ::open(events.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    Result<void> result;
    {
      const std::jthread release([&] {
        std::this_thread::sleep_for(c.hold);
        ::close(held);
      });
      result = lecture_append(vault.vault(), kDir, "events.jsonl", "{\"e\":1}");
    }
    EXPECT_EQ(result ? std::string("(success)") : result.error().text(), c.outcome);
    EXPECT_EQ(vault.get("Algebra/L/events.jsonl"), result ? "{}\n{\"e\":1}\n" : "{}\n");
  }
}

}  // namespace
}  // namespace vorn
