/*
 * Starts programs directly with posix_spawnp, passing arguments as an array that no shell
 * interprets, and turns their output and exit status into values or exceptions. spawn and
 * exited_cleanly are the shared start and reap steps; run_tool captures output through a pipe,
 * while ffmpeg_decode collects it in scratch files read after the process ends. Player and
 * ServerPause tie a playing or stopped process to a C++ scope.
 */
#include "audio/testing/audio_tools.h"

#include "testing/temp_dir.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <array>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

extern char** environ;

namespace vorn::audio::testing {

namespace {

// The pointers borrow from argv's strings, so argv must outlive the result; the final null ends
// the list for posix_spawnp.
std::vector<char*> c_args(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  return args;
}

// Returns -1 when the program cannot be started; otherwise the caller has a child to wait for.
pid_t spawn(const std::vector<std::string>& argv, posix_spawn_file_actions_t* actions) {
  pid_t pid = -1;
  auto args = c_args(argv);
  if (posix_spawnp(&pid, args[0], actions, nullptr, args.data(), environ) != 0) return -1;
  return pid;
}

bool exited_cleanly(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

std::string file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool test_server_running() { return std::getenv("VORN_TEST_PULSE") != nullptr; }

std::optional<pid_t> test_server_pid() {
  const char* text = std::getenv("VORN_TEST_PULSE_PID");
  if (text == nullptr) return std::nullopt;
  pid_t pid = 0;
  const char* end = text + std::strlen(text);
  const auto [stop, ec] = std::from_chars(text, end, pid);
  // The whole text must be a positive number: "12x" stops early, and kill would take 0 or a
  // negative value as a process group.
  if (ec != std::errc{} || stop != end || pid <= 0) return std::nullopt;
  return pid;
}

ServerPause::ServerPause(pid_t server) : server_(server) {
  if (kill(server_, SIGSTOP) != 0) throw std::runtime_error("cannot stop the test server");
}

ServerPause::~ServerPause() { kill(server_, SIGCONT); }

std::optional<std::string> run_tool(const std::vector<std::string>& argv) {
  std::array<int, 2> pipe_fds{};
  if (pipe(pipe_fds.data()) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
  const pid_t pid = spawn(argv, &actions);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's write end must go before the loop, since read reports end of file once all write
  // ends are closed.
  close(pipe_fds[1]);
  std::string output;
  std::array<char, 65536> buffer{};
  // Draining comes before waiting: a child facing a full pipe would block in its write and not
  // exit.
  for (ssize_t got = 0; (got = read(pipe_fds[0], buffer.data(), buffer.size())) > 0;) {
    output.append(buffer.data(), static_cast<std::size_t>(got));
  }
  close(pipe_fds[0]);
  if (pid < 0 || !exited_cleanly(pid)) return std::nullopt;
  return output;
}

std::filesystem::path speak(const std::string& text, const std::filesystem::path& wav) {
  if (!run_tool({"espeak-ng", "-v", "en", "-s", "150", "-w", wav.string(), text})) {
    throw std::runtime_error("espeak-ng failed");
  }
  return wav;
}

Decoded ffmpeg_decode(const std::filesystem::path& file, int rate) {
  const vorn::testing::TempDir scratch;
  const std::string out = (scratch.path() / "pcm").string();
  const std::string err = (scratch.path() / "err").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // With files instead of pipes the parent can simply wait, however much either stream holds.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT, 0600);
  const pid_t pid = spawn({"ffmpeg", "-nostdin", "-v", "error", "-i", file.string(), "-f", "s16le",
                           "-ar", std::to_string(rate), "-ac", "1", "-"},
                          &actions);
  posix_spawn_file_actions_destroy(&actions);
  Decoded decoded;
  if (pid > 0) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Death by a signal gives -1, the same value as a failed start.
    decoded.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  decoded.pcm = file_bytes(out);
  decoded.errors = file_bytes(err);
  return decoded;
}

Player::Player(const std::filesystem::path& wav, const std::string& sink,
               std::chrono::milliseconds latency)
    : pid_(spawn(
          {"paplay", "--latency-msec=" + std::to_string(latency.count()), "-d", sink, wav.string()},
          nullptr)) {
  if (pid_ < 0) throw std::runtime_error("paplay did not start");
}

Player::~Player() {
  // wait() leaves -1 after reaping, so a number the system may have reused is not signalled.
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

bool Player::wait() {
  const bool ok = exited_cleanly(pid_);
  pid_ = -1;
  return ok;
}

}  // namespace vorn::audio::testing
