#include "shell/gtk_window_drag.h"

namespace vorn::shell {

void begin_pointer_drag(GtkWidget* window) {
  if (window == nullptr || !gtk_widget_get_visible(window)) return;
  GdkWindow* surface = gtk_widget_get_window(window);
  GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(window));
  GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
  if (surface == nullptr || pointer == nullptr) return;
  GdkModifierType buttons{};
  gdk_window_get_device_position(surface, pointer, nullptr, nullptr, &buttons);
  // The request travels over the bridge: the button may be up by now, and a
  // move started then would follow the pointer until the next click.
  if ((buttons & GDK_BUTTON1_MASK) == 0) return;
  gint x = 0;
  gint y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  gtk_window_begin_move_drag(GTK_WINDOW(window), 1, x, y, GDK_CURRENT_TIME);
}

}  // namespace vorn::shell
