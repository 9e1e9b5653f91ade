// Files dragged from other programs onto a web view: GTK's drag signals on
// the view become the three file-drag events of platform/file_drop.h, and
// WebKit never sees such a drag (it would open the file in the window).
// Drags that start inside the page, or that carry no URI list, are left to
// WebKit.
//
// GTK sends a drag-leave right before every drop; the leave is held for one
// idle turn and dropped when the drop follows, so the page's overlay does not
// flicker away and back.
//
// Threading: main thread only.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>

#include "lib/json.h"

namespace penlore::gtk {

class FileDropTarget {
 public:
  using Emit = std::function<void(const std::string& event, const Json& payload)>;

  FileDropTarget(GtkWidget* view, Emit emit);
  ~FileDropTarget();
  FileDropTarget(const FileDropTarget&) = delete;
  FileDropTarget& operator=(const FileDropTarget&) = delete;

 private:
  static gboolean on_motion(GtkWidget*, GdkDragContext* context, gint, gint, guint time, gpointer self);
  static void on_leave(GtkWidget*, GdkDragContext* context, guint time, gpointer self);
  static gboolean on_drop(GtkWidget*, GdkDragContext* context, gint, gint, guint time, gpointer self);
  static void on_data(GtkWidget*, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint info,
                      guint time, gpointer self);
  static gboolean on_held_leave(gpointer self);

  void cancel_held_leave();

  GtkWidget* view_;
  Emit emit_;
  // A file drag is over the view (its enter was sent, its leave not yet).
  bool inside_ = false;
  // The drop asked for the URI list; the answer comes in drag-data-received.
  bool awaiting_data_ = false;
  guint held_leave_ = 0;
};

}  // namespace penlore::gtk
