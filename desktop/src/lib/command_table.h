// The command table: one declarative row per command.
//
// A row names the command, its mode (quick: answered at once on the calling
// thread; long: run on the worker pool), its parameters in decoding order and
// its body. The body is a plain function over plain values; the row turns the
// page's JSON arguments into those values and the body's value into JSON.
//
//   quick_command("create_manual", create_manual,
//                 arg<std::string>("title"), arg<std::string>("content"),
//                 arg<bool>("append")),
//   long_command("search_all", search_all, arg<std::string>("query"),
//                opt<std::string>("typeFilter"), opt<std::uint64_t>("limit")),
//   quick_command("restart_file_watcher", restart_file_watcher, injected_app()),
//   long_command("get_stats", get_stats, injected_data_dir()),
//   answering_internal_errors(long_command("reindex", reindex, injected_data_dir())),
//
// Parameters:
//   arg<T>("key")   required; absent key or null refuses the call.
//   opt<T>("key")   optional; absent key or null gives the body std::nullopt.
//   injected_app()      the application handle (`AppHandle`), never read from
//                       the arguments.
//   injected_data_dir() the data directory (`std::filesystem::path`),
//                       resolved when the call runs, after every argument
//                       has been read: when it does not exist the call is
//                       refused with "Penlore not initialized" (data_dir.h)
//                       and the body does not run.
//   injected_data_path() the data directory's path, existing or not, for
//                       the commands that answer without one.
//   injected_window()   the label of the window that sent the request.
//   injected_pending()  the `PendingExternalOpen` list (as a reference).
// T is any type with a `ValueReader<T>` (argument_decoding.h; a record's
// reader lives beside the record, see lib/record_reader.h).
//
// Bodies may return: nothing (answers null), `Status`, `Result<T>`, or a
// value T. A value is written with nlohmann's `to_json(Json&, const T&)` found
// by argument-dependent lookup (a record's writer lives beside the record,
// declared with PENLORE_JSON_RECORD from lib/json.h); `std::optional`
// becomes null when empty, vectors become arrays. An error answers its text
// unchanged.
//
// Each command module exposes `void register_<module>_commands(CommandTable&)`
// (declared in commands/command_rows.h) and is called from `command_table()`
// there; this machinery knows no command.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include "lib/argument_decoding.h"
#include "lib/events.h"
#include "lib/json.h"
#include "lib/pending_external_open.h"
#include "utils/result.h"

namespace penlore {

enum class CommandMode { quick, long_running };

// One request as the shell hands it over.
struct CommandRequest {
  std::string name;
  // Normally an object; any other value makes every key count as absent.
  Json args = Json::object();
  // The request carried a raw byte payload instead of JSON arguments.
  bool bytes_payload = false;
  // Label of the window whose page sent the request.
  std::string window = "main";
  // The application handle; when null, the process-wide handle is used.
  AppHandle app;
};

// The body's value as JSON, or its error text.
using CommandOutcome = Result<Json>;
// A call whose arguments are decoded, ready to run its body once.
using PreparedCall = std::function<CommandOutcome()>;

struct CommandRow {
  std::string name;
  CommandMode mode = CommandMode::quick;
  // An unexpected failure escaping the call, the data directory's lookup
  // included, is answered "Internal error: " and its message ("unknown
  // internal error" without one) instead of the dispatcher's panic text.
  // The crash log holds it either way.
  bool answers_internal_errors = false;
  // Decodes the arguments; fails with the refusal text of the first argument
  // that does not decode.
  std::function<Result<PreparedCall>(const CommandRequest&)> prepare;
};

class CommandTable {
 public:
  // A second row with the same name is a programming error: throws
  // std::logic_error so that the table test catches it.
  void add(CommandRow row);
  void add(std::vector<CommandRow> rows);
  // Exact, byte-for-byte lookup.
  const CommandRow* find(std::string_view name) const;
  std::vector<std::string> names() const;
  std::size_t size() const { return rows_.size(); }

