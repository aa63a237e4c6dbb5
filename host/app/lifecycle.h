// Showing and hiding the main window on the page's request, the fallback that
// shows it anyway, the quit handshake with the page and its watchdog, the
// exit procedure, and the end of the desktop session.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string_view>
#include <thread>

#include "app/state_objects.h"
#include "bridge/events.h"
#include "shell/shell.h"

namespace vorn {

class Lifecycle {
 public:
  Lifecycle(shell::Shell& shell, bridge::EventSink& events, AudioEngine& audio,
            std::chrono::milliseconds quit_wait = kQuitWait);
  ~Lifecycle();
  Lifecycle(const Lifecycle&) = delete;
  Lifecycle& operator=(const Lifecycle&) = delete;

  // Un-minimise, show, note it, tell the page, focus.
  Result<void> show_main();
  // Only with a tray to come back through; true when the window was hidden.
  bool hide_main();

  // Shows the window after `delay` unless the page asked for it first.
  void start_show_fallback(std::chrono::milliseconds delay);

  // The tray's Quit: without a main window the exit procedure runs at once;
  // otherwise the page hears "vorn:quit-request" and must acknowledge within
  // `quit_wait`, or the exit procedure runs anyway.
  void quit_request(bool main_window_exists);
  // The main window's close: the page hears "vorn:close-request" and decides
  // (hide, ask, quit) under the same handshake and watchdog as a quit request,
  // so a page that never answers cannot keep the window from closing.
  void close_request();
  void acknowledge_quit() { pending_quit_ = 0; }
  // Once per process, whichever trigger comes first.
  void exit_procedure();
  // The desktop session ends: the recording is finished and the run record
  // says so; the process keeps running until the system ends it.
  void session_end();

  static constexpr std::chrono::milliseconds kQuitWait{3000};

 private:
  void ask_page(std::string_view event, std::string_view payload);

  shell::Shell& shell_;
  bridge::EventSink& events_;
  AudioEngine& audio_;
  const std::chrono::milliseconds quit_wait_;
  std::atomic<bool> main_shown_ = false;
  std::atomic<bool> exiting_ = false;
  std::atomic<std::uint64_t> quit_counter_ = 0;
  std::atomic<std::uint64_t> pending_quit_ = 0;
  std::mutex fallback_mutex_;
  std::condition_variable_any fallback_wake_;
  std::jthread fallback_;
};

}  // namespace vorn
