// Owning handles for GLib and WebKit objects: each C handle type is released
// in exactly one place, here.
#pragma once

#include <glib-object.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>


namespace penlore::gtk {

// Gives back one reference; the object lives on while others hold theirs. The handle must
// therefore start from a reference the caller owns, and a borrowed pointer needs g_object_ref
// first.
struct GObjectUnref {
  void operator()(gpointer object) const {
    if (object) g_object_unref(object);
  }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GFreeDeleter {
  void operator()(gpointer p) const { g_free(p); }
};
using GCharPtr = std::unique_ptr<gchar, GFreeDeleter>;

struct GErrorFree {
  void operator()(GError* error) const {
    if (error) g_error_free(error);
  }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct GBytesUnref {
  void operator()(GBytes* bytes) const {
    if (bytes) g_bytes_unref(bytes);
  }
};
using GBytesPtr = std::unique_ptr<GBytes, GBytesUnref>;

// Frees every string and then the array, so a list whose strings belong to someone else must not
// go in here.
struct GStrvFree {
  void operator()(gchar** list) const { g_strfreev(list); }
};
using GStrvPtr = std::unique_ptr<gchar*, GStrvFree>;

// Expects a full reference, as a call's result has, not the floating one of a fresh g_variant_new
// that its consumer takes over.
struct GVariantUnref {
  void operator()(GVariant* value) const {
    if (value) g_variant_unref(value);
  }
};
using GVariantPtr = std::unique_ptr<GVariant, GVariantUnref>;

struct UserScriptUnref {
  void operator()(WebKitUserScript* script) const {
    if (script) webkit_user_script_unref(script);
  }
};
using UserScriptPtr = std::unique_ptr<WebKitUserScript, UserScriptUnref>;

struct ApplicationInfoUnref {
  void operator()(WebKitApplicationInfo* info) const {
    if (info) webkit_application_info_unref(info);
  }
};
using ApplicationInfoPtr = std::unique_ptr<WebKitApplicationInfo, ApplicationInfoUnref>;

// These settings have no reference count: the free is final, so just one handle may hold them.
struct MemoryPressureSettingsFree {
  void operator()(WebKitMemoryPressureSettings* settings) const {
    if (settings) webkit_memory_pressure_settings_free(settings);
  }
};
using MemoryPressureSettingsPtr =
    std::unique_ptr<WebKitMemoryPressureSettings, MemoryPressureSettingsFree>;

// Collects a GError out-parameter: `call(..., error.out())`.
class ErrorSlot {
 public:
  // GLib wants the slot to be null when a call starts, so after a failure the next call needs a
  // fresh ErrorSlot.
  GError** out() { return &error_; }
  explicit operator bool() const { return error_ != nullptr; }
  // A copy, so the text outlives the slot; empty when no error was set.
  std::string message() const { return error_ ? error_->message : ""; }
  ~ErrorSlot() {
    if (error_) g_error_free(error_);
  }

 private:
  GError* error_ = nullptr;
};

}  // namespace penlore::gtk
