// The visual of the application's windows.
//
// Threading: the main thread.
#pragma once

#include <gtk/gtk.h>

namespace penlore::gtk {

// Gives a top-level window that is not realized yet the screen's default
// visual (the root window's) instead of the one GDK picks for OpenGL, which
// on many X servers is another visual of the same depth. A screen capture
// reads the windows of a visual other than the root's one by one, and shows
// such a window over another of the same visual as a black box: every
// question over the main window, though the display holds its drawing.
// Windows of the root's visual are read as the display shows them. Nothing
// changes on a display that is not X11.
void use_screen_visual(GtkWidget* toplevel);

}  // namespace penlore::gtk
