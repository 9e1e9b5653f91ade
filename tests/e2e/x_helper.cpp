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
//                                    shown, "drag-begin" when a drag began and
//                                    "drag-end" when it ended, then exits
//   x_helper atom <name>             makes the atom so named and prints "new",
//                                    or "kept" when the display had it already
//   x_helper grab <accelerator>      holds a grab of that key on the root
//                                    window ("<Control><Alt>p"), as another
//                                    program that owns the key does; prints
//                                    "ready" once held, keeps it until killed
//   x_helper window-shot <title> <file.png> [pid]
//                                    saves what the screen shows of that
//                                    window and prints, as JSON, its place and
//                                    size and how its pixels spread: distinct
//                                    colours, the share of the commonest one
//                                    and the share of near-black ones
//   x_helper accessible [pid]        prints, as JSON, the name, texts and
//                                    buttons of the first dialog in the
//                                    accessibility tree, or null (the program
//                                    must run with its accessibility bridge)
//   x_helper button <name> [pid]     prints, as JSON, the screen point at the
//                                    middle of the button so named in the first
//                                    dialog (same bridge), or null: a test
//                                    clicks it there with the real pointer
//   x_helper accessible-names <title> [pid]
//                                    prints, as a JSON list, the names of
//                                    everything in the accessibility tree of
//                                    the window titled so, its web page's
//                                    elements included (same bridge)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <atspi/atspi.h>
#include <gtk/gtk.h>

#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// The windows looked at belong to other programs and can be destroyed at
// any moment between two requests (a window closing, a program restarting).
// GDK ends the process on an X error nobody expected; while one of these is
// alive such errors are ignored, and the failed request answers as for a
// window that is gone.
struct IgnoredXErrors {
  GdkDisplay* display = gdk_display_get_default();
  IgnoredXErrors() { gdk_x11_display_error_trap_push(display); }
  ~IgnoredXErrors() { gdk_x11_display_error_trap_pop_ignored(display); }
  IgnoredXErrors(const IgnoredXErrors&) = delete;
  IgnoredXErrors& operator=(const IgnoredXErrors&) = delete;
};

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
  IgnoredXErrors ignored;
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
  g_signal_connect(area, "drag-begin", G_CALLBACK(+[](GtkWidget*, GdkDragContext*) {
    std::puts("drag-begin");
    std::fflush(stdout);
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

std::string json_string(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// What the screen shows of `window`: without a compositing manager that is
// what the window painted, or the black of a window that never painted.
int window_shot(Display* display, Window window, const char* file) {
  IgnoredXErrors ignored;
  XWindowAttributes attributes;
  Window child = 0;
  int x = 0, y = 0;
  if (!XGetWindowAttributes(display, window, &attributes) ||
      !XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child)) {
    std::fprintf(stderr, "x_helper: the window is gone\n");
    return 1;
  }
  GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x, y, attributes.width, attributes.height);
  GError* error = nullptr;
  if (!shot || !gdk_pixbuf_save(shot, file, "png", &error, "compression", "9", nullptr)) {
    std::fprintf(stderr, "x_helper: %s\n", error ? error->message : "capture failed");
    return 1;
  }
  const int channels = gdk_pixbuf_get_n_channels(shot);
  const int stride = gdk_pixbuf_get_rowstride(shot);
  const guchar* pixels = gdk_pixbuf_get_pixels(shot);
  std::map<unsigned, long> counts;
  long black = 0;
  for (int row = 0; row < attributes.height; ++row) {
    for (int col = 0; col < attributes.width; ++col) {
      const guchar* p = pixels + row * stride + col * channels;
      counts[(unsigned(p[0]) << 16) | (unsigned(p[1]) << 8) | p[2]]++;
      if (p[0] < 16 && p[1] < 16 && p[2] < 16) ++black;
    }
  }
  long commonest = 0;
  for (const auto& [colour, count] : counts) commonest = std::max(commonest, count);
  const double total = double(attributes.width) * attributes.height;
  std::printf("{\"x\":%d,\"y\":%d,\"width\":%d,\"height\":%d,\"colours\":%zu,\"dominant\":%.4f,\"black\":%.4f}\n",
              x, y, attributes.width, attributes.height, counts.size(), commonest / total, black / total);
  g_object_unref(shot);
  return 0;
}

// Calls `visit` with every descendant of `node`, depth first, down to
// `levels` levels below it.
template <typename Visit>
void each_descendant(AtspiAccessible* node, int levels, const Visit& visit) {
  if (levels <= 0) return;
  const gint children = atspi_accessible_get_child_count(node, nullptr);
  for (gint i = 0; i < children; ++i) {
    AtspiAccessible* child = atspi_accessible_get_child_at_index(node, i, nullptr);
    if (!child) continue;
    visit(child);
    each_descendant(child, levels - 1, visit);
    g_object_unref(child);
  }
}

// Collects the names of the labels and buttons below `node`.
void collect_accessible(AtspiAccessible* node, std::vector<std::string>& texts, std::vector<std::string>& buttons) {
  each_descendant(node, 13, [&](AtspiAccessible* child) {
    const AtspiRole role = atspi_accessible_get_role(child, nullptr);
    gchar* name = atspi_accessible_get_name(child, nullptr);
    if (name && *name) {
      if (role == ATSPI_ROLE_LABEL || role == ATSPI_ROLE_STATIC) texts.emplace_back(name);
      if (role == ATSPI_ROLE_PUSH_BUTTON) buttons.emplace_back(name);
    }
    g_free(name);
  });
}

// The first top-level accessible of the programs (of `pid` only, when given)
// that `wanted` takes, or null; the caller unrefs it.
template <typename Wanted>
AtspiAccessible* find_top_level(long pid, Wanted wanted) {
  AtspiAccessible* desktop = atspi_get_desktop(0);
  const gint apps = atspi_accessible_get_child_count(desktop, nullptr);
  for (gint a = 0; a < apps; ++a) {
    AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, a, nullptr);
    if (!app) continue;
    if (pid != 0 && atspi_accessible_get_process_id(app, nullptr) != static_cast<guint>(pid)) {
      g_object_unref(app);
      continue;
    }
    const gint windows = atspi_accessible_get_child_count(app, nullptr);
    for (gint w = 0; w < windows; ++w) {
      AtspiAccessible* window = atspi_accessible_get_child_at_index(app, w, nullptr);
      if (!window) continue;
      if (wanted(window)) {
        g_object_unref(app);
        return window;
      }
      g_object_unref(window);
    }
    g_object_unref(app);
  }
  return nullptr;
}

bool accessibility_bus() {
  if (atspi_init() <= 1) return true;
  std::fprintf(stderr, "x_helper: no accessibility bus\n");
  return false;
}

std::string json_list(const std::vector<std::string>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) out += (i ? "," : "") + json_string(items[i]);
  return out + "]";
}

