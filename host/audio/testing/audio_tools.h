// The command-line tools of the test audio server, run without a shell:
// espeak-ng to make speech, paplay to play it into a device, pactl to change
// the server, ffmpeg to decode what was recorded.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vorn::audio::testing {

// The whole file, or "" when it cannot be read.
std::string file_bytes(const std::filesystem::path& path);

// True when the test script started a server for us (tools/with_pulse.sh).
bool test_server_running();

// The test server's process, when the test script said which it is.
std::optional<pid_t> test_server_pid();

// Holds the test server stopped (SIGSTOP) for its lifetime, as a loaded
// machine that does not schedule it would; SIGCONT when it goes.
class ServerPause {
 public:
  explicit ServerPause(pid_t server);
  ~ServerPause();
  ServerPause(const ServerPause&) = delete;
  ServerPause& operator=(const ServerPause&) = delete;

 private:
  pid_t server_;
};

// Runs a program to its end; its standard output, or nullopt when it failed.
std::optional<std::string> run_tool(const std::vector<std::string>& argv);

// espeak-ng's rendering of `text` as a WAV file.
std::filesystem::path speak(const std::string& text, const std::filesystem::path& wav);

struct Decoded {
  int exit_status = -1;
  std::string pcm;     // mono s16le at the rate asked for
  std::string errors;  // what FFmpeg printed
  std::size_t samples() const { return pcm.size() / 2; }
};

// `ffmpeg -v error -i <file> -f s16le -ar <rate> -ac 1 -`, as a player would
// see the file. At 48 kHz, Opus comes out as decoded, with no resampler
// between the file's granule positions and the count.
Decoded ffmpeg_decode(const std::filesystem::path& file, int rate = 16000);

// A program playing a file into a sink, killed when it goes out of scope.
// `latency` is how much it keeps buffered in the server: by default a
// player's usual small buffer, since with paplay's default of two seconds the
// null sink would render in two-second bursts.
class Player {
 public:
  Player(const std::filesystem::path& wav, const std::string& sink,
         std::chrono::milliseconds latency = std::chrono::milliseconds(50));
  ~Player();
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  pid_t pid() const { return pid_; }
  // True when it played to the end.
  bool wait();

 private:
  pid_t pid_ = -1;
};

}  // namespace vorn::audio::testing
