// A child process for crash tests: started with its standard output on a
// pipe, on which it writes one byte once it is busy with the work the test
// wants to interrupt, then killed with SIGKILL.
#pragma once

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <string>
#include <vector>

extern char** environ;

namespace vorn::testing {

class ReadyChild {
 public:
  explicit ReadyChild(std::vector<std::string> argv) {
    std::array<int, 2> fds{};
    if (::pipe(fds.data()) != 0) return;
    ready_ = fds[0];
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<char*> args;
    for (auto& arg : argv) args.push_back(arg.data());
    args.push_back(nullptr);
    if (::posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
  }
  ReadyChild(const ReadyChild&) = delete;
  ReadyChild& operator=(const ReadyChild&) = delete;
  ~ReadyChild() {
    if (pid_ > 0) kill_and_reap();
    if (ready_ >= 0) ::close(ready_);
  }

  // True once the child said it is ready, within 20 s.
  bool wait_ready() const {
    pollfd ready{ready_, POLLIN, 0};
    char byte = 0;
    return pid_ > 0 && ::poll(&ready, 1, 20'000) == 1 && ::read(ready_, &byte, 1) == 1;
  }

  // The wait status of the killed child.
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

}  // namespace vorn::testing
