/*
 * Turns JSON arguments into request structs and writes `KeyboardShortcuts` back out. Each
 * `ValueReader` here default-constructs its record, lists the members with `field`, lets
 * `read_fields` fill them, and hands status and record to `finish`. The closures hold references
 * into the local record, so it may be moved only after `read_fields` has returned. The order of a
 * field list is part of the accepted format, because arrays are read by position.
 */
#include "lib/request_records.h"

#include <functional>

#include <fmt/format.h>

namespace penlore {
namespace {

// Matters only for a field the input lacks; a value that is present is read the same way under
// each kind.
enum class Presence {
  required,
  // Takes the record's default when absent, in both forms.
  defaulted,
  // None when the object leaves it out; the array form must carry it.
  optional,
  // None when absent, also when an array stops before it.
  optional_tail,
};

struct Field {
  const char* key;
  Presence presence;
  std::function<Status(const nlohmann::json&)> read;
};

template <typename T>
Status store(const nlohmann::json& value, T& target) {
  auto read = ValueReader<T>::read(value);
  if (!read) return read.err();
  target = std::move(read).value();
  return ok_status();
}

// Overload resolution prefers this one for optional members, as the more specialised template.
// Here null becomes none, while null for a plain member, even a defaulted one, goes to that type's
// `ValueReader`.
template <typename T>
Status store(const nlohmann::json& value, std::optional<T>& target) {
  if (value.is_null()) {
    target.reset();
    return ok_status();
  }
  auto read = ValueReader<T>::read(value);
  if (!read) return read.err();
  target = std::move(read).value();
  return ok_status();
}

template <typename T>
Field field(const char* key, Presence presence, T& target) {
  return Field{key, presence, [&target](const nlohmann::json& v) { return store(v, target); }};
}

// Reads the fields of a record called `name` ("InitRequest") from `value`.
Status read_fields(const nlohmann::json& value, const std::string& name, std::vector<Field> fields) {
  const std::string expectation = "struct " + name;
  if (value.is_object()) {
    std::vector<bool> seen(fields.size(), false);
    // This JSON type iterates in sorted key order, so of several bad values the alphabetically
    // first known key decides the error, not the first listed field.
    for (auto it = value.begin(); it != value.end(); ++it) {
      for (std::size_t i = 0; i < fields.size(); ++i) {
        if (it.key() != fields[i].key) continue;
        if (auto st = fields[i].read(it.value()); !st) return st;
        seen[i] = true;
        break;
      }
    }
    // Absent defaulted and optional fields are left untouched, so they keep what the struct's own
    // initialisers gave them.
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (!seen[i] && fields[i].presence == Presence::required) {
        return make_error(fmt::format("missing field `{}`", fields[i].key));
      }
    }
    return ok_status();
  }
  if (value.is_array()) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (i < value.size()) {
        if (auto st = fields[i].read(value[i]); !st) return st;
        continue;
      }
      Presence p = fields[i].presence;
      if (p == Presence::defaulted || p == Presence::optional_tail) continue;
      // `i` is the position of the missing field, which can exceed the array's size: three
      // elements for InitRequest pass over access_token at 3 and fail at editors with "invalid
      // length 4, expected struct InitRequest with 5 elements".
      return make_error(fmt::format("invalid length {}, expected {} with {} elements", i,
                                    expectation, fields.size()));
    }
    if (value.size() > fields.size()) {
      return make_error(
          fmt::format("invalid length {}, expected fewer elements in array", value.size()));
    }
    return ok_status();
  }
  return invalid_type(value, expectation);
}

// A failed read drops the partly filled record here, so callers get either a complete record or
// the error.
template <typename R>
Result<R> finish(Status st, R record) {
  if (!st) return st.err();
  return record;
}

}  // namespace

Result<InitRequest> ValueReader<InitRequest>::read(const nlohmann::json& value) {
  InitRequest r;
  Status st = read_fields(value, "InitRequest",
                          {field("lang", Presence::required, r.lang),
                           field("git_url", Presence::required, r.git_url),
                           field("ssh_key_path", Presence::optional, r.ssh_key_path),
                           field("access_token", Presence::optional_tail, r.access_token),
                           field("editors", Presence::required, r.editors)});
  return finish(std::move(st), std::move(r));
}

// An array needs at least four elements, since token is required at index 3; branch and username
// can therefore fall back to their defaults only in the object form.
Result<MobileGitSpikeRequest> ValueReader<MobileGitSpikeRequest>::read(const nlohmann::json& value) {
  MobileGitSpikeRequest r;
  Status st = read_fields(value, "MobileGitSpikeRequest",
                          {field("remote_url", Presence::required, r.remote_url),
                           field("branch", Presence::defaulted, r.branch),
                           field("username", Presence::defaulted, r.username),
                           field("token", Presence::required, r.token),
                           field("note_content", Presence::defaulted, r.note_content),
                           field("reset", Presence::defaulted, r.reset)});
  return finish(std::move(st), std::move(r));
}

// The array form must carry all four elements, with null standing for none: a lone page fails with
// "invalid length 1".
Result<NotificationNavigateTarget> ValueReader<NotificationNavigateTarget>::read(
    const nlohmann::json& value) {
  NotificationNavigateTarget r;
  Status st = read_fields(value, "NotificationNavigateTarget",
                          {field("page", Presence::required, r.page),
                           field("focus", Presence::optional, r.focus),
                           field("aiRecordsTab", Presence::optional, r.ai_records_tab),
                           field("openPath", Presence::optional, r.open_path)});
  return finish(std::move(st), std::move(r));
}

// With all six fields defaulted, {} and [] both yield the built-in shortcuts, while a seventh
// array element is an error.
Result<KeyboardShortcuts> ValueReader<KeyboardShortcuts>::read(const nlohmann::json& value) {
  KeyboardShortcuts r;
  Status st = read_fields(value, "KeyboardShortcuts",
                          {field("global_search", Presence::defaulted, r.global_search),
                           field("app_search", Presence::defaulted, r.app_search),
                           field("quick_note", Presence::defaulted, r.quick_note),
                           field("find_in_document", Presence::defaulted, r.find_in_document),
                           field("edit_selected", Presence::defaulted, r.edit_selected),
                           field("delete_selected", Presence::defaulted, r.delete_selected)});
  return finish(std::move(st), std::move(r));
}

// Keys and order match the reader's list above, so written settings read back; renaming a member
// changes the written key, which the reader would then skip as unknown.
PENLORE_JSON_RECORD(KeyboardShortcuts, global_search, app_search, quick_note, find_in_document,
                    edit_selected, delete_selected)

}  // namespace penlore
