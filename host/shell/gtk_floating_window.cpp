/*
 * Builds, places and remembers the captions window. ensure creates it hidden and calls place,
 * which takes the saved bounds if they are usable and the default corner if not. Each move or
 * resize leads through on_moved_or_resized to a delayed save_bounds, which writes the file that
 * place reads next time. The delay is spent on a separate thread that holds only shared state, so
 * the object may be gone when it ends. GTK may destroy the widget on its own, so the methods test
 * the window pointer before using it.
 */
#include "shell/gtk_floating_window.h"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>
#include <vector>

#include "core/atomic_write.h"
#include "core/data_dir.h"
#include "core/signal_stack.h"
#include "core/whole_file.h"
#include "shell/floating_bounds.h"
#include "shell/gtk_web_view.h"
#include "shell/gtk_window_drag.h"

namespace vorn::shell {

namespace {

namespace fs = std::filesystem;

// Logical pixels, as GTK takes them; a monitor with scale 2 shows the window 840 by 400 physical
// pixels large.
constexpr int kDefaultWidth = 420;
constexpr int kDefaultHeight = 200;
constexpr auto kSaveDelay = std::chrono::milliseconds(500);
constexpr std::uintmax_t kMaxBoundsFileBytes = 4096;

std::optional<fs::path> bounds_file() {
  const auto dir = data_dir();
  if (!dir) return std::nullopt;
  return *dir / "floating.json";
}

// No data directory, no readable file and text that does not parse all give nullopt, which place
// answers with the default corner.
std::optional<FloatingBounds> saved_bounds() {
  const auto file = bounds_file();
  if (!file) return std::nullopt;
  const auto text = read_file_if_readable(*file, kMaxBoundsFileBytes);
  if (!text) return std::nullopt;
  return parse_floating_bounds(*text);
}

std::vector<ScreenRect> monitors_in_pixels(GdkDisplay* display) {
  std::vector<ScreenRect> rects;
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    GdkRectangle area;
    gdk_monitor_get_geometry(monitor, &area);
    const int scale = gdk_monitor_get_scale_factor(monitor);
    // Widened to 64 bits before multiplying, and put in physical pixels to match the saved bounds
    // they are compared with.
    rects.push_back({std::int64_t{area.x} * scale, std::int64_t{area.y} * scale,
                     std::int64_t{area.width} * scale, std::int64_t{area.height} * scale});
  }
  return rects;
}

}  // namespace

// Creates no widget yet; that waits for ensure. alive_ holds this object's address for the savers
// until the destructor clears it.
FloatingWindow::FloatingWindow(std::string url, std::function<Rgb()> background)
    : url_(std::move(url)),
      background_(std::move(background)),
      alive_(std::make_shared<std::atomic<FloatingWindow*>>(this)) {}

FloatingWindow::~FloatingWindow() {
  // Cleared before anything is torn down, so a save still waiting in the main loop finds null and
  // does nothing.
  alive_->store(nullptr);
  destroy();
}

bool FloatingWindow::visible() const {
  return window_ != nullptr && gtk_widget_get_visible(window_);
}

bool FloatingWindow::ensure() {
  // An existing window is kept where it is; only a new one is placed.
  if (window_ != nullptr) return true;
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  if (window_ == nullptr) return false;
  GtkWindow* window = GTK_WINDOW(window_);
  gtk_window_set_title(window, "vorn");
  gtk_window_set_decorated(window, FALSE);
  // The window starts out above others; set_pinned changes that later, and a window built anew
  // starts above again.
  gtk_window_set_keep_above(window, TRUE);
  gtk_window_set_skip_taskbar_hint(window, TRUE);
  gtk_window_set_skip_pager_hint(window, TRUE);
  gtk_window_set_default_size(window, kDefaultWidth, kDefaultHeight);
  GdkGeometry hints{};
  hints.min_width = 320;
  hints.min_height = 120;
  hints.max_width = 900;
  hints.max_height = 600;
  gtk_window_set_geometry_hints(window, nullptr, &hints,
                                static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
  // The colour is asked for at creation, so a window built after a theme change starts with the
  // current one.
  view_ = new_page_view(url_, background_());
  gtk_container_add(GTK_CONTAINER(window_), view_);
  // Runs for every way the window can go, whether through destroy() or GTK itself. The view goes
  // with its parent, so both pointers are cleared, and the next ensure builds a new pair.
  g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                     auto* floating = static_cast<FloatingWindow*>(self);
                     floating->window_ = nullptr;
                     floating->view_ = nullptr;
                   }),
                   this);
  g_signal_connect(window_, "configure-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                     static_cast<FloatingWindow*>(self)->on_moved_or_resized();
                     // FALSE lets GTK go on handling the event.
                     return FALSE;
                   }),
                   this);
  // Realizing creates the GdkWindow without showing anything; place_by_default needs it to find
  // the monitor the window is on.
  gtk_widget_realize(window_);
  place();
  return true;
}

void FloatingWindow::show() {
  if (window_ != nullptr) gtk_widget_show(window_);
}

void FloatingWindow::hide() {
  if (window_ != nullptr) gtk_widget_hide(window_);
}

void FloatingWindow::destroy() {
  // window_ is not cleared here: the "destroy" handler does that during this call.
  if (window_ != nullptr) gtk_widget_destroy(window_);
}

void FloatingWindow::set_pinned(bool pinned) {
  if (window_ != nullptr) gtk_window_set_keep_above(GTK_WINDOW(window_), pinned ? TRUE : FALSE);
}

void FloatingWindow::begin_drag() { begin_pointer_drag(window_); }