 private:
  std::map<std::string, CommandRow, std::less<>> rows_;
};

// ---------------------------------------------------------------------------
// Parameters

template <typename T>
struct RequiredArg {
  using value_type = T;
  const char* key;
};

template <typename T>
struct OptionalArg {
  using value_type = std::optional<T>;
  const char* key;
};

struct AppParam {
  using value_type = AppHandle;
};
struct WindowParam {
  using value_type = std::string;
};
struct PendingParam {
  using value_type = std::reference_wrapper<PendingExternalOpen>;
};
struct DataDirParam {
  using value_type = std::filesystem::path;
};
struct DataPathParam {
  using value_type = std::filesystem::path;
};

template <typename T>
RequiredArg<T> arg(const char* key) {
  return {key};
}
template <typename T>
OptionalArg<T> opt(const char* key) {
  return {key};
}
inline AppParam injected_app() { return {}; }
inline WindowParam injected_window() { return {}; }
inline PendingParam injected_pending() { return {}; }
inline DataDirParam injected_data_dir() { return {}; }
inline DataPathParam injected_data_path() { return {}; }

namespace command_detail {

Error invalid_args(std::string_view key, std::string_view command, std::string_view reason);
Error missing_key(std::string_view key, std::string_view command);
Error bytes_payload(std::string_view key, std::string_view command);
// The value under `key`, or null when the key is absent or the arguments are
// not an object.
const Json* find_key(const CommandRequest& request, std::string_view key);

template <typename T>
Result<T> decode_param(const RequiredArg<T>& p, const CommandRequest& request, std::string_view command) {
  if (request.bytes_payload) return bytes_payload(p.key, command);
  const Json* value = find_key(request, p.key);
  if (!value) return missing_key(p.key, command);
  auto read = ValueReader<T>::read(*value);
  if (!read) return invalid_args(p.key, command, read.error());
  return std::move(read).value();
}

template <typename T>
Result<std::optional<T>> decode_param(const OptionalArg<T>& p, const CommandRequest& request,
                                      std::string_view command) {
  if (request.bytes_payload) return bytes_payload(p.key, command);
  const Json* value = find_key(request, p.key);
  if (!value || value->is_null()) return std::optional<T>();
  auto read = ValueReader<T>::read(*value);
  if (!read) return invalid_args(p.key, command, read.error());
  return std::optional<T>(std::move(read).value());
}

inline Result<AppHandle> decode_param(const AppParam&, const CommandRequest& request, std::string_view) {
  return request.app ? request.app : app_handle();
}
inline Result<std::string> decode_param(const WindowParam&, const CommandRequest& request, std::string_view) {
  return request.window;
}
inline Result<std::reference_wrapper<PendingExternalOpen>> decode_param(const PendingParam&,
                                                                        const CommandRequest&,
                                                                        std::string_view) {
  return std::ref(pending_external_open());
}
// The data directory is looked up when the call runs (resolve_at_call); the
// arguments only hold its place.
inline Result<std::filesystem::path> decode_param(const DataDirParam&, const CommandRequest&,
                                                  std::string_view) {
  return std::filesystem::path();
}
inline Result<std::filesystem::path> decode_param(const DataPathParam&, const CommandRequest&,
                                                  std::string_view) {
  return std::filesystem::path();
}

// What a parameter still needs when the call runs: nothing, except the data
// directory.
template <typename P>
Status resolve_at_call(const P&, typename P::value_type&) {
  return ok_status();
}
Status resolve_at_call(const DataDirParam&, std::filesystem::path& root);
Status resolve_at_call(const DataPathParam&, std::filesystem::path& root);

// --- result encoding

template <typename T>
struct is_result : std::false_type {};
template <typename T>
struct is_result<Result<T>> : std::true_type {};

template <typename T>
Json encode_value(const T& value);

template <typename T>
Json encode_value(const std::optional<T>& value) {
  return value ? encode_value(*value) : Json(nullptr);
}

template <typename T>
Json encode_value(const std::vector<T>& values) {
  Json out = Json::array();
  for (const auto& v : values) out.push_back(encode_value(v));
  return out;
}

template <typename T>
Json encode_value(const T& value) {
  return Json(value);
}

template <typename R>
CommandOutcome to_outcome(R&& value) {
  using V = std::decay_t<R>;
  if constexpr (std::is_same_v<V, Status>) {
    if (!value) return value.err();
    return Json(nullptr);
  } else if constexpr (is_result<V>::value) {
    if (!value) return value.err();
    return encode_value(value.value());
  } else {
    return encode_value(value);
  }
}

template <typename Body, typename Values, std::size_t... I>
CommandOutcome invoke_body(Body& body, Values& values, std::index_sequence<I...>) {
  using R = std::invoke_result_t<Body&, typename std::tuple_element_t<I, Values>::value_type&&...>;
  if constexpr (std::is_void_v<R>) {
    std::invoke(body, std::move(*std::get<I>(values))...);
    return Json(nullptr);
  } else {
    return to_outcome(std::invoke(body, std::move(*std::get<I>(values))...));
  }
}

template <typename Body, typename... Params>
CommandRow make_row(std::string name, CommandMode mode, Body body, Params... params) {
  CommandRow row;
  row.name = name;
  row.mode = mode;
  row.prepare = [name, body, ps = std::tuple<Params...>(params...)](
                    const CommandRequest& request) -> Result<PreparedCall> {
    using Values = std::tuple<std::optional<typename Params::value_type>...>;
    Values values;
    std::optional<Error> failure;
    // Decodes in order and stops at the first failing parameter.
    auto decode_all = [&]<std::size_t... I>(std::index_sequence<I...>) {
      (([&] {
         if (failure) return;
         auto decoded = decode_param(std::get<I>(ps), request, name);
         if (!decoded) {
           failure = decoded.err();
         } else {
           std::get<I>(values).emplace(std::move(decoded).value());
         }
       }()),
       ...);
    };
    decode_all(std::index_sequence_for<Params...>{});
    if (failure) return *failure;
    return PreparedCall([body, ps, values = std::move(values)]() mutable -> CommandOutcome {
      std::optional<Error> refusal;
      [&]<std::size_t... I>(std::index_sequence<I...>) {
        (([&] {
           if (refusal) return;
           if (Status s = resolve_at_call(std::get<I>(ps), *std::get<I>(values)); !s)
             refusal = s.err();
         }()),
         ...);
      }
      (std::index_sequence_for<Params...>{});
      if (refusal) return *refusal;
      return invoke_body(body, values, std::index_sequence_for<Params...>{});
    });
  };
  return row;
}

}  // namespace command_detail

template <typename Body, typename... Params>
CommandRow quick_command(std::string name, Body body, Params... params) {
  return command_detail::make_row(std::move(name), CommandMode::quick, std::move(body), params...);
}

template <typename Body, typename... Params>
CommandRow long_command(std::string name, Body body, Params... params) {
  return command_detail::make_row(std::move(name), CommandMode::long_running, std::move(body),
                                  params...);
}

// `row`, answering its unexpected failures as internal errors (see CommandRow).
inline CommandRow answering_internal_errors(CommandRow row) {
  row.answers_internal_errors = true;
  return row;
}

}  // namespace penlore
