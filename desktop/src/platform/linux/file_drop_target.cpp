/*
 * Four signal handlers on one view carry a drag through two flags, inside_ and awaiting_data_. The
 * first accepted motion sends the enter event, a drop asks for the URI list, and the data that
 * arrives sends the drop event. A leave is only scheduled, and a later motion or drop cancels it.
 * A handler that returns early leaves the signal to the view's other handlers.
 */
#include "platform/linux/file_drop_target.h"

#include <vector>

#include "platform/file_drop.h"
#include "platform/linux/gobject_ptr.h"

namespace penlore::gtk {
namespace {

constexpr const char* kUriList = "text/uri-list";

// A drag from another program that offers a URI list and lets us copy.
// Moving is never accepted: the source would delete its file.
bool is_file_drag(GdkDragContext* context) {
  // GTK knows the source widget only for a drag begun in this program, so null means it came from
  // outside.
  if (gtk_drag_get_source_widget(context) != nullptr) return false;
  if (!(gdk_drag_context_get_actions(context) & GDK_ACTION_COPY)) return false;
  GdkAtom uri_list = gdk_atom_intern_static_string(kUriList);
  for (GList* target = gdk_drag_context_list_targets(context); target; target = target->next) {
    if (GDK_POINTER_TO_ATOM(target->data) == uri_list) return true;
  }
  return false;
}

std::vector<std::string> uris_of(GtkSelectionData* data) {
  std::vector<std::string> uris;
  if (GStrvPtr list{gtk_selection_data_get_uris(data)}) {
    for (gchar** uri = list.get(); *uri; ++uri) uris.emplace_back(*uri);
  }
  return uris;
}

}  // namespace

FileDropTarget::FileDropTarget(GtkWidget* view, Emit emit) : view_(view), emit_(std::move(emit)) {
  // GTK sets view_ to null if the widget dies first, and the destructor then skips the
  // disconnecting.
  g_object_add_weak_pointer(G_OBJECT(view_), reinterpret_cast<gpointer*>(&view_));
  g_signal_connect(view_, "drag-motion", G_CALLBACK(on_motion), this);
  g_signal_connect(view_, "drag-leave", G_CALLBACK(on_leave), this);
  g_signal_connect(view_, "drag-drop", G_CALLBACK(on_drop), this);
  g_signal_connect(view_, "drag-data-received", G_CALLBACK(on_data), this);
}

FileDropTarget::~FileDropTarget() {
  // The idle source holds a bare pointer to this object, so it must be gone before the object is.
  cancel_held_leave();
  if (view_) {
    g_signal_handlers_disconnect_by_data(view_, this);
    g_object_remove_weak_pointer(G_OBJECT(view_), reinterpret_cast<gpointer*>(&view_));
  }
}

void FileDropTarget::cancel_held_leave() {
  if (held_leave_ != 0) g_source_remove(held_leave_);
  held_leave_ = 0;
}

gboolean FileDropTarget::on_motion(GtkWidget*, GdkDragContext* context, gint, gint, guint time,
                                   gpointer self) {
  auto* target = static_cast<FileDropTarget*>(self);
  if (!is_file_drag(context)) return FALSE;
  // The pointer is still here: a leave held since the last motion would otherwise end a drag that
  // goes on.
  target->cancel_held_leave();
  if (!target->inside_) {
    target->inside_ = true;
    target->emit_(kFileDragEnterEvent, nullptr);
  }
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  return TRUE;
}

void FileDropTarget::on_leave(GtkWidget* view, GdkDragContext*, guint, gpointer self) {
  auto* target = static_cast<FileDropTarget*>(self);
  if (!target->inside_) return;
  g_signal_stop_emission_by_name(view, "drag-leave");
  if (target->held_leave_ == 0) target->held_leave_ = g_idle_add(on_held_leave, target);
}

gboolean FileDropTarget::on_held_leave(gpointer self) {
  auto* target = static_cast<FileDropTarget*>(self);
  // Returning G_SOURCE_REMOVE ends this source, so its id is forgotten first and cancel_held_leave
  // won't remove it again.
  target->held_leave_ = 0;
  if (target->inside_ && !target->awaiting_data_) {
    target->inside_ = false;
    target->emit_(kFileDragLeaveEvent, nullptr);
  }
  return G_SOURCE_REMOVE;
}

gboolean FileDropTarget::on_drop(GtkWidget* view, GdkDragContext* context, gint, gint, guint time, gpointer self) {
  auto* target = static_cast<FileDropTarget*>(self);
  if (!target->inside_ || !is_file_drag(context)) return FALSE;
  target->cancel_held_leave();
  target->awaiting_data_ = true;
  gtk_drag_get_data(view, context, gdk_atom_intern_static_string(kUriList), time);
  return TRUE;
}

void FileDropTarget::on_data(GtkWidget* view, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint,
                             guint time, gpointer self) {
  auto* target = static_cast<FileDropTarget*>(self);
  // Data that on_drop did not ask for belongs to another drag and passes through untouched.
  if (!target->awaiting_data_) return;
  g_signal_stop_emission_by_name(view, "drag-data-received");
  target->awaiting_data_ = false;
  target->inside_ = false;
  DroppedFiles files = dropped_files_from_uris(uris_of(data));
  // A list that yields no paths ends the drag as failed, yet the event still goes out, so the
  // page's enter gets its end. The FALSE tells the source not to delete anything.
  gtk_drag_finish(context, !files.paths.empty(), FALSE, time);
  target->emit_(kFileDropEvent, files);
}

}  // namespace penlore::gtk
