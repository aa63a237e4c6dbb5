#include "app/lifecycle.h"

#include "app/run_record.h"
#include "core/log.h"
#include "core/signal_stack.h"

namespace vorn {

Lifecycle::Lifecycle(shell::Shell& shell, bridge::EventSink& events, TrayState& tray,
                     AudioEngine& audio)
    : shell_(shell), events_(events), tray_(tray), audio_(audio) {}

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

bool Lifecycle::hide_main() {
  if (!tray_.available) return false;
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
