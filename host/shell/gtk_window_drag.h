// Frameless windows are moved by their page: a press on the page's drag
// region asks the host to hand the pointer to the window manager.
#pragma once

#include <gtk/gtk.h>

namespace vorn::shell {

// Starts a window-manager move of `window` if the first pointer button is
// still held (a press already released moves nothing). Event-loop thread.
void begin_pointer_drag(GtkWidget* window);

}  // namespace vorn::shell
