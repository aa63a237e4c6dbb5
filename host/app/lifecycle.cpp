#include "app/lifecycle.h"

#include "app/run_record.h"
#include "core/log.h"
#include "core/signal_stack.h"

namespace vorn {

Lifecycle::Lifecycle(shell::Shell& shell, bridge::EventSink& events, AudioEngine& audio,
                     std::chrono::milliseconds quit_wait)
    : shell_(shell), events_(events), audio_(audio), quit_wait_(quit_wait) {}

Lifecycle::~Lifecycle() {
  if (fallback_.joinable()) {
    fallback_.request_stop();
    fallback_wake_.notify_all();
    fallback_.join();
  }
}

Result<void> Lifecycle::show_main() {
  VORN_TRY(shell_.show_main());
  main_shown_ = true;
  events_.emit("vorn:main-visible", true);
  return shell_.focus_main();
}

// Without a tray there would be no way back to a hidden window.
bool Lifecycle::hide_main() {
  if (!shell_.tray_available()) return false;
  if (!shell_.hide_main()) return false;
  events_.emit("vorn:main-visible", false);
  return true;
}

void Lifecycle::start_show_fallback(std::chrono::milliseconds delay) {
  fallback_ = std::jthread([this, delay](const std::stop_token& stop) {
    use_signal_stack();
    std::unique_lock lock(fallback_mutex_);
    if (fallback_wake_.wait_for(lock, stop, delay, [] { return false; })) return;
    if (stop.stop_requested() || main_shown_) return;
    log_warn("window.show_fallback");
    (void)show_main();
  });
}

void Lifecycle::quit_request(bool main_window_exists) {
  if (!main_window_exists) {
    exit_procedure();
    return;
  }
  ask_page("vorn:quit-request", "tray");
}

void Lifecycle::close_request() { ask_page("vorn:close-request", "main"); }

void Lifecycle::ask_page(std::string_view event, std::string_view payload) {
  const std::uint64_t request = ++quit_counter_;
  pending_quit_ = request;
  events_.emit(event, payload);
  // Only the watchdog whose request still stands acts; an acknowledgement or
  // a later request takes its place first.
  std::thread([this, request] {
    use_signal_stack();
    std::this_thread::sleep_for(quit_wait_);
    std::uint64_t expected = request;
    if (!pending_quit_.compare_exchange_strong(expected, 0)) return;
    log_warn("exit.frontend_unresponsive");
    exit_procedure();
  }).detach();
}

void Lifecycle::session_end() {
  run_record().session_end();
  audio_.finalize_at_exit();
}

void Lifecycle::exit_procedure() {
  if (exiting_.exchange(true)) return;
  log_info("app.exit");
  // The recording must be complete on disk before the process can end.
  audio_.finalize_at_exit();
  // A clean end leaves no run record, so the next start records no abnormal exit.
  run_record().clean_end();
  shell_.request_exit();
}

}  // namespace vorn
