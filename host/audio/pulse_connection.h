// One connection to the PulseAudio server (or pipewire-pulse), driven by its
// own plain main loop on the thread that owns it. Queries run the loop until
// their answer is in. The only place besides the record stream that touches
// pa_* handles.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "audio/audio_error.h"

struct pa_context;
struct pa_mainloop;
struct pa_operation;

namespace vorn::audio {

struct PulseServerInfo {
  std::string default_sink;
  std::string default_source;
};

struct PulseDevice {
  std::uint32_t index = 0;
  std::string name;
  std::string description;
  std::uint32_t rate = 0;
  std::uint8_t channels = 0;
  std::string monitor_source;  // sinks only
  bool is_monitor = false;     // sources only: the monitor of a sink
};

struct PulseSinkInput {
  std::uint32_t index = 0;
  std::uint32_t sink = 0;
  std::optional<std::uint32_t> process_id;
  std::string application;  // the program's own name, else its binary's
  std::string icon;
  bool corked = false;  // paused by the program: nothing is playing
};

class PulseConnection {
 public:
  static AudioResult<PulseConnection> connect();

  PulseConnection(PulseConnection&&) noexcept;
  PulseConnection& operator=(PulseConnection&&) noexcept;
  ~PulseConnection();

  AudioResult<PulseServerInfo> server_info();
  AudioResult<std::vector<PulseDevice>> sinks();
  AudioResult<std::vector<PulseDevice>> sources();
  AudioResult<PulseDevice> sink_by_name(std::string_view name);
  AudioResult<PulseDevice> sink_by_index(std::uint32_t index);
  AudioResult<PulseDevice> source_by_name(std::string_view name);
  AudioResult<std::vector<PulseSinkInput>> sink_inputs();

  // Polls the loop once, waiting at most `timeout` for something to happen.
  void iterate(std::chrono::milliseconds timeout);
  // The server's text for the last failure of this connection.
  std::string last_error() const;
  bool alive() const;

  pa_context* context() const { return context_.get(); }

 private:
  struct LoopDeleter {
    void operator()(pa_mainloop* loop) const;
  };
  struct ContextDeleter {
    void operator()(pa_context* context) const;
  };

  PulseConnection(std::unique_ptr<pa_mainloop, LoopDeleter> loop,
                  std::unique_ptr<pa_context, ContextDeleter> context);
  // Runs the loop until the operation is done; false on time-out or a dead
  // connection (the operation is then cancelled).
  bool await(pa_operation* operation);

  std::unique_ptr<pa_mainloop, LoopDeleter> loop_;
  std::unique_ptr<pa_context, ContextDeleter> context_;
};

}  // namespace vorn::audio
