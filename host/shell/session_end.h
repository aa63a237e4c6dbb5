// Knowing when the desktop session ends: logind announcing a shutdown or
// reboot (PrepareForShutdown on the system bus, from logind itself and no
// one else), and the X display going away under the host at log-out.
#pragma once

#include <functional>
#include <memory>

namespace vorn::shell {

class SessionEndWatch {
 public:
  // Runs `on_end` on the event-loop thread when the session ends; nullptr
  // (and the warning "app.session_end_hook_failed") when nothing can be
  // watched.
  static std::unique_ptr<SessionEndWatch> start(std::function<void()> on_end);
  ~SessionEndWatch();
  SessionEndWatch(const SessionEndWatch&) = delete;
  SessionEndWatch& operator=(const SessionEndWatch&) = delete;

 private:
  struct Subscription;
  explicit SessionEndWatch(std::unique_ptr<Subscription> subscription);

  std::unique_ptr<Subscription> subscription_;
};

}  // namespace vorn::shell
