/*
 * Finds GDK's object for the X screen's default visual and sets it on a window.
 */
#include "platform/linux/screen_visual.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>

namespace penlore::gtk {

void use_screen_visual(GtkWidget* toplevel) {
  GdkScreen* screen = gtk_widget_get_screen(toplevel);
  if (!GDK_IS_X11_SCREEN(screen)) return;
  Display* display = GDK_SCREEN_XDISPLAY(screen);
  Visual* root_visual = DefaultVisual(display, gdk_x11_screen_get_screen_number(screen));
  // The lookup can give null; the window then keeps the visual it had.
  if (GdkVisual* visual = gdk_x11_screen_lookup_visual(screen, XVisualIDFromVisual(root_visual))) {
    gtk_widget_set_visual(toplevel, visual);
  }
}

}  // namespace penlore::gtk
