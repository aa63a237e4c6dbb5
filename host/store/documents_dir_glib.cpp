#include <glib.h>

#include <cstdlib>
#include <string_view>

#include "store/documents_dir.h"

namespace vorn {
namespace fs = std::filesystem;

namespace {

// GLib caches the XDG user folders for the life of the process; a reload
// picks up edits to user-dirs.dirs. Strings it handed out before stay valid.
std::optional<fs::path> xdg_documents_dir() {
  g_reload_user_special_dirs_cache();
  const gchar* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
  if (dir == nullptr || *dir == '\0') return std::nullopt;
  return fs::path(dir);
}

// Read from the environment each time: GLib's own home is fixed at start-up.
std::optional<fs::path> home_documents_dir() {
  const char* home = std::getenv("HOME");
  if (home == nullptr || !fs::path(home).is_absolute()) return std::nullopt;
  return fs::path(home) / "Documents";
}

}  // namespace

std::optional<fs::path> documents_dir() {
  if (auto dir = xdg_documents_dir()) return dir;
  return home_documents_dir();
}

}  // namespace vorn