// The first dialog among the top-level accessibles of the programs (of `pid`
// only, when given). A message box's accessible name is its kind
// ("Warning"), not its window title.
int accessible_dialog(long pid) {
  if (!accessibility_bus()) return 1;
  AtspiAccessible* dialog = find_top_level(pid, [](AtspiAccessible* window) {
    const AtspiRole role = atspi_accessible_get_role(window, nullptr);
    return role == ATSPI_ROLE_DIALOG || role == ATSPI_ROLE_ALERT;
  });
  if (!dialog) {
    std::puts("null");
    return 0;
  }
  gchar* name = atspi_accessible_get_name(dialog, nullptr);
  std::vector<std::string> texts, buttons;
  collect_accessible(dialog, texts, buttons);
  std::printf("{\"name\":%s,\"texts\":%s,\"buttons\":%s}\n", json_string(name ? name : "").c_str(),
              json_list(texts).c_str(), json_list(buttons).c_str());
  g_free(name);
  g_object_unref(dialog);
  return 0;
}

// The middle of the push button named `name` in the first dialog of the
// programs (of `pid` only, when given), in screen pixels.
int dialog_button(const char* name, long pid) {
  if (!accessibility_bus()) return 1;
  AtspiAccessible* dialog = find_top_level(pid, [](AtspiAccessible* window) {
    const AtspiRole role = atspi_accessible_get_role(window, nullptr);
    return role == ATSPI_ROLE_DIALOG || role == ATSPI_ROLE_ALERT;
  });
  bool found = false;
  if (dialog) {
    each_descendant(dialog, 13, [&](AtspiAccessible* child) {
      if (found || atspi_accessible_get_role(child, nullptr) != ATSPI_ROLE_PUSH_BUTTON) return;
      gchar* label = atspi_accessible_get_name(child, nullptr);
      const bool match = label && std::strcmp(label, name) == 0;
      g_free(label);
      AtspiComponent* component = match ? atspi_accessible_get_component_iface(child) : nullptr;
      if (!component) return;
      AtspiRect* box = atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, nullptr);
      if (box && box->width > 0 && box->height > 0) {
        std::printf("{\"x\":%d,\"y\":%d}\n", box->x + box->width / 2, box->y + box->height / 2);
        found = true;
      }
      g_free(box);
      g_object_unref(component);
    });
    g_object_unref(dialog);
  }
  if (!found) std::puts("null");
  return 0;
}

