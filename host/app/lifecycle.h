// Showing and hiding the main window on the page's request, the fallback that
// shows it anyway, the quit handshake with the page, and the exit procedure.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "app/state_objects.h"
#include "bridge/events.h"
#include "shell/shell.h"

namespace vorn {

class Lifecycle {
 public:
  Lifecycle(shell::Shell& shell, bridge::EventSink& events, TrayState& tray, AudioEngine& audio);
  ~Lifecycle();
  Lifecycle(const Lifecycle&) = delete;
  Lifecycle& operator=(const Lifecycle&) = delete;

  // Un-minimise, show, note it, tell the page, focus.
  Result<void> show_main();
  // Only with a tray to come back through; true when the window was hidden.
  bool hide_main();

  // Shows the window after `delay` unless the page asked for it first.
  void start_show_fallback(std::chrono::milliseconds delay);

  void acknowledge_quit() { pending_quit_ = 0; }
  // Once per process, whichever trigger comes first.
  void exit_procedure();

 private:
  shell::Shell& shell_;
  bridge::EventSink& events_;
  TrayState& tray_;
  AudioEngine& audio_;
  std::atomic<bool> main_shown_ = false;
  std::atomic<bool> exiting_ = false;
  std::atomic<std::uint64_t> pending_quit_ = 0;
  std::mutex fallback_mutex_;
  std::condition_variable_any fallback_wake_;
  std::jthread fallback_;
};

}  // namespace vorn
