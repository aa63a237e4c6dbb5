#include "shell/gtk_shell.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <future>
#include <string_view>

#include "core/log.h"
#include "shell/gtk_main_thread.h"
#include "shell/window_fit.h"

namespace vorn::shell {

namespace {

constexpr auto kCallLimit = std::chrono::seconds(5);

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
  gtk_widget_realize(GTK_WIDGET(window));
  const auto monitor = monitor_of(GTK_WIDGET(window));
  const auto placement = fit_main_window(monitor);
  if (!monitor || !placement) return;
  gtk_window_resize(window, placement->width, placement->height);
  gtk_window_move(window, static_cast<int>(placement->x_px / monitor->scale),
                  static_cast<int>(placement->y_px / monitor->scale));
}

// The session, its provider sockets and the lecture writer live in the page,
// so it must keep running at full rate while its window is hidden,
// minimised or covered. WebKit slows the timers of a hidden page to one a
// second and suspends it; these features are what it uses to do so.
constexpr std::array<std::string_view, 4> kBackgroundThrottling = {
    "HiddenPageDOMTimerThrottling",
    "HiddenPageCSSAnimationSuspension",
    "PageVisibilityBasedProcessSuppression",
    "DOMTimersThrottling",
};

void keep_running_when_hidden(WebKitWebView* view) {
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  WebKitFeatureList* features = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    const std::string_view name = webkit_feature_get_identifier(feature);
    if (std::ranges::find(kBackgroundThrottling, name) != kBackgroundThrottling.end()) {
      webkit_settings_set_feature_enabled(settings, feature, FALSE);
    }
  }
  webkit_feature_list_unref(features);
}

// The page asks for nothing the host does not do itself (it captures audio
// through the host, not getUserMedia), so every permission is refused.
gboolean deny_permission(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
  webkit_permission_request_deny(request);
  return TRUE;
}

class GtkShell : public Shell {
 public:
  Result<void> create_main_window(const std::string& page_url,
                                  std::function<void()> on_destroyed) override {
    on_destroyed_ = std::move(on_destroyed);
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window_), "vorn");
    gtk_window_set_default_size(GTK_WINDOW(window_), 1200, 750);
    GdkGeometry hints{};
    hints.min_width = 880;
    hints.min_height = 560;
    gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &hints, GDK_HINT_MIN_SIZE);

    GtkWidget* view = webkit_web_view_new();
    main_view_ = view;
    keep_running_when_hidden(WEBKIT_WEB_VIEW(view));
    paint(view, background(WindowKind::main));
    g_signal_connect(view, "permission-request", G_CALLBACK(deny_permission), nullptr);
    gtk_container_add(GTK_CONTAINER(window_), view);
    gtk_widget_show(view);
    g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                       static_cast<GtkShell*>(self)->on_window_destroyed();
                     }),
                     this);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), page_url.c_str());
    fit_to_monitor(GTK_WINDOW(window_));
    return {};
  }

  Result<void> show_main() override {
    const auto shown = on_main_thread<bool>(
        [this] {
          if (!window_) return false;
          gtk_window_deiconify(GTK_WINDOW(window_));
          gtk_widget_show(window_);
          return true;
        },
        kCallLimit);
    if (!shown.value_or(false)) return fail("window.main_missing");
    return {};
  }

  Result<void> focus_main() override {
    const auto focused = on_main_thread<bool>(
        [this] {
          if (!window_) return false;
          gtk_window_present(GTK_WINDOW(window_));
          return true;
        },
        kCallLimit);
    if (!focused.value_or(false)) return fail("window.focus_failed");
    return {};
  }

  bool hide_main() override {
    return on_main_thread<bool>(
               [this] {
                 if (!window_) return false;
                 gtk_widget_hide(window_);
                 return true;
               },
               kCallLimit)
        .value_or(false);
  }

  void set_background(WindowKind window, Rgb color) override {
    (void)on_main_thread<bool>(
        [this, window, color] {
          backgrounds_.at(static_cast<std::size_t>(window)) = color;
          if (window == WindowKind::main && main_view_) paint(main_view_, color);
          return true;
        },
        kCallLimit);
  }

  Result<std::optional<std::string>> pick_folder(const std::string& title,
                                                 const std::optional<std::string>& start) override;

  void run_event_loop() override {
    if (!exit_requested_) gtk_main();
  }

  void request_exit() override {
    exit_requested_ = true;
    g_main_context_invoke(
        nullptr,
        +[](gpointer) -> gboolean {
          if (gtk_main_level() > 0) gtk_main_quit();
          return G_SOURCE_REMOVE;
        },
        nullptr);
  }

 private:
  Rgb background(WindowKind window) const {
    return backgrounds_.at(static_cast<std::size_t>(window));
  }

  static void paint(GtkWidget* view, Rgb color) {
    const GdkRGBA rgba{color.red / 255.0, color.green / 255.0, color.blue / 255.0, 1.0};
    webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(view), &rgba);
  }

  void on_window_destroyed() {
    window_ = nullptr;
    main_view_ = nullptr;
    if (on_destroyed_) on_destroyed_();
  }

  GtkWidget* window_ = nullptr;     // owned by GTK; cleared when destroyed
  GtkWidget* main_view_ = nullptr;  // the main window's web view, likewise
  // Per window kind; until the page says otherwise, the light theme's white.
  std::array<Rgb, 2> backgrounds_{Rgb{0xFF, 0xFF, 0xFF}, Rgb{0xFF, 0xFF, 0xFF}};
  std::function<void()> on_destroyed_;
  std::atomic<bool> exit_requested_ = false;
};

using FolderAnswer = std::promise<std::optional<std::string>>;

void on_folder_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  const std::unique_ptr<std::shared_ptr<FolderAnswer>> answer(
      static_cast<std::shared_ptr<FolderAnswer>*>(data));
  std::optional<std::string> folder;
  if (response == GTK_RESPONSE_ACCEPT) {
    if (gchar* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
      folder = path;
      g_free(path);
    }
  }
  (*answer)->set_value(std::move(folder));
  g_object_unref(dialog);
}

Result<std::optional<std::string>> GtkShell::pick_folder(const std::string& title,
                                                         const std::optional<std::string>& start) {
  auto answer = std::make_shared<FolderAnswer>();
  auto chosen = answer->get_future();
  // Everything the GTK thread touches is owned by the call, so a late run
  // after a timeout here still finds it alive.
  const bool opened =
      on_main_thread<bool>(
          [this, title, start, answer] {
            GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
                title.c_str(), window_ ? GTK_WINDOW(window_) : nullptr,
                GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, nullptr);
            if (start) {
              gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), start->c_str());
            }
            g_signal_connect(dialog, "response", G_CALLBACK(on_folder_response),
                             new std::shared_ptr<FolderAnswer>(answer));
            gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
            return true;
          },
          kCallLimit)
          .value_or(false);
  if (!opened) return fail("shell.unavailable");
  // The user may take as long as they like (this runs on a worker thread),
  // but once the app is exiting nobody will answer the dialog.
  while (chosen.wait_for(std::chrono::milliseconds(250)) != std::future_status::ready) {
    if (exit_requested_) return fail("shell.unavailable");
  }
  return chosen.get();
}

}  // namespace

std::unique_ptr<Shell> make_gtk_shell() {
  if (!gtk_init_check(nullptr, nullptr)) return nullptr;
  return std::make_unique<GtkShell>();
}

}  // namespace vorn::shell
