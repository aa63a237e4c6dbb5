// The least a WebKitGTK window showing a page costs: one window of the main
// window's size with one web view on a static HTML file, nothing else. It is
// the reference of caption_view_bench.ts, built against the same WebKitGTK as
// the host. It prints "reference.drawn" on stderr when the window first draws
// the loaded page.
//   vorn_minimal_web_view <file.html>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <filesystem>

namespace {

gboolean report_first_draw(GtkWidget* view, cairo_t*, gpointer) {
  std::fputs("reference.drawn\n", stderr);
  std::fflush(stderr);
  g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(&report_first_draw),
                                       nullptr);
  return FALSE;
}

// Drawing before the page is there shows only the background.
void watch_load(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  g_signal_connect_after(view, "draw", G_CALLBACK(report_first_draw), nullptr);
  gtk_widget_queue_draw(GTK_WIDGET(view));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: vorn_minimal_web_view <file.html>\n", stderr);
    return 2;
  }
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fputs("vorn_minimal_web_view: no display\n", stderr);
    return 1;
  }
  std::error_code error;
  const auto page = std::filesystem::absolute(argv[1], error);
  if (error) return 2;
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1200, 750);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  GtkWidget* view = webkit_web_view_new();
  g_signal_connect(view, "load-changed", G_CALLBACK(watch_load), nullptr);
  gtk_container_add(GTK_CONTAINER(window), view);
  gchar* uri = g_filename_to_uri(page.c_str(), nullptr, nullptr);
  if (uri == nullptr) return 2;
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), uri);
  g_free(uri);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
