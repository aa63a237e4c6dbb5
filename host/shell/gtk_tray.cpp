/*
 * Puts a status-notifier icon with a four-entry menu on the desktop and keeps both in step with
 * the session state. Creation writes one badged PNG for each state into a folder named after the
 * process, builds the menu, and only then activates the indicator; later updates just switch
 * between those files and relabel the entries. Menu clicks run handlers stored in the
 * heap-allocated Parts, while the indicator's connection signal sets the atomic flag behind
 * available().
 */
#include "shell/gtk_tray.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>
#include <unistd.h>

#include <array>
#include <string>

#include "core/log.h"
#include "shell/app_icon.h"

namespace vorn::shell {

namespace {

namespace fs = std::filesystem;

constexpr int kIconSize = 64;
// A state missing from this list would get no PNG, and icon() would then name a file that does not
// exist.
constexpr std::array<TrayIconState, 4> kStates = {TrayIconState::idle, TrayIconState::live,
                                                  TrayIconState::paused, TrayIconState::connecting};

std::string state_name(TrayIconState state) {
  switch (state) {
    case TrayIconState::idle:
      return "idle";
    case TrayIconState::live:
      return "live";
    case TrayIconState::paused:
      return "paused";
    case TrayIconState::connecting:
      return "connecting";
  }
  return "idle";
}

// The badged icons are files, as status-notifier hosts load icons by name
// or path; they live in a folder of this process's own.
fs::path icon_folder() {
  // For process 4321 the last path component is "vorn-tray-4321", so two running hosts do not
  // overwrite each other's icons.
  return fs::path(g_get_user_runtime_dir()) / ("vorn-tray-" + std::to_string(::getpid()));
}

bool write_png(const RgbaImage& image, const fs::path& path) {
  // The pixbuf borrows the pixels without copying them, so `image` must outlive it. Each row is
  // width * 4 bytes, 256 for a 64-pixel icon, with no padding.
  GdkPixbuf* pixbuf =
      gdk_pixbuf_new_from_data(image.pixels.data(), GDK_COLORSPACE_RGB, TRUE, 8, image.width,
                               image.height, image.width * 4, nullptr, nullptr);
  if (pixbuf == nullptr) return false;
  GError* error = nullptr;
  const bool saved = gdk_pixbuf_save(pixbuf, path.c_str(), "png", &error, nullptr) != FALSE;
  if (error != nullptr) g_error_free(error);
  g_object_unref(pixbuf);
  return saved;
}

// GTK keeps only the address of `action`, so the function must stay in place as long as the item
// can be activated. It is looked up at click time, and an empty one makes the click do nothing.
GtkWidget* menu_item(GtkWidget* menu, const char* text, const std::function<void()>* action) {
  GtkWidget* item = gtk_menu_item_new_with_label(text);
  g_signal_connect(item, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer data) {
                     const auto* run = static_cast<const std::function<void()>*>(data);
                     if (*run) (*run)();
                   }),
                   const_cast<std::function<void()>*>(action));
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
  return item;
}

void on_connection_changed(AppIndicator*, gboolean connected, gpointer data) {
  // Atomic because available() may read the flag from another thread.
  static_cast<std::atomic<bool>*>(data)->store(connected != FALSE);
}

}  // namespace

struct GtkTray::Parts {
  ShellHandlers handlers;
  std::function<void()> quit_action;
  fs::path folder;
  AppIndicator* indicator = nullptr;
  GtkWidget* menu = nullptr;
  GtkWidget* show = nullptr;
  GtkWidget* toggle = nullptr;
  GtkWidget* floating = nullptr;
  GtkWidget* quit = nullptr;

  // create() writes to this path and update() reads from it, so both depend on the same naming:
  // live gives "vorn-live.png" inside the folder.
  fs::path icon(TrayIconState state) const {
    return folder / ("vorn-" + state_name(state) + ".png");
  }
};

std::unique_ptr<GtkTray> GtkTray::create(const ShellHandlers& handlers,
                                         std::function<bool()> main_window_exists) {
  auto parts = std::make_unique<Parts>();
  parts->handlers = handlers;
  // Whether the main window exists is asked at the click, not now, as the answer can change while
  // the tray lives. `main_window_exists` must not be empty when a quit handler is set.
  parts->quit_action = [quit = handlers.tray_quit, main_exists = std::move(main_window_exists)] {
    if (quit) quit(main_exists());
  };
  parts->folder = icon_folder();
  std::error_code ec;
  fs::create_directories(parts->folder, ec);
  for (const TrayIconState state : kStates) {
    RgbaImage image = app_icon(kIconSize);
    draw_state_badge(image, state);
    // A folder that could not be created ends the loop at the first icon, before any file is
    // written.
    if (ec || !write_png(image, parts->icon(state))) {
      log_warn("tray.create_failed icons");
      return nullptr;
    }
  }
  Parts& p = *parts;
  p.menu = gtk_menu_new();
  // The items point into Parts, which stays at the same heap address when its unique_ptr moves
  // into the tray below.
  p.show = menu_item(p.menu, "Show vorn", &p.handlers.show_main);
  p.toggle = menu_item(p.menu, "Start recording", &p.handlers.tray_toggle);
  p.floating = menu_item(p.menu, "Captions window", &p.handlers.tray_floating);
  gtk_menu_shell_append(GTK_MENU_SHELL(p.menu), gtk_separator_menu_item_new());
  p.quit = menu_item(p.menu, "Quit", &p.quit_action);
  gtk_widget_show_all(p.menu);
  p.indicator = app_indicator_new("vorn", p.icon(TrayIconState::idle).c_str(),
                                  APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
  if (p.indicator == nullptr) {
    log_warn("tray.create_failed indicator");
    return nullptr;
  }
  app_indicator_set_title(p.indicator, "vorn");
  app_indicator_set_menu(p.indicator, GTK_MENU(p.menu));
  // A status-notifier item opens its menu on a click; the middle button
  // shows the window directly.
  app_indicator_set_secondary_activate_target(p.indicator, p.show);
  auto tray = std::unique_ptr<GtkTray>(new GtkTray(std::move(parts)));
  // Connected after the tray is built, since the flag belongs to it, and before activation, so
  // that a host connecting in response is noticed. Until the signal fires, available() is false.
  g_signal_connect(tray->parts_->indicator, "connection-changed", G_CALLBACK(on_connection_changed),
                   tray->available_.get());
  app_indicator_set_status(tray->parts_->indicator, APP_INDICATOR_STATUS_ACTIVE);
  return tray;
}

GtkTray::GtkTray(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}

GtkTray::~GtkTray() {
  if (parts_->indicator != nullptr) g_object_unref(parts_->indicator);
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  fs::remove_all(parts_->folder, ignored);
}

// The icon follows `state`; `model.state` is not read here. The setters report no failure, so the
// result is success.
Result<void> GtkTray::update(const TrayModel& model, TrayIconState state) {
  Parts& p = *parts_;
  app_indicator_set_icon_full(p.indicator, p.icon(state).c_str(), model.tooltip.c_str());
  app_indicator_set_title(p.indicator, model.tooltip.c_str());
  gtk_menu_item_set_label(GTK_MENU_ITEM(p.show), model.show.c_str());
  gtk_menu_item_set_label(GTK_MENU_ITEM(p.toggle), model.toggle.c_str());
  gtk_menu_item_set_label(GTK_MENU_ITEM(p.floating), model.floating.c_str());
  gtk_menu_item_set_label(GTK_MENU_ITEM(p.quit), model.quit.c_str());
  return {};
}

}  // namespace vorn::shell
