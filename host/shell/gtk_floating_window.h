// The captions window: frameless, above other windows, created on demand and
// placed where it was last left (floating.json in the data directory) or in
// the bottom-right corner. Event-loop thread only, but for the bounds saver,
// which waits on a thread of its own.
#pragma once

#include <gtk/gtk.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "shell/shell.h"

namespace vorn::shell {

class FloatingWindow {
 public:
  FloatingWindow(std::string url, std::function<Rgb()> background);
  ~FloatingWindow();
  FloatingWindow(const FloatingWindow&) = delete;
  FloatingWindow& operator=(const FloatingWindow&) = delete;

  bool exists() const { return window_ != nullptr; }
  bool visible() const;
  // Gets or creates the window, placed but hidden; false when it cannot be built.
  bool ensure();
  void show();
  void hide();
  void destroy();
  void set_pinned(bool pinned);
  void begin_drag();
  // Forgets the saved bounds and returns to the default size and place.
  void reset_bounds();
  void paint(Rgb color);

 private:
  void place();
  void place_by_default();
  void on_moved_or_resized();
  void save_bounds();

  std::string url_;
  std::function<Rgb()> background_;
  GtkWidget* window_ = nullptr;  // owned by GTK; cleared when destroyed
  GtkWidget* view_ = nullptr;
  // Shared with a saver thread that may outlive the window.
  std::shared_ptr<std::atomic<bool>> save_pending_ = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<std::atomic<FloatingWindow*>> alive_;
};

}  // namespace vorn::shell
