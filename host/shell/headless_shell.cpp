#include "shell/headless_shell.h"

#include <condition_variable>
#include <cstdio>
#include <mutex>

namespace vorn::shell {

namespace {

class HeadlessShell : public Shell {
 public:
  Result<void> create_main_window(const std::string& page_url, std::function<void()>) override {
    std::printf("vorn listening on %s\n", page_url.c_str());
    std::fflush(stdout);
    return {};
  }

  Result<void> show_main() override { return {}; }
  Result<void> focus_main() override { return {}; }
  bool hide_main() override { return false; }
  // The page is in someone's browser: there is no window to paint.
  void set_background(WindowKind, Rgb) override {}

  Result<std::optional<std::string>> pick_folder(const std::string&,
                                                 const std::optional<std::string>&) override {
    return fail("shell.unavailable");
  }

  void run_event_loop() override {
    std::unique_lock lock(mutex_);
    exit_requested_.wait(lock, [this] { return exiting_; });
  }

  void request_exit() override {
    {
      const std::scoped_lock lock(mutex_);
      exiting_ = true;
    }
    exit_requested_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable exit_requested_;
  bool exiting_ = false;
};

}  // namespace

std::unique_ptr<Shell> make_headless_shell() { return std::make_unique<HeadlessShell>(); }

}  // namespace vorn::shell
