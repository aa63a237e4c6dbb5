// The command-line tools of the test audio server, run without a shell:
// espeak-ng to make speech, paplay to play it into a device, pactl to change
// the server, ffmpeg to decode what was recorded.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vorn::audio::testing {

// True when the test script started a server for us (tools/with_pulse.sh).
bool test_server_running();

// Runs a program to its end; its standard output, or nullopt when it failed.
std::optional<std::string> run_tool(const std::vector<std::string>& argv);

// espeak-ng's rendering of `text` as a WAV file.
std::filesystem::path speak(const std::string& text, const std::filesystem::path& wav);

// Decodes any audio file to 16 kHz mono 16-bit samples with ffmpeg.
std::optional<std::vector<std::int16_t>> decode_to_pcm16k(const std::filesystem::path& file);

// A program playing a file into a sink, killed when it goes out of scope.
class Player {
 public:
  Player(const std::filesystem::path& wav, const std::string& sink);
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
