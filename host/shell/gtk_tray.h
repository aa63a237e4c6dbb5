// The tray icon: a status-notifier item (libayatana-appindicator) with the
// application's menu, its icon badged with the session state. Event-loop
// thread only.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>

#include "core/error.h"
#include "shell/shell.h"
#include "shell/tray_badge.h"

namespace vorn::shell {

class GtkTray {
 public:
  // Builds the icon and its menu with the built-in texts; nullptr (and a
  // "tray.create_failed" warning) when that fails.
  static std::unique_ptr<GtkTray> create(const ShellHandlers& handlers,
                                         std::function<bool()> main_window_exists);
  ~GtkTray();
  GtkTray(const GtkTray&) = delete;
  GtkTray& operator=(const GtkTray&) = delete;

  // Whether a status-notifier host shows the icon; any thread.
  bool available() const { return available_->load(); }

  // The badge, the tooltip and the menu texts. "tray.update_failed".
  Result<void> update(const TrayModel& model, TrayIconState state);

 private:
  struct Parts;
  explicit GtkTray(std::unique_ptr<Parts> parts);

  std::unique_ptr<Parts> parts_;
  std::shared_ptr<std::atomic<bool>> available_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace vorn::shell
