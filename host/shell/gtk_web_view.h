// The web view both windows show the page in, set up alike.
#pragma once

#include <gtk/gtk.h>

#include <string>

#include "shell/shell.h"

namespace vorn::shell {

// A web view on `url` that keeps its timers running while hidden, refuses
// every permission request and shows `background` behind the page.
GtkWidget* new_page_view(const std::string& url, Rgb background);

void paint_background(GtkWidget* view, Rgb color);

}  // namespace vorn::shell
