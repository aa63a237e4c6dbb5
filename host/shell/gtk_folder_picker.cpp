#include "shell/gtk_folder_picker.h"

#include <future>
#include <memory>

#include "shell/gtk_main_thread.h"

namespace vorn::shell {

namespace {

constexpr auto kCallLimit = std::chrono::seconds(5);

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

}  // namespace

Result<std::optional<std::string>> pick_folder_over(GtkWidget* parent, const std::string& title,
                                                    const std::optional<std::string>& start,
                                                    const std::atomic<bool>& exiting) {
  auto answer = std::make_shared<FolderAnswer>();
  auto chosen = answer->get_future();
  // Everything the GTK thread touches is owned by the call, so a late run
  // after a timeout here still finds it alive.
  const bool opened =
      on_main_thread<bool>(
          [parent, title, start, answer] {
            GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
                title.c_str(), parent ? GTK_WINDOW(parent) : nullptr,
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
    if (exiting) return fail("shell.unavailable");
  }
  return chosen.get();
}

}  // namespace vorn::shell
