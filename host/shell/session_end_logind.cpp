#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gio/gio.h>

#include <atomic>
#include <cstdlib>
#include <string>

#include "core/log.h"
#include "shell/session_end.h"

namespace vorn::shell {

namespace {

// Only one watch exists; the display-loss handler has no user data.
std::function<void()>* g_on_end = nullptr;
std::atomic<bool> g_ended = false;

void end_session_once() {
  if (g_on_end != nullptr && !g_ended.exchange(true)) (*g_on_end)();
}

void on_prepare_for_shutdown(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                             const gchar*, GVariant* parameters, gpointer) {
  gboolean starting = FALSE;
  g_variant_get(parameters, "(b)", &starting);
  if (starting != FALSE) end_session_once();
}

// At log-out the X server goes first; Xlib ends the process after this
// returns, so the session end has to happen here.
int on_display_lost(Display*) {
  end_session_once();
  std::_Exit(0);
}

}  // namespace

struct SessionEndWatch::Subscription {
  std::function<void()> on_end;
  GDBusConnection* bus = nullptr;
  guint id = 0;
};

std::unique_ptr<SessionEndWatch> SessionEndWatch::start(std::function<void()> on_end) {
  auto subscription = std::make_unique<Subscription>();
  subscription->on_end = std::move(on_end);
  g_on_end = &subscription->on_end;
  GError* error = nullptr;
  subscription->bus = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
  if (subscription->bus != nullptr) {
    // Naming logind as the sender makes GDBus take the signal only from the
    // bus name's current owner.
    subscription->id = g_dbus_connection_signal_subscribe(
        subscription->bus, "org.freedesktop.login1", "org.freedesktop.login1.Manager",
        "PrepareForShutdown", "/org/freedesktop/login1", nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        on_prepare_for_shutdown, nullptr, nullptr);
  } else {
    log_warn(std::string("app.session_end_hook_failed ") + (error ? error->message : "no bus"));
    g_clear_error(&error);
  }
  GdkDisplay* display = gdk_display_get_default();
  const bool x11 = display != nullptr && GDK_IS_X11_DISPLAY(display);
  if (x11) XSetIOErrorHandler(on_display_lost);
  if (subscription->bus == nullptr && !x11) {
    g_on_end = nullptr;
    return nullptr;
  }
  return std::unique_ptr<SessionEndWatch>(new SessionEndWatch(std::move(subscription)));
}

SessionEndWatch::SessionEndWatch(std::unique_ptr<Subscription> subscription)
    : subscription_(std::move(subscription)) {}

SessionEndWatch::~SessionEndWatch() {
  g_on_end = nullptr;
  if (subscription_->bus != nullptr) {
    if (subscription_->id != 0) {
      g_dbus_connection_signal_unsubscribe(subscription_->bus, subscription_->id);
    }
    g_object_unref(subscription_->bus);
  }
}

}  // namespace vorn::shell
