// Test helper for the X display ($DISPLAY), where no window manager runs:
//   x_helper screenshot <file.png>   saves the whole screen
//   x_helper close <title> [pid]     asks the window with that title (of that
//                                    process) to close, as a window manager's
//                                    close button does
//   x_helper state <title> [pid]     prints "viewable", "hidden" or "absent"
//   x_helper drag-source <x> <y> <file>...
//                                    shows a 120x120 window at x,y that other
//                                    programs can drag the files from (as a
//                                    URI list, to copy); prints "ready" once
//                                    shown and "drag-end" when a drag ended,
//                                    then exits
//   x_helper grab <accelerator>      holds a grab of that key on the root
//                                    window ("<Control><Alt>p"), as another
//                                    program that owns the key does; prints
//                                    "ready" once held, keeps it until killed
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The top-level windows with this title; the viewable one first. GTK may
// keep more than one X window under a title, so the state is the best of them.
long window_pid(Display* display, Window window) {
  Atom type;
  int format;
  unsigned long items, remaining;
  unsigned char* data = nullptr;
  long pid = 0;
  if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), 0, 1, False,
                         XA_CARDINAL, &type, &format, &items, &remaining, &data) == Success &&
      data && items == 1) {
    pid = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
  }
  if (data) XFree(data);
  return pid;
}

std::vector<Window> find_windows(Display* display, const std::string& title, long pid) {
  Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
  unsigned int count = 0;
  std::vector<Window> found;
  if (!XQueryTree(display, root, &root, &parent, &children, &count)) return found;
  for (unsigned int i = 0; i < count; ++i) {
    char* name = nullptr;
    if (XFetchName(display, children[i], &name) && name) {
      if (title == name && (pid == 0 || window_pid(display, children[i]) == pid)) found.push_back(children[i]);
      XFree(name);
    }
  }
  if (children) XFree(children);
  // Viewable windows first, the largest first among them.
  auto rank = [&](Window w) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, w, &attributes)) return -1L;
    long area = long(attributes.width) * attributes.height;
    return attributes.map_state == IsViewable ? area + (1L << 40) : area;
  };
  std::stable_sort(found.begin(), found.end(), [&](Window a, Window b) { return rank(a) > rank(b); });
  return found;
}

// A drag source like a file manager's: a press and a move in the window
// start dragging the files.
int drag_source(int x, int y, std::vector<std::string> files) {
  static std::vector<std::string> uris;
  for (const auto& file : files) {
    gchar* uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);
    if (!uri) {
      std::fprintf(stderr, "x_helper: not an absolute path: %s\n", file.c_str());
      return 2;
    }
    uris.emplace_back(uri);
    g_free(uri);
  }
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "x-helper-drag-source");
  gtk_window_set_default_size(GTK_WINDOW(window), 120, 120);
  gtk_window_move(GTK_WINDOW(window), x, y);
  GtkWidget* area = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(window), area);
  GtkTargetEntry target{const_cast<gchar*>("text/uri-list"), 0, 0};
  gtk_drag_source_set(area, GDK_BUTTON1_MASK, &target, 1, GDK_ACTION_COPY);
  g_signal_connect(area, "drag-data-get", G_CALLBACK(+[](GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint) {
    std::vector<gchar*> list;
    for (auto& uri : uris) list.push_back(uri.data());
    list.push_back(nullptr);
    gtk_selection_data_set_uris(data, list.data());
  }), nullptr);
  g_signal_connect(area, "drag-end", G_CALLBACK(+[](GtkWidget*, GdkDragContext*) {
    std::puts("drag-end");
    std::fflush(stdout);
    gtk_main_quit();
  }), nullptr);
  g_signal_connect(window, "map-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*) -> gboolean {
    std::puts("ready");
    std::fflush(stdout);
    return FALSE;
  }), nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}

int grab_key(const char* accelerator) {
  guint keyval = 0;
  GdkModifierType modifiers{};
  gtk_accelerator_parse(accelerator, &keyval, &modifiers);
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  KeyCode code = keyval ? XKeysymToKeycode(display, keyval) : 0;
  if (!code) {
    std::fprintf(stderr, "x_helper: no key for %s\n", accelerator);
    return 2;
  }
  XGrabKey(display, code, modifiers & (ShiftMask | ControlMask | Mod1Mask),
           DefaultRootWindow(display), True, GrabModeAsync, GrabModeAsync);
  XSync(display, False);
  std::puts("ready");
  std::fflush(stdout);
  for (;;) pause();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 5 && std::strcmp(argv[1], "drag-source") == 0 && gtk_init_check(&argc, &argv)) {
    return drag_source(std::atoi(argv[2]), std::atoi(argv[3]), std::vector<std::string>(argv + 4, argv + argc));
  }
  if (argc < 3 || argc > 4 || !gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "usage: x_helper screenshot|close|state <arg> (needs a display)\n");
    return 2;
  }
  std::string command = argv[1];
  if (command == "screenshot") {
    GdkWindow* root = gdk_get_default_root_window();
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root), gdk_window_get_height(root));
    GError* error = nullptr;
    if (!shot || !gdk_pixbuf_save(shot, argv[2], "png", &error, nullptr)) {
      std::fprintf(stderr, "x_helper: %s\n", error ? error->message : "capture failed");
      return 1;
    }
    return 0;
  }
  if (command == "grab") return grab_key(argv[2]);
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  long pid = argc == 4 ? std::atol(argv[3]) : 0;
  std::vector<Window> windows = find_windows(display, argv[2], pid);
  Window window = windows.empty() ? 0 : windows.front();
  if (command == "state") {
    XWindowAttributes attributes;
    if (!window || !XGetWindowAttributes(display, window, &attributes)) {
      std::puts("absent");
    } else {
      std::puts(attributes.map_state == IsViewable ? "viewable" : "hidden");
    }
    return 0;
  }
  if (command == "close") {
    if (!window) {
      std::fprintf(stderr, "x_helper: no window titled %s\n", argv[2]);
      return 1;
    }
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
    return 0;
  }
  std::fprintf(stderr, "x_helper: unknown command %s\n", command.c_str());
  return 2;
}
