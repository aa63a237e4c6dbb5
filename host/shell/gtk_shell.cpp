/*
 * Implements the shell on GTK: the main window, the captions window, the tray, the hotkeys and the
 * folder picker. create_main_window builds the parts, run_event_loop runs GTK and then releases
 * them, and request_exit ends the loop. Calls such as show_main and set_hotkeys send their work to
 * the GTK thread and wait up to five seconds for the answer, so they need a running loop. The
 * handlers given to set_handlers carry events the other way, from the windows, tray, hotkeys and
 * session to the application.
 */
#include "shell/gtk_shell.h"

#include <gtk/gtk.h>

#include <array>
#include <atomic>

#include "core/log.h"
#include "shell/app_icon.h"
#include "shell/gtk_floating_window.h"
#include "shell/gtk_folder_picker.h"
#include "shell/gtk_main_thread.h"
#include "shell/gtk_tray.h"
#include "shell/gtk_web_view.h"
#include "shell/gtk_window_drag.h"
#include "shell/session_end.h"
#include "shell/window_fit.h"
#include "shell/x11_hotkeys.h"

namespace vorn::shell {

namespace {

// How long a caller waits for the GTK thread. Work that misses the limit is not cancelled and may
// still run later, so it must own what it uses.
constexpr auto kCallLimit = std::chrono::seconds(5);
constexpr Rgb kLightBackground{0xFF, 0xFF, 0xFF};

// Tries the monitor under the window, then the primary one, then the first in the list, as a
// display need not have a primary monitor.
std::optional<Monitor> monitor_of(GtkWidget* window) {
  GdkDisplay* display = gtk_widget_get_display(window);
  GdkMonitor* monitor = nullptr;
  if (GdkWindow* gdk_window = gtk_widget_get_window(window)) {
    monitor = gdk_display_get_monitor_at_window(display, gdk_window);
  }
  if (!monitor) monitor = gdk_display_get_primary_monitor(display);
  if (!monitor && gdk_display_get_n_monitors(display) > 0)
    monitor = gdk_display_get_monitor(display, 0);
  if (!monitor) return std::nullopt;
  GdkRectangle area;
  gdk_monitor_get_geometry(monitor, &area);
  const double scale = gdk_monitor_get_scale_factor(monitor);
  // GDK speaks logical pixels; the fitting works in physical ones.
  return Monitor{area.width * scale, area.height * scale, area.x * scale, area.y * scale, scale};
}

void fit_to_monitor(GtkWindow* window) {
  // Gives the window a GdkWindow before it is shown, which monitor_of needs to tell where it is.
  gtk_widget_realize(GTK_WIDGET(window));
  const auto monitor = monitor_of(GTK_WIDGET(window));
  const auto placement = fit_main_window(monitor);
  if (!monitor || !placement) return;
  gtk_window_resize(window, placement->width, placement->height);
  // The position comes in physical pixels and GTK moves in logical ones; at scale 2 an x of 300
  // becomes 150.
  gtk_window_move(window, static_cast<int>(placement->x_px / monitor->scale),
                  static_cast<int>(placement->y_px / monitor->scale));
}

// Once, when the main window first draws its page: the end of start-up as
// the user sees it, which start-up time is measured to.
gboolean log_first_draw(GtkWidget* view, cairo_t*, gpointer) {
  log_info("window.main_drawn");
  // Disconnects itself so that later draws log nothing. The null data has to match what the signal
  // was connected with, or the handler would not be found.
  g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(&log_first_draw), nullptr);
  return FALSE;
}

// The icon every window of the application shows.
void set_default_icon() {
  const RgbaImage icon = app_icon(128);
  // This pixbuf only points at the pixels of `icon`, which go when the function returns; that is
  // why GTK is given a copy.
  GdkPixbuf* pixbuf =
      gdk_pixbuf_new_from_data(icon.pixels.data(), GDK_COLORSPACE_RGB, TRUE, 8, icon.width,
                               icon.height, icon.width * 4, nullptr, nullptr);
  GdkPixbuf* copy = gdk_pixbuf_copy(pixbuf);  // outlives `icon`
  gtk_window_set_default_icon(copy);
  // GTK holds its own reference to the default icon, so both references made here are given up.
  g_object_unref(copy);
  g_object_unref(pixbuf);
}

class GtkShell : public Shell {
 public:
  // Has to come before create_main_window, which passes the handlers on to the tray, the hotkeys
  // and the session watch as they are at that moment.
  void set_handlers(ShellHandlers handlers) override { handlers_ = std::move(handlers); }