void FloatingWindow::reset_bounds() {
  if (const auto file = bounds_file()) {
    std::error_code ignored;
    // A failed removal is ignored; the window still returns to its default place.
    fs::remove(*file, ignored);
  }
  // Without a window, removing the file is enough, because the next ensure finds no saved bounds.
  if (window_ == nullptr) return;
  gtk_window_resize(GTK_WINDOW(window_), kDefaultWidth, kDefaultHeight);
  place_by_default();
}

void FloatingWindow::paint(Rgb color) {
  if (view_ != nullptr) paint_background(view_, color);
}

// GTK places windows in logical pixels; the saved bounds are physical.
void FloatingWindow::place() {
  const auto bounds = saved_bounds();
  const int scale = gtk_widget_get_scale_factor(window_);
  if (!bounds ||
      !floating_bounds_usable(*bounds, monitors_in_pixels(gtk_widget_get_display(window_)))) {
    place_by_default();
    return;
  }
  // The casts to int cannot overflow, as usable bounds are at most 6000 by 4000. At scale 2 a
  // saved width of 840 becomes 420.
  gtk_window_resize(GTK_WINDOW(window_), static_cast<int>(bounds->width) / scale,
                    static_cast<int>(bounds->height) / scale);
  gtk_window_move(GTK_WINDOW(window_), bounds->x / scale, bounds->y / scale);
}

void FloatingWindow::place_by_default() {
  GdkDisplay* display = gtk_widget_get_display(window_);
  GdkWindow* gdk_window = gtk_widget_get_window(window_);
  GdkMonitor* monitor =
      gdk_window != nullptr ? gdk_display_get_monitor_at_window(display, gdk_window) : nullptr;
  if (monitor == nullptr) monitor = gdk_display_get_primary_monitor(display);
  // With neither a monitor under the window nor a primary one, the window stays where the window
  // manager puts it.
  if (monitor == nullptr) return;
  GdkRectangle area;
  gdk_monitor_get_geometry(monitor, &area);
  const int scale = gdk_monitor_get_scale_factor(monitor);
  int width = 0;
  int height = 0;
  gtk_window_get_size(GTK_WINDOW(window_), &width, &height);
  // Worked out in physical pixels and divided back. A 1920 by 1080 logical monitor at scale 2 with
  // a 420 by 200 window gives 3840 - 48 - 840 = 2952 across, which is 1476 logical, and 800 down.
  const Position at = default_floating_position(
      {std::int64_t{area.x} * scale, std::int64_t{area.y} * scale, std::int64_t{area.width} * scale,
       std::int64_t{area.height} * scale},
      scale, std::int64_t{width} * scale, std::int64_t{height} * scale);
  gtk_window_move(GTK_WINDOW(window_), static_cast<int>(at.x / scale),
                  static_cast<int>(at.y / scale));
}

// One write per drag: the first movement schedules a save 500 ms later with
// the bounds of that moment; movements after it schedule the next one.
void FloatingWindow::on_moved_or_resized() {
  // exchange sets the flag and tells whether it was set already, so one saver waits at a time.
  if (save_pending_->exchange(true)) return;
  // The thread captures the two shared pointers and not `this`, because the window object may be
  // destroyed while it sleeps.
  std::thread([pending = save_pending_, alive = alive_] {
    use_signal_stack();
    std::this_thread::sleep_for(kSaveDelay);
    // Cleared before the save is queued: a movement that comes while the save is waiting then
    // schedules another, and the last position is not lost.
    pending->store(false);
    // GLib passes on a single raw pointer, so the shared pointer is put on the heap; the notify
    // function at the end deletes it after the callback.
    auto* held = new std::shared_ptr<std::atomic<FloatingWindow*>>(alive);
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        +[](gpointer data) -> gboolean {
          const auto* window = static_cast<std::shared_ptr<std::atomic<FloatingWindow*>>*>(data);
          // The address is read in the callback and not in the thread, so a destructor that ran in
          // between is noticed.
          if (FloatingWindow* floating = (*window)->load()) floating->save_bounds();
          return G_SOURCE_REMOVE;
        },
        held,
        +[](gpointer data) {
          delete static_cast<std::shared_ptr<std::atomic<FloatingWindow*>>*>(data);
        });
  }).detach();
}

void FloatingWindow::save_bounds() {
  // A window hidden or destroyed during the delay has no position worth keeping, and the file
  // keeps its earlier bounds.
  if (!visible()) return;
  GdkWindow* gdk_window = gtk_widget_get_window(window_);
  if (gdk_window != nullptr &&
      (gdk_window_get_state(gdk_window) & GDK_WINDOW_STATE_ICONIFIED) != 0) {
    return;
  }
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  gtk_window_get_position(GTK_WINDOW(window_), &x, &y);
  gtk_window_get_size(GTK_WINDOW(window_), &width, &height);
  const int scale = gtk_widget_get_scale_factor(window_);
  // The limit is in physical pixels: at scale 2 a logical x of -5000 becomes -10000 and is not
  // saved.
  if (x * scale < -9999 || y * scale < -9999) return;
  const auto file = bounds_file();
  if (!file) return;
  // Multiplied by the same widget scale that place divides by, so bounds saved and restored at one
  // scale come back equal.
  const FloatingBounds bounds{x * scale, y * scale, static_cast<std::uint32_t>(width * scale),
                              static_cast<std::uint32_t>(height * scale)};
  // A failed write is left for the next move to try again.
  (void)atomic_write(*file, floating_bounds_json(bounds));
}

}  // namespace vorn::shell
