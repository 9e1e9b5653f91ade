// The clipboard watcher's read of the X11 CLIPBOARD's text (and of a PNG
// image, alike), with a bound.
//
// GTK reads a selection whole into memory, however large, before the caller
// sees a byte: an 80 MB copied text cost the watcher hundreds of megabytes
// and, as the transfer outlasted the read's time-out, was dropped without a
// word. This reader speaks the selection protocol itself, on an X connection
// of its own: the owner tells the size first (the property's length, or the
// lower bound it announces for an incremental transfer), and a text above
// the limit is never kept: its size is known without reading it, and the
// chunks of an incremental transfer are taken and dropped, so that the owner
// is not left waiting. At most `limit` bytes are held.
//
// One reader serves one thread (the watcher's); it owns its connection and
// a hidden window of its own, and never touches GTK.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/desktop_services.h"

// Xlib's own names (Status, Window, ...) stay out of this header: it is
// included beside the project's.
typedef struct _GdkDisplay GdkDisplay;

namespace penlore::gtk {

struct X11TextRead {
  std::string text;          // the text, when within the limit
  std::uint64_t size = 0;    // bytes the owner gave or announced
  bool over_limit = false;   // more than the limit: `text` is empty
};

class X11TextReader {
 public:
  // `display`: the X display's name (as GDK opened it).
  explicit X11TextReader(std::string display);
  ~X11TextReader();
  X11TextReader(const X11TextReader&) = delete;
  X11TextReader& operator=(const X11TextReader&) = delete;

  // The CLIPBOARD's content as `target` (its text as UTF8_STRING, or another
  // form such as image/png); nothing when there is no owner, it offers no
  // such content or the connection cannot be opened; `timed_out` when the
  // owner does not answer within `timeout` (between two of its steps).
  WatchRead<X11TextRead> read(std::chrono::milliseconds timeout, std::uint64_t limit,
                              const char* target = "UTF8_STRING");

 private:
  struct Connection;
  std::string display_;
  std::unique_ptr<Connection> connection_;
};

// A reader for GDK's display when it is an X11 display; nothing on others
// (where GTK's own read serves). On the main thread.
std::unique_ptr<X11TextReader> x11_text_reader(GdkDisplay* display);

}  // namespace penlore::gtk
