/*
 * Stands in for a desktop where there is none: window, tray and captions calls return fixed
 * answers at once, and nothing is drawn. The only real state is the exit flag, which
 * request_exit() sets under the mutex to release the thread blocked in run_event_loop().
 */
#include "shell/headless_shell.h"

#include <condition_variable>
#include <mutex>

namespace vorn::shell {

namespace {

// The page is in someone's browser: no windows, tray or hotkeys of our own.
class HeadlessShell : public Shell {
 public:
  // The handlers are dropped, so none of them ever runs with this shell.
  void set_handlers(ShellHandlers) override {}

  // Succeeds so that start-up can go on; both URLs are ignored and the destroyed callback is never
  // called.
  Result<void> create_main_window(const std::string&, const std::string&,
                                  std::function<void()>) override {
    return {};
  }

  Result<void> show_main() override { return {}; }
  Result<void> focus_main() override { return {}; }
  bool hide_main() override { return false; }
  // Agrees with hide_main(): the page counts as in view, and nothing here can hide it.
  bool main_in_view() override { return true; }
  void set_background(WindowKind, Rgb) override {}
  void start_drag(WindowKind) override {}

  Result<bool> floating_is_visible() override { return false; }
  // Asking for visibility is answered with false, but requests that need a captions window fail,
  // so callers can tell that none will appear.
  Result<void> floating_set_visible(bool) override { return fail("floating.create_failed"); }
  Result<void> floating_toggle() override { return fail("floating.create_failed"); }
  Result<void> floating_pin(bool) override { return fail("floating.create_failed"); }
  void floating_reset_bounds() override {}
  Result<void> floating_prepare() override { return fail("floating.create_failed"); }
  void floating_release() override {}

  bool tray_available() override { return false; }
  Result<void> update_tray(const TrayModel&) override { return {}; }
  Result<std::vector<std::string>> set_hotkeys(const HotkeyMap&) override {
    return fail("hotkeys.unavailable");
  }

  Result<std::optional<std::string>> pick_folder(const std::string&,
                                                 const std::optional<std::string>&) override {
    return fail("shell.unavailable");
  }

  void run_event_loop() override {
    std::unique_lock lock(mutex_);
    // The predicate guards against spurious wake-ups and also covers an exit requested before the
    // loop started, in which case this returns at once.
    exit_requested_.wait(lock, [this] { return exiting_; });
  }

  void request_exit() override {
    {
      // The lock ends with this block, before the notify, so the woken thread does not have to
      // wait for it.
      const std::scoped_lock lock(mutex_);
      exiting_ = true;
    }
    exit_requested_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable exit_requested_;
  // Never set back to false: once exit is requested, any later run_event_loop() returns
  // immediately.
  bool exiting_ = false;
};

}  // namespace

std::unique_ptr<Shell> make_headless_shell() { return std::make_unique<HeadlessShell>(); }

}  // namespace vorn::shell