  Result<void> create_main_window(const std::string& page_url, const std::string& floating_url,
                                  std::function<void()> on_destroyed) override {
    on_destroyed_ = std::move(on_destroyed);
    // Set before any window exists, so that the windows made afterwards show it.
    set_default_icon();
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window_), "vorn");
    gtk_window_set_default_size(GTK_WINDOW(window_), 1200, 750);
    GdkGeometry hints{};
    hints.min_width = 880;
    hints.min_height = 560;
    gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &hints, GDK_HINT_MIN_SIZE);
    main_view_ = new_page_view(page_url, background(WindowKind::main));
    // Connected to run after the view's own drawing, so the time is logged once the view has drawn
    // and not before.
    g_signal_connect_after(main_view_, "draw", G_CALLBACK(log_first_draw), nullptr);
    gtk_container_add(GTK_CONTAINER(window_), main_view_);
    g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                       static_cast<GtkShell*>(self)->on_window_destroyed();
                     }),
                     this);
    g_signal_connect(window_, "delete-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                       // The answer decides the window's fate: TRUE keeps it open and FALSE lets
                       // GTK destroy it.
                       return static_cast<GtkShell*>(self)->on_close_asked();
                     }),
                     this);
    // The page's window.close(): its last way out when the host did not answer.
    g_signal_connect(main_view_, "close", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                       // Destroys the window directly and does not pass through on_close_asked, so
                       // the page is not asked again.
                       static_cast<GtkShell*>(self)->destroy_main();
                     }),
                     this);
    fit_to_monitor(GTK_WINDOW(window_));
    // The colour is passed as a function, because the captions window may be created long after
    // this and more than once.
    floating_ = std::make_unique<FloatingWindow>(
        floating_url, [this] { return background(WindowKind::floating); });
    tray_ = GtkTray::create(handlers_, [this] { return window_ != nullptr; });
    hotkeys_ = X11Hotkeys::create(handlers_.hotkey);
    session_ = SessionEndWatch::start(handlers_.session_end);
    return {};
  }

  Result<void> show_main() override {
    if (!on_gtk([this] {
          // Tested on the GTK thread, where on_window_destroyed clears the pointer, so the window
          // cannot go between the test and its use.
          if (!window_) return false;
          // Showing alone would leave a minimised window minimised.
          gtk_window_deiconify(GTK_WINDOW(window_));
          gtk_widget_show(window_);
          return true;
        })) {
      return fail("window.main_missing");
    }
    return {};
  }

  Result<void> focus_main() override {
    if (!on_gtk([this] {
          if (!window_) return false;
          gtk_window_present(GTK_WINDOW(window_));
          return true;
        })) {
      return fail("window.focus_failed");
    }
    return {};
  }

  bool hide_main() override {
    return on_gtk([this] {
      if (!window_) return false;
      gtk_widget_hide(window_);
      return true;
    });
  }

  bool main_in_view() override {
    return on_gtk([this] {
      if (!window_ || !gtk_widget_get_visible(window_)) return false;
      GdkWindow* gdk_window = gtk_widget_get_window(window_);
      // GTK still counts a minimised window as visible, so the window state is asked too. Without
      // a GdkWindow there is no such state, and being visible is enough.
      return gdk_window == nullptr ||
             (gdk_window_get_state(gdk_window) & GDK_WINDOW_STATE_ICONIFIED) == 0;
    });
  }

  void set_background(WindowKind window, Rgb color) override {
    (void)on_main_thread<bool>(
        [this, window, color] {
          // Stored even when the window does not exist yet; background() hands it to the view when
          // that is created.
          backgrounds_.at(static_cast<std::size_t>(window)) = color;
          if (window == WindowKind::main && main_view_) paint_background(main_view_, color);
          if (window == WindowKind::floating && floating_) floating_->paint(color);
          return true;
        },
        kCallLimit);
  }

  void start_drag(WindowKind window) override {
    (void)on_gtk([this, window] {
      if (window == WindowKind::main) begin_pointer_drag(window_);
      if (window == WindowKind::floating && floating_) floating_->begin_drag();
      return true;
    });
  }

  Result<bool> floating_is_visible() override {
    // Does not use on_gtk, which would turn a missing answer into false: here "hidden" is a result
    // and "no answer" is an error.
    const auto visible = on_main_thread<bool>(
        [this] { return floating_ != nullptr && floating_->visible(); }, kCallLimit);
    if (!visible) return fail("floating.create_failed");
    return *visible;
  }

  Result<void> floating_set_visible(bool visible) override {
    return floating_call([this, visible] { return set_floating_visible(visible); });
  }

  Result<void> floating_toggle() override {
    // Visibility is read inside the work, so reading and changing it are one step on the GTK
    // thread and two quick toggles cannot both see the same state.
    return floating_call([this] { return set_floating_visible(!floating_->visible()); });
  }

  Result<void> floating_pin(bool pinned) override {
    return floating_call([this, pinned] {
      // set_pinned does nothing without a window, so the missing window is reported as a failure
      // here.
      if (!floating_->exists()) return false;
      floating_->set_pinned(pinned);
      return true;
    });
  }

  void floating_reset_bounds() override {
    (void)on_gtk([this] {
      if (floating_) floating_->reset_bounds();
      return true;
    });
  }

  Result<void> floating_prepare() override {
    // Set before the window is built, so a hide that runs from now on leaves it in place.
    keep_floating_ = true;
    return floating_call([this] { return floating_->ensure(); });
  }

  void floating_release() override {
    keep_floating_ = false;
    (void)on_gtk([this] {
      // A window still on screen is spared; with the flag cleared it is destroyed when it is next
      // hidden.
      if (floating_ && floating_->exists() && !floating_->visible()) floating_->destroy();
      return true;
    });
  }

  bool tray_available() override { return tray_ != nullptr && tray_->available(); }

  Result<void> update_tray(const TrayModel& model) override {
    // An unknown state is refused before any work is sent to the GTK thread.
    const auto state = tray_icon_state(model.state);
    if (!state) return fail("tray.bad_state");
    const auto updated = on_main_thread<Result<void>>(
        [this, model, state]() -> Result<void> {
          // A missing tray counts as success, since there is nothing to bring up to date.
          if (!tray_) return {};
          return tray_->update(model, *state);
        },
        kCallLimit);
    // Two layers: the outer one is empty when the loop did not answer, the inner one is the tray's
    // own result.
    if (!updated) return fail("tray.update_failed");
    return *updated;
  }

  Result<std::vector<std::string>> set_hotkeys(const HotkeyMap& map) override {
    const auto failed = on_main_thread<std::optional<std::vector<std::string>>>(
        [this, map]() -> std::optional<std::vector<std::string>> {
          if (!hotkeys_) return std::nullopt;
          return hotkeys_->set(map);
        },
        kCallLimit);
    // The outer optional is empty when the loop did not answer and the inner one when there is no
    // hotkey support; both give the same error. An empty list is a normal answer and is returned.
    if (!failed || !*failed) return fail("hotkeys.unavailable");
    return **failed;
  }

  Result<std::optional<std::string>> pick_folder(const std::string& title,
                                                 const std::optional<std::string>& start) override {
    // The exit flag goes along by reference: the picker looks at it every 250 ms while the dialog
    // is open, so request_exit also ends that wait.
    return pick_folder_over(window_, title, start, exit_requested_);
  }

  void run_event_loop() override {
    // An exit asked for before the loop started has no loop to quit, so the flag is checked first;
    // otherwise gtk_main would run on with nobody to end it.
    if (!exit_requested_) gtk_main();
    // Released on the event-loop thread, where they were made.
    hotkeys_.reset();
    tray_.reset();
    session_.reset();
    floating_.reset();
  }

  void request_exit() override {
    // Set before the quit is sent, so run_event_loop sees it if the loop has not started yet.
    exit_requested_ = true;
    g_main_context_invoke(
        nullptr,
        +[](gpointer) -> gboolean {
          // gtk_main_quit is only valid while a loop runs.
          if (gtk_main_level() > 0) gtk_main_quit();
          return G_SOURCE_REMOVE;
        },
        nullptr);
  }

 private:
  // Work on the event-loop thread; false also when the loop did not answer.
  static bool on_gtk(std::function<bool()> work) {
    return on_main_thread<bool>(std::move(work), kCallLimit).value_or(false);
  }

  // Tests floating_ before the work runs, so the work passed in may use it without a check of its
  // own. It is null before create_main_window and after the loop has ended.
  Result<void> floating_call(std::function<bool()> work) {
    // By value: a call the loop answers late must not reach into this frame.
    if (!on_gtk([this, work = std::move(work)] { return floating_ != nullptr && work(); })) {
      return fail("floating.create_failed");
    }
    return {};
  }

  // Hidden without keep-alive, the window goes, so no hidden page stays alive.
  bool set_floating_visible(bool visible) {
    if (visible) {
      // A window that cannot be built ends the call here, before the handler is told anything.
      if (!floating_->ensure()) return false;
      floating_->show();
    } else {
      floating_->hide();
      // The destroyed window is built anew by ensure when it is next shown, at the bounds saved
      // last.
      if (!keep_floating_) floating_->destroy();
    }
    if (handlers_.floating_visible) handlers_.floating_visible(visible);
    return true;
  }

  Rgb background(WindowKind window) const {
    // The kind's numeric value is the index, so a new window kind needs a further entry in
    // backgrounds_.
    return backgrounds_.at(static_cast<std::size_t>(window));
  }

  // The page decides what a close means (hide to the tray, ask, quit), so the
  // window stays; without a handler it goes as usual.
  gboolean on_close_asked() {
    if (!handlers_.main_close) return FALSE;
    handlers_.main_close();
    return TRUE;
  }

  void destroy_main() {
    // The "destroy" signal leads to on_window_destroyed, which clears the pointer, so a second
    // call does nothing.
    if (window_) gtk_widget_destroy(window_);
  }

  void on_window_destroyed() {
    // Both pointers are cleared before the callback, so anything it asks of the shell finds no
    // main window.
    window_ = nullptr;
    main_view_ = nullptr;
    if (on_destroyed_) on_destroyed_();
  }

  ShellHandlers handlers_;
  GtkWidget* window_ = nullptr;     // owned by GTK; cleared when destroyed
  GtkWidget* main_view_ = nullptr;  // the main window's web view, likewise
  std::unique_ptr<FloatingWindow> floating_;
  std::unique_ptr<GtkTray> tray_;
  std::unique_ptr<X11Hotkeys> hotkeys_;
  std::unique_ptr<SessionEndWatch> session_;
  std::function<void()> on_destroyed_;
  // Atomic because request_exit may set it on one thread while the event loop and a waiting folder
  // picker read it on others.
  std::atomic<bool> exit_requested_ = false;
  // Written on the thread of the caller of floating_prepare or floating_release and read on the
  // GTK thread when the window is hidden.
  std::atomic<bool> keep_floating_ = false;
  // Per window kind; until the page says otherwise, the light theme's white.
  std::array<Rgb, 2> backgrounds_{kLightBackground, kLightBackground};
};

}  // namespace

std::unique_ptr<Shell> make_gtk_shell() {
  // Returns false when no display can be opened, where plain gtk_init would end the process; the
  // caller gets null and can go on without a shell.
  if (!gtk_init_check(nullptr, nullptr)) return nullptr;
  return std::make_unique<GtkShell>();
}

}  // namespace vorn::shell
