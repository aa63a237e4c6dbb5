/*
 * Starts the host with a controlled environment, its stdout on a pipe and its stderr in a file
 * under the home folder. The constructor returns only after read_address has taken the port and
 * token from the listening line. From then on the process is tracked through status_, which wait
 * fills once the child is reaped and the destructor consults before killing.
 */
#include "testing/host_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <vector>

namespace vorn::testing {

namespace {

constexpr std::string_view kListening = "vorn listening on ";
constexpr auto kStartTimeout = std::chrono::seconds(20);

}  // namespace

HostProcess::HostProcess(const std::string& executable, const std::filesystem::path& data_dir,
                         const std::filesystem::path& home) {
  int pipe_fds[2];
  // Close-on-exec keeps both original pipe ends out of the child; the copy dup2 makes on its
  // stdout stays open. With the parent's write end closed after the spawn, the child's exit can
  // show up as end of file.
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  const std::string stderr_file = (home / "host-stderr.txt").string();

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderr_file.c_str(),
                                   O_WRONLY | O_CREAT | O_APPEND, 0644);

  // The environment is built from nothing, so variables not listed here or below do not reach the
  // host.
  std::vector<std::string> env = {"VORN_DATA_DIR=" + data_dir.string(), "HOME=" + home.string()};
  // The search path, and the test's audio server and speech model when it
  // names them.
  for (const char* name : {"PATH", "PULSE_SERVER", "VORN_SPEECH_MODEL"}) {
    if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
  }
  // These pointers refer into the strings of env, which must be complete by now: a later push_back
  // could move them.
  std::vector<char*> envp;
  for (auto& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string program = executable;
  std::string headless = "--headless";
  char* argv[] = {program.data(), headless.data(), nullptr};

  // posix_spawn returns its error number instead of setting errno, and takes the program as a path
  // without searching PATH.
  const int spawned = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  stdout_fd_ = pipe_fds[0];
  if (spawned != 0) {
    ::close(stdout_fd_);
    throw std::runtime_error("cannot start " + executable);
  }
  read_address();
}

HostProcess::~HostProcess() {
  // A stored status means the child was already reaped and its pid may belong to another process,
  // so no signal is sent. Otherwise the wait after the kill collects the child.
  if (!status_) {
    ::kill(pid_, SIGKILL);
    wait(std::chrono::seconds(10));
  }
  ::close(stdout_fd_);
}

// Collects stdout until the listening line is complete, then cuts the port and token out of its
// URL. Earlier output is skipped, and a timeout, end of file or unexpected address throws.
void HostProcess::read_address() {
  std::string output;
  const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
  auto line_complete = [&output] {
    const std::size_t at = output.find(kListening);
    // The line may arrive in pieces, so the newline after the marker is required before the URL is
    // cut out.
    return at != std::string::npos && output.find('\n', at) != std::string::npos;
  };
  while (!line_complete()) {
    // The remaining time is computed anew each round, so a host that keeps printing other output
    // cannot extend the deadline.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd ready{.fd = stdout_fd_, .events = POLLIN, .revents = 0};
    if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
      throw std::runtime_error("no listening line from the host");
    }
    std::array<char, 512> buffer{};
    const ssize_t got = ::read(stdout_fd_, buffer.data(), buffer.size());
    if (got <= 0) throw std::runtime_error("host closed stdout: " + output);
    output.append(buffer.data(), static_cast<std::size_t>(got));
  }
  const std::size_t start = output.find(kListening) + kListening.size();
  const std::string url = output.substr(start, output.find('\n', start) - start);
  const std::string_view host = "http://127.0.0.1:";
  const std::size_t slash = url.find('/', host.size());
  const std::size_t fragment = url.find("#t=");
  if (!url.starts_with(host) || slash == std::string::npos || fragment == std::string::npos) {
    throw std::runtime_error("unexpected address: " + url);
  }
  port_ = static_cast<std::uint16_t>(std::stoi(url.substr(host.size(), slash - host.size())));
  token_ = url.substr(fragment + 3);
}

void HostProcess::send_signal(int signal) const { ::kill(pid_, signal); }

// Polls every 20 ms without blocking in waitpid. The child is checked before the deadline, so a
// zero timeout still makes one attempt. A child can be reaped only once, so the status is kept and
// later calls return it immediately.
std::optional<int> HostProcess::wait(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!status_) {
    int status = 0;
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      status_ = status;
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return status_;
}

}  // namespace vorn::testing
