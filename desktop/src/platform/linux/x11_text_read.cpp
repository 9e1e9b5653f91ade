#include "platform/linux/x11_text_read.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <poll.h>

#include <algorithm>
#include <climits>
#include <string_view>

namespace penlore::gtk {

namespace {

using Clock = std::chrono::steady_clock;

// Waits for the first event `match` accepts, dropping the others, until
// `deadline`; false when it passes first.
template <typename Match>
bool wait_for_event(Display* display, Clock::time_point deadline, Match&& match, XEvent& event) {
  while (true) {
    while (XPending(display) > 0) {
      XNextEvent(display, &event);
      if (match(event)) return true;
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    pollfd ready{ConnectionNumber(display), POLLIN, 0};
    ::poll(&ready, 1, static_cast<int>(std::min<long long>(left.count(), INT_MAX)));
  }
}

struct Property {
  Atom type = None;
  int format = 0;
  unsigned long items = 0;
  unsigned long bytes_after = 0;
  unsigned char* data = nullptr;
  ~Property() {
    if (data) XFree(data);
  }
};

// Reads up to `longs` 32-bit units of the window's property, deleting it
// when `remove` (which, in an incremental transfer, asks for the next chunk).
bool get_property(Display* display, Window window, Atom property, long longs, bool remove, Property& out) {
  return XGetWindowProperty(display, window, property, 0, longs, remove ? True : False, AnyPropertyType,
                            &out.type, &out.format, &out.items, &out.bytes_after, &out.data) == Success;
}

// Bytes of a property of 8-bit items; other formats hold no text.
std::uint64_t text_bytes(const Property& property) {
  return property.format == 8 ? property.items : 0;
}

}  // namespace

struct X11TextReader::Connection {
  Display* display = nullptr;
  Window window = None;
  Atom clipboard = None;
  Atom utf8 = None;
  Atom property = None;
  Atom incr = None;

  ~Connection() {
    // Closing the connection destroys the window; an owner still sending to
    // it sees it gone.
    if (display) XCloseDisplay(display);
  }
};

X11TextReader::X11TextReader(std::string display) : display_(std::move(display)) {}

X11TextReader::~X11TextReader() = default;

WatchRead<X11TextRead> X11TextReader::read(std::chrono::milliseconds timeout, std::uint64_t limit,
                                           const char* target) {
  const WatchRead<X11TextRead> nothing;
  const WatchRead<X11TextRead> no_answer{std::nullopt, true};
  if (!connection_) {
    auto opened = std::make_unique<Connection>();
    opened->display = XOpenDisplay(display_.c_str());
    if (!opened->display) return nothing;
    Display* d = opened->display;
    opened->window = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    // An incremental transfer is driven by changes of the window's property.
    XSelectInput(d, opened->window, PropertyChangeMask);
    opened->clipboard = XInternAtom(d, "CLIPBOARD", False);
    opened->utf8 = XInternAtom(d, "UTF8_STRING", False);
    opened->property = XInternAtom(d, "PENLORE_CLIPBOARD_TEXT", False);
    opened->incr = XInternAtom(d, "INCR", False);
    connection_ = std::move(opened);
  }
  Connection& c = *connection_;
  Display* d = c.display;
  if (XGetSelectionOwner(d, c.clipboard) == None) return nothing;

  const Atom wanted = std::string_view(target) == "UTF8_STRING" ? c.utf8 : XInternAtom(d, target, False);
  XConvertSelection(d, c.clipboard, wanted, c.property, c.window, CurrentTime);
  XFlush(d);
  XEvent event;
  const auto answered = [&](const XEvent& e) {
    return e.type == SelectionNotify && e.xselection.requestor == c.window && e.xselection.selection == c.clipboard;
  };
  // A read given up leaves the owner's late answers behind: the connection
  // goes with it, and the next read starts on a fresh one.
  if (!wait_for_event(d, Clock::now() + timeout, answered, event)) {
    connection_.reset();
    return no_answer;
  }
  if (event.xselection.property == None) return nothing;

  // The type and the size, nothing of the text yet.
  Property head;
  if (!get_property(d, c.window, c.property, 1, false, head)) return nothing;
  X11TextRead out;
  if (head.type != c.incr) {
    out.size = text_bytes(head) + head.bytes_after;
    if (out.size > limit) {
      out.over_limit = true;
      XDeleteProperty(d, c.window, c.property);
      XFlush(d);
      return {std::move(out)};
    }
    Property whole;
    const long longs = static_cast<long>((out.size + 3) / 4);
    if (!get_property(d, c.window, c.property, longs, true, whole) || whole.format != 8) return nothing;
    out.text.assign(reinterpret_cast<const char*>(whole.data), whole.items);
    return {std::move(out)};
  }

  // An incremental transfer: the property announced a lower bound of the
  // size; each deletion asks for the next chunk, and an empty chunk ends it.
  if (head.format == 32 && head.items >= 1) {
    out.size = static_cast<std::uint64_t>(*reinterpret_cast<const long*>(head.data));
  }
  out.over_limit = out.size > limit;
  XDeleteProperty(d, c.window, c.property);
  XFlush(d);
  const auto chunk_ready = [&](const XEvent& e) {
    return e.type == PropertyNotify && e.xproperty.window == c.window && e.xproperty.atom == c.property &&
           e.xproperty.state == PropertyNewValue;
  };
  std::uint64_t received = 0;
  while (true) {
    if (!wait_for_event(d, Clock::now() + timeout, chunk_ready, event)) {
      connection_.reset();
      // Past the limit the text is refused by its size whatever the rest is.
      if (!out.over_limit) return no_answer;
      out.text.clear();
      return {std::move(out)};
    }
    Property chunk;
    if (!get_property(d, c.window, c.property, LONG_MAX / 4, true, chunk)) {
      connection_.reset();
      return nothing;
    }
    XFlush(d);
    const std::uint64_t bytes = text_bytes(chunk);
    if (bytes == 0) break;
    received += bytes;
    // Past the limit the chunks are taken and dropped: the owner finishes,
    // and no more than the limit is ever held.
    if (!out.over_limit && received > limit) {
      out.over_limit = true;
      std::string().swap(out.text);
    }
    if (!out.over_limit) out.text.append(reinterpret_cast<const char*>(chunk.data), bytes);
  }
  out.size = std::max(out.size, received);
  return {std::move(out)};
}

std::unique_ptr<X11TextReader> x11_text_reader(GdkDisplay* display) {
  if (!display || !GDK_IS_X11_DISPLAY(display)) return nullptr;
  return std::make_unique<X11TextReader>(gdk_display_get_name(display));
}

}  // namespace penlore::gtk