// Appends the names of `node`'s descendants, depth first.
void collect_names(AtspiAccessible* node, std::vector<std::string>& names) {
  each_descendant(node, 41, [&](AtspiAccessible* child) {
    gchar* name = atspi_accessible_get_name(child, nullptr);
    if (name && *name) names.emplace_back(name);
    g_free(name);
  });
}

// The names below the first top-level accessible named `title` (of `pid`
// only, when given), or null.
int accessible_names(const char* title, long pid) {
  if (!accessibility_bus()) return 1;
  AtspiAccessible* window = find_top_level(pid, [title](AtspiAccessible* candidate) {
    gchar* name = atspi_accessible_get_name(candidate, nullptr);
    const bool match = name && std::strcmp(name, title) == 0;
    g_free(name);
    return match;
  });
  if (!window) {
    std::puts("null");
    return 0;
  }
  std::vector<std::string> names;
  collect_names(window, names);
  std::puts(json_list(names).c_str());
  g_object_unref(window);
  return 0;
}

bool is_menu_item(AtspiRole role) {
  return role == ATSPI_ROLE_MENU_ITEM || role == ATSPI_ROLE_CHECK_MENU_ITEM ||
         role == ATSPI_ROLE_RADIO_MENU_ITEM || role == ATSPI_ROLE_MENU;
}

// Appends the names of the menu items below `node` that are on screen.
void collect_menu_items(AtspiAccessible* node, std::vector<std::string>& items) {
  each_descendant(node, 13, [&](AtspiAccessible* child) {
    AtspiStateSet* states = atspi_accessible_get_state_set(child);
    const bool showing = states && atspi_state_set_contains(states, ATSPI_STATE_SHOWING);
    if (states) g_object_unref(states);
    if (!showing || !is_menu_item(atspi_accessible_get_role(child, nullptr))) return;
    gchar* name = atspi_accessible_get_name(child, nullptr);
    items.emplace_back(name ? name : "");
    g_free(name);
  });
}

// The names of the menu items on screen in the windows of `pid` (a popup
// menu such as a right-click menu): a list, empty when none shows.
int accessible_menu(long pid) {
  if (!accessibility_bus()) return 1;
  std::vector<std::string> items;
  (void)find_top_level(pid, [&items](AtspiAccessible* window) {
    collect_menu_items(window, items);
    return false;
  });
  std::puts(json_list(items).c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 5 && std::strcmp(argv[1], "drag-source") == 0 && gtk_init_check(&argc, &argv)) {
    return drag_source(std::atoi(argv[2]), std::atoi(argv[3]), std::vector<std::string>(argv + 4, argv + argc));
  }
  if (argc >= 4 && argc <= 5 && std::strcmp(argv[1], "window-shot") == 0 && gtk_init_check(&argc, &argv)) {
    Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    std::vector<Window> windows = find_windows(display, argv[2], argc == 5 ? std::atol(argv[4]) : 0);
    if (windows.empty()) {
      std::fprintf(stderr, "x_helper: no window titled %s\n", argv[2]);
      return 1;
    }
    return window_shot(display, windows.front(), argv[3]);
  }
  if (argc >= 2 && argc <= 3 && std::strcmp(argv[1], "accessible") == 0) {
    return accessible_dialog(argc == 3 ? std::atol(argv[2]) : 0);
  }
  if (argc >= 3 && argc <= 4 && std::strcmp(argv[1], "button") == 0) {
    return dialog_button(argv[2], argc == 4 ? std::atol(argv[3]) : 0);
  }
  if (argc == 3 && std::strcmp(argv[1], "accessible-menu") == 0) {
    return accessible_menu(std::atol(argv[2]));
  }
  if (argc >= 3 && argc <= 4 && std::strcmp(argv[1], "accessible-names") == 0) {
    return accessible_names(argv[2], argc == 4 ? std::atol(argv[3]) : 0);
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
  if (command == "atom") {
    const bool kept = XInternAtom(display, argv[2], True) != None;
    (void)XInternAtom(display, argv[2], False);
    std::puts(kept ? "kept" : "new");
    return 0;
  }
  long pid = argc == 4 ? std::atol(argv[3]) : 0;
  std::vector<Window> windows = find_windows(display, argv[2], pid);
  Window window = windows.empty() ? 0 : windows.front();
  if (command == "state") {
    IgnoredXErrors ignored;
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
    IgnoredXErrors ignored;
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
