#include <gio/gio.h>

#include <string>

#include "core/log.h"
#include "store/error_codes.h"
#include "store/file_manager.h"
#include "store/glib_handles.h"

namespace vorn {
namespace fs = std::filesystem;

namespace {

constexpr const char* kBusName = "org.freedesktop.FileManager1";
constexpr const char* kObjectPath = "/org/freedesktop/FileManager1";
// Long enough for a file manager that D-Bus has to start first.
constexpr int kCallTimeoutMs = 10'000;

glib::ObjectPtr<GDBusConnection> session_bus() {
  glib::ErrorSlot error;
  glib::ObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
  if (!bus) {
    log_debug(std::string("file manager: no session bus: ") + error.message());
    return nullptr;
  }
  // The shared connection would otherwise end the whole host if the bus goes away.
  g_dbus_connection_set_exit_on_close(bus.get(), FALSE);
  return bus;
}

// Asks the freedesktop FileManager1 service; false when nobody answers.
bool call_file_manager(const char* method, const fs::path& target) {
  glib::CharPtr uri(g_filename_to_uri(target.c_str(), nullptr, nullptr));
  const auto bus = session_bus();
  if (!uri || !bus) return false;
  const gchar* uris[] = {uri.get(), nullptr};
  glib::ErrorSlot error;
  glib::VariantPtr reply(g_dbus_connection_call_sync(
      bus.get(), kBusName, kObjectPath, kBusName, method, g_variant_new("(^ass)", uris, ""),
      nullptr, G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, error.out()));
  if (!reply) {
    log_warn(std::string("file manager: D-Bus call failed: ") + error.message());
    return false;
  }
  return true;
}

// The argument goes to xdg-open as one argv entry, never through a shell. It
// is started detached and not waited for.
bool spawn_xdg_open(const fs::path& folder) {
  std::string program = "xdg-open";
  std::string argument = folder.string();
  gchar* argv[] = {program.data(), argument.data(), nullptr};
  const auto flags = static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL |
                                              G_SPAWN_STDERR_TO_DEV_NULL);
  glib::ErrorSlot error;
  if (g_spawn_async(nullptr, argv, nullptr, flags, nullptr, nullptr, nullptr, error.out())) {
    return true;
  }
  log_warn(std::string("file manager: xdg-open failed: ") + error.message());
  return false;
}

Result<void> show(const char* method, const fs::path& target, const fs::path& folder) {
  // A relative path could be taken for an option by xdg-open.
  if (!target.is_absolute()) return fail(store_error::kOpenFailed);
  if (call_file_manager(method, target) || spawn_xdg_open(folder)) return {};
  return fail(store_error::kOpenFailed);
}

}  // namespace

Result<void> show_folder(const fs::path& folder) { return show("ShowFolders", folder, folder); }

Result<void> show_item(const fs::path& item) {
  // xdg-open cannot select, so the fallback opens the item's folder.
  return show("ShowItems", item, item.parent_path());
}

}  // namespace vorn
