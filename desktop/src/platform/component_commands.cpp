/*
 * Answers the page's "plugin:" commands, from clipboard and dialogs to updates and windows.
 * register_component_commands pairs each command name with a handler and the readers of its
 * arguments; decode_param supplies the ComponentHost behind the request, and the ValueReader
 * specialisations turn JSON into typed values. Handlers then call the host, a desktop service or
 * the updater. Clipboard reads and dialogs take the host's reply and answer later. The two updater
 * commands are linked by a number: check_update keeps what it found, and install_update takes it
 * up.
 */
#include "platform/component_commands.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>

#include <fmt/format.h>
#include "permissions.h"
#include "platform/desktop_services.h"
#include "platform/shell_texts.h"
#include "updater/found_updates.h"
#include "updater/restart.h"
#include "updater/updater.h"

namespace penlore {

// Any JSON value, taken as it is (event payloads, emit targets).
template <>
struct ValueReader<Json> {
  static Result<Json> read(const Json& value) { return value; }
};

// Matches the text exactly, letter case included, so "Info" is refused. An error of the string
// reader is passed on unchanged.
template <>
struct ValueReader<DialogKind> {
  static Result<DialogKind> read(const Json& value) {
    auto text = ValueReader<std::string>::read(value);
    if (!text) return text.err();
    if (*text == "info") return DialogKind::info;
    if (*text == "warning") return DialogKind::warning;
    if (*text == "error") return DialogKind::error;
    return make_error(
        fmt::format("unknown variant `{}`, expected one of `info`, `warning`, `error`", *text));
  }
};

// Finds the host in the request, not among the page's arguments. dynamic_cast gives null both for
// an app of another type and for an empty pointer, so both end in the same error. The returned
// reference does not itself keep the host alive.
Result<std::reference_wrapper<ComponentHost>> decode_param(const HostParam&,
                                                           const CommandRequest& request,
                                                           std::string_view command) {
  auto* host = dynamic_cast<ComponentHost*>(request.app.get());
  if (!host) return make_error(fmt::format("Command {} is not available here", command));
  return std::ref(*host);
}

namespace {

using command_detail::invalid_args;

// --- clipboard text

// Answered when the clipboard's owner has given the text.
void read_clipboard_text(ComponentHost& host) {
  // The reply is taken now and moved into the callback, because the text may come after this
  // function has returned. The callback must answer on each of its paths, or the page's call would
  // stay open.
  desktop_services().clipboard->request_text(
      [reply = host.take_reply()](Result<std::optional<std::string>> text) {
        if (!text) return reply(false, text.error());
        // Success without a text is an error for the page, while an empty string is a normal
        // answer.
        if (!*text) {
          return reply(false,
                       "The clipboard contents were not available or were in a different format");
        }
        reply(true, **text);
      });
}

Status write_clipboard_text(const std::string& text) {
  return desktop_services().clipboard->write_text(text);
}

// --- dialogs: answered when the user closes them

void show_dialog(ComponentHost& host, DialogSpec spec) {
  host.show_dialog(spec, host.take_reply());
}

// The caption the page sent, else the shell's own in the interface language.
using DialogCaption = const char* DialogTexts::*;

// Builds the row of a two-button dialog. The page's argument names for the captions differ by
// command, so they come in as ok_key and cancel_key. The default captions come as member pointers
// because the language is looked up at the call: "ask" without a "yesButtonLabel" shows the yes
// text of that language.
CommandRow dialog_row(const char* name, const char* ok_key, DialogCaption ok_default,
                      const char* cancel_key, DialogCaption cancel_default, bool boolean_answer) {
  return quick_command(
      name,
      [=](ComponentHost& host, std::string message, std::optional<std::string> title,
          std::optional<DialogKind> kind, std::optional<std::string> ok,
          std::optional<std::string> cancel) {
        const DialogTexts& texts = dialog_texts(host.language());
        DialogSpec spec;
        spec.kind = kind.value_or(DialogKind::info);
        spec.message = std::move(message);
        spec.title = title.value_or("");
        spec.ok_label = ok.value_or(texts.*ok_default);
        spec.cancel_label = cancel.value_or(texts.*cancel_default);
        spec.boolean_answer = boolean_answer;
        show_dialog(host, std::move(spec));
      },
      injected_host(), arg<std::string>("message"), opt<std::string>("title"),
      opt<DialogKind>("kind"), opt<std::string>(ok_key), opt<std::string>(cancel_key));
}

// Sets one caption and leaves cancel_label, choices and boolean_answer at the defaults of
// DialogSpec.
CommandRow message_row() {
  return quick_command(
      "plugin:dialog|message",
      [](ComponentHost& host, std::string message, std::optional<std::string> title,
         std::optional<DialogKind> kind, std::optional<std::string> ok) {
        DialogSpec spec;
        spec.kind = kind.value_or(DialogKind::info);
        spec.message = std::move(message);
        spec.title = title.value_or("");
        spec.ok_label = ok.value_or(dialog_texts(host.language()).ok);
        show_dialog(host, std::move(spec));
      },
      injected_host(), arg<std::string>("message"), opt<std::string>("title"),
      opt<DialogKind>("kind"), opt<std::string>("okLabel"));
}

// A question with its own buttons (two or more): the page learns which one
// was pressed. Return answers `defaultButton` (by default the last one), so
// the page puts the harmless answer there.
CommandRow choice_row() {
  return quick_command(
      "plugin:dialog|choose",
      [](ComponentHost& host, std::string message, std::vector<std::string> buttons,
         std::optional<std::string> title, std::optional<DialogKind> kind,
         std::optional<std::uint64_t> default_button) -> Status {
        constexpr const char* kCommand = "plugin:dialog|choose";
        // Each check returns before show_dialog takes the reply, so a refused call shows no dialog
        // and the error is the command's result.
        if (buttons.size() < 2) return invalid_args("buttons", kCommand, "two buttons or more");
        if (std::any_of(buttons.begin(), buttons.end(), [](const std::string& b) { return b.empty(); })) {
          return invalid_args("buttons", kCommand, "a button without a caption");
        }
        // Read before buttons is moved into the spec below. With three buttons this is 2: a
        // defaultButton of 2 passes, 3 is refused, and a missing one gives 2.
        const std::size_t fallback = buttons.size() - 1;
        if (default_button && *default_button > fallback) {
          return invalid_args("defaultButton", kCommand, "no button has that index");
        }
        DialogSpec spec;
        spec.kind = kind.value_or(DialogKind::info);
        spec.message = std::move(message);
        spec.title = title.value_or("");
        spec.choices = std::move(buttons);
        spec.default_choice = static_cast<std::size_t>(default_button.value_or(fallback));
        show_dialog(host, std::move(spec));
        return ok_status();
      },
      injected_host(), arg<std::string>("message"), arg<std::vector<std::string>>("buttons"),
      opt<std::string>("title"), opt<DialogKind>("kind"), opt<std::uint64_t>("defaultButton"));
}

// --- events

Result<std::uint64_t> listen(ComponentHost& host, const std::string& event) {
  // The number returned is what the page passes to "plugin:event|unlisten" as eventId.
  if (event.empty()) return invalid_args("event", "plugin:event|listen", "missing event name");
  return host.add_listener(event);
}

Status emit(ComponentHost& host, const std::string& event, std::optional<Json> payload) {
  if (event.empty()) return invalid_args("event", "plugin:event|emit", "missing event name");
  host.emit(event, payload.value_or(Json(nullptr)));
  return ok_status();
}

// The target is a label or an object with one.
Status emit_to(ComponentHost& host, const std::string& event, const Json& target,
               std::optional<Json> payload) {
  // Points into target rather than copying it; null stands for an object without a label. Both
  // "main" and {"label": "main"} lead to the label "main".
  const Json* label = &target;
  // contains comes first because the const [] of the JSON library requires the key to exist.
  if (target.is_object()) label = target.contains("label") ? &target["label"] : nullptr;
  // The order matters: the null test guards is_string, and is_string guards get_ref, which throws
  // on another type.
  if (event.empty() || !label || !label->is_string() ||
      label->get_ref<const std::string&>().empty()) {
    return make_error(
        "invalid args for command `plugin:event|emit_to`: event and target label required");
  }
  host.emit_to(label->get<std::string>(), event, payload.value_or(Json(nullptr)));
  return ok_status();
}

// --- log: levels as the page numbers them, 1 trace to 5 error

void log_line(ComponentHost& host, std::uint32_t level, const std::string& message,
              std::optional<std::string> location) {
  // Indexed by the page's number. The extra first entry puts level 1 on the second one, and a
  // level of 0 is logged as trace too.
  static constexpr std::array<spdlog::level::level_enum, 6> kLevels = {
      spdlog::level::trace, spdlog::level::trace, spdlog::level::debug,
      spdlog::level::info,  spdlog::level::warn,  spdlog::level::err};
  // A level above 5 is cut to 5, so 9 is logged as an error and the index stays inside the array.
  // The message is an argument and not the format, so braces in it are printed as they are.
  spdlog::log(kLevels[std::min<std::uint32_t>(level, 5)], "[{}] {}",
              location.value_or("webview:" + host.caller_label()), message);
}

// --- notifications: always granted; nothing raises their actions here

Status notify(std::optional<Json> options, std::optional<std::string> title,
              std::optional<std::string> body) {
  // The options may come wrapped in "options" or as the arguments themselves.
  if (options) {
    // Gives nothing when options is no object, the key is missing or its value is null. A value
    // the string reader refuses is an error that names the key, such as "options.title".
    auto read_text = [&](const char* key) -> Result<std::optional<std::string>> {
      if (!options->is_object() || !options->contains(key) || (*options)[key].is_null())
        return std::nullopt;
      auto text = ValueReader<std::string>::read((*options)[key]);
      if (!text)
        return invalid_args(std::string("options.") + key, "plugin:notification|notify",
                            text.error());
      return std::optional<std::string>(std::move(*text));
    };
    auto wrapped_title = read_text("title");
    if (!wrapped_title) return wrapped_title.err();
    auto wrapped_body = read_text("body");
    if (!wrapped_body) return wrapped_body.err();
    // Once options is present it decides both texts: a title in it with no body clears a body
    // passed as a separate argument.
    title = std::move(*wrapped_title);
    body = std::move(*wrapped_body);
  }
  return desktop_services().notifier->show(title.value_or(""), body);
}

// --- opener: web, mail and telephone addresses within its scope; no path is.

Status open_url(ComponentHost& host, const std::string& url) {
  if (!opener_allows(host.permissions(), url)) return make_error("Not allowed to open url " + url);
  return desktop_services().opener->open_url(url);
}

Status open_path(const std::string& path) { return make_error("Not allowed to open path " + path); }

// --- updater: both rows run on the worker pool for the whole transfer

// The progress channel gets at most one "Progress" message per interval;
// the chunk lengths of an interval are added up, so the total is exact.
constexpr std::chrono::milliseconds kProgressInterval{100};
constexpr std::chrono::milliseconds kDownloadTimeout{600000};

// A missing or zero timeout means the fallback: with a fallback of 600000, 0 gives 600000 ms and
// 5000 gives 5000 ms. Other options keep their defaults.
UpdateRequestOptions request_options(std::optional<std::uint64_t> timeout_ms,
                                     std::chrono::milliseconds fallback) {
  UpdateRequestOptions options;
  options.timeout =
      timeout_ms && *timeout_ms > 0 ? std::chrono::milliseconds(*timeout_ms) : fallback;
  return options;
}

// The update found, numbered for `download_and_install`, or null when the
// running version is the newest.
Result<Json> check_update(ComponentHost& host, std::optional<std::uint64_t> timeout_ms,
                          std::optional<std::string> proxy) {
  auto current = parse_semver(host.version());
  if (!current) return make_error("The running version is unreadable: " + current.error());
  UpdateRequestOptions options = request_options(timeout_ms, UpdateRequestOptions{}.timeout);
  if (proxy && !proxy->empty()) options.proxy = std::move(proxy);
  auto found =
      check_for_update(current_updater_settings(), version_to_update_from(*current), options);
  // There are two layers: the outer result tells whether the check worked, the inner optional
  // whether it found an update.
  if (!found) return found.err();
  if (!*found) return Json(nullptr);
  // Notes and date are sent as null when missing, so the page finds the same keys in each answer.
  // The values are copied here, before the update is moved away below.
  Json answer = {{"version", (*found)->version},
                 {"notes", (*found)->notes ? Json(*(*found)->notes) : Json(nullptr)},
                 {"pub_date", (*found)->pub_date ? Json(*(*found)->pub_date) : Json(nullptr)}};
  // The options are kept with the update so that the download can use the same proxy. The number
  // returned is the rid the page must send to install.
  answer["rid"] = keep_found_update(FoundUpdate{std::move(**found), options});
  return answer;
}

// Downloads and installs the update a check numbered, reporting to the
// calling window under the channel's name.
Status install_update(ComponentHost& host, std::string window, std::uint64_t rid,
                      std::optional<std::uint64_t> timeout_ms, std::optional<std::string> channel) {
  // An unknown number ends the command here, before a message is sent or a download begins.
  auto found = take_found_update(rid);
  if (!found)
    return make_error("The update to install is no longer known; check for updates again");
  // Carries over the proxy of the check. The timeout is set anew, from this command's argument or
  // kDownloadTimeout, so the check's own limit does not cut the download short.
  UpdateRequestOptions options = found->options;
  options.timeout = request_options(timeout_ms, kDownloadTimeout).timeout;

  // Without a channel name the messages are dropped and the install goes on. The lambdas here hold
  // references to locals, so they must not be called once this function has returned.
  auto send = [&](Json message) {
    if (channel && !channel->empty()) host.emit_to(window, *channel, message);
  };
  // Bytes received since the last Progress message; reset after each send, so none is counted
  // twice.
  std::uint64_t unsent = 0;
  auto last_sent = std::chrono::steady_clock::now();
  auto send_progress = [&] {
    if (unsent == 0) return;
    send({{"event", "Progress"}, {"data", {{"chunkLength", unsent}}}});
    unsent = 0;
    last_sent = std::chrono::steady_clock::now();
  };
  DownloadProgress progress;
  // contentLength is null when the size is not known beforehand, so the page must cope without a
  // total.
  progress.started = [&](std::optional<std::uint64_t> length) {
    send({{"event", "Started"},
          {"data", {{"contentLength", length ? Json(*length) : Json(nullptr)}}}});
  };
  progress.chunk = [&](std::size_t length) {
    unsent += length;
    // With chunks of 4000, 4000 and 2000 bytes at 40, 80 and 120 ms, the first two wait and the
    // third sends one message of 10000. No timer runs: the interval is looked at when a chunk
    // arrives.
    if (std::chrono::steady_clock::now() - last_sent >= kProgressInterval) send_progress();
  };
  progress.finished = [&] {
    // Sends the remainder first, so the lengths add up before Finished arrives.
    send_progress();
    send({{"event", "Finished"}});
  };
  Status installed = download_and_install(current_updater_settings(), found->update,
                                          program_identity().executable, options, progress);
  if (installed) {
    // Reached after a successful install alone. A version that cannot be parsed is not remembered,
    // and the install still counts as done.
    if (auto version = parse_semver(found->update.version)) remember_installed_version(*version);
  }
  return installed;
}

// --- windows: queries, maximize toggling, and show, hide and focus (which
// the grants allow the palette window only)

using WindowFact = Json (*)(const WindowState&);

// Builds a row that answers with one fact about a window. fact is a plain function pointer, so the
// lambdas given in the table must capture nothing. Without a label the caller's own window is
// asked; an unknown window is an error, not a null.
CommandRow window_query(const char* name, WindowFact fact) {
  return quick_command(
      name,
      [fact](ComponentHost& host, std::optional<std::string> label) -> Result<Json> {
        auto state = host.window_state(label.value_or(host.caller_label()));
        if (!state) return make_error("window not found");
        return fact(*state);
      },
      injected_host(), opt<std::string>("label"));
}

// Chooses the window as window_query does, but here a false from change_window is what becomes the
// error, and success carries no value.
CommandRow window_change(const char* name, WindowChange change) {
  return quick_command(
      name,
      [change](ComponentHost& host, std::optional<std::string> label) -> Status {
        if (!host.change_window(label.value_or(host.caller_label()), change))
          return make_error("window not found");
        return ok_status();
      },
      injected_host(), opt<std::string>("label"));
}

Json physical_size(int width, int height) { return {{"width", width}, {"height", height}}; }
// The table uses this for the inner and the outer position alike, so both give the same x and y.
Json physical_position(const WindowState& s) { return {{"x", s.x}, {"y", s.y}}; }

}  // namespace

// A row's argument readers stand in the order of the handler's parameters, so the two must change
// together. "version" and "shell_version" give the same value, and "register_listener" hands out a
// number without adding a listener to the host. The result of toggle_maximize is dropped, so that
// command reports no failure of it.
void register_component_commands(CommandTable& table) {
  table.add({
      quick_command(
          "plugin:app|name", [](ComponentHost& h) { return h.package_name(); }, injected_host()),
      quick_command(
          "plugin:app|version", [](ComponentHost& h) { return h.version(); }, injected_host()),
      quick_command(
          "plugin:app|shell_version", [](ComponentHost& h) { return h.version(); },
          injected_host()),
      quick_command(
          "plugin:app|identifier", [](ComponentHost& h) { return h.identifier(); },
          injected_host()),

      quick_command("plugin:clipboard-manager|read_text", read_clipboard_text, injected_host()),
      quick_command("plugin:clipboard-manager|write_text", write_clipboard_text,
                    arg<std::string>("text")),

      dialog_row("plugin:dialog|ask", "yesButtonLabel", &DialogTexts::yes, "noButtonLabel", &DialogTexts::no, true),
      dialog_row("plugin:dialog|confirm", "okLabel", &DialogTexts::ok, "cancelLabel", &DialogTexts::cancel, true),
      message_row(),
      choice_row(),

      quick_command("plugin:event|listen", listen, injected_host(), arg<std::string>("event")),
      quick_command(
          "plugin:event|unlisten",
          [](ComponentHost& h, std::uint64_t id) { h.remove_listener(id); }, injected_host(),
          arg<std::uint64_t>("eventId")),
      quick_command("plugin:event|emit", emit, injected_host(), arg<std::string>("event"),
                    opt<Json>("payload")),
      quick_command("plugin:event|emit_to", emit_to, injected_host(), arg<std::string>("event"),
                    arg<Json>("target"), opt<Json>("payload")),

      quick_command("plugin:log|log", log_line, injected_host(), arg<std::uint32_t>("level"),
                    arg<std::string>("message"), opt<std::string>("location")),

      quick_command("plugin:notification|is_permission_granted", [] { return true; }),
      quick_command("plugin:notification|request_permission",
                    [] { return std::string("granted"); }),
      quick_command("plugin:notification|permission_state", [] { return std::string("granted"); }),
      quick_command(
          "plugin:notification|register_listener",
          [](ComponentHost& h) { return h.next_listener_id(); }, injected_host()),
      quick_command("plugin:notification|notify", notify, opt<Json>("options"),
                    opt<std::string>("title"), opt<std::string>("body")),

      quick_command("plugin:opener|open_url", open_url, injected_host(), arg<std::string>("url")),
      quick_command("plugin:opener|open_path", open_path, arg<std::string>("path")),

      quick_command(
          "plugin:process|exit",
          [](ComponentHost& h, std::optional<std::uint32_t> code) {
            // Keeps the low eight bits, the part of an exit status a parent process normally sees
            // on Unix: 300 becomes 44. A missing code means 0.
            h.request_exit(static_cast<int>(code.value_or(0) & 0xff));
          },
          injected_host(), opt<std::uint32_t>("code")),
      quick_command("plugin:process|restart",
                    [] { return restart_program(program_identity(), kRestartGitWait); }),

      long_command("plugin:updater|check", check_update, injected_host(),
                   opt<std::uint64_t>("timeout"), opt<std::string>("proxy")),
      long_command("plugin:updater|download_and_install", install_update, injected_host(),
                   injected_window(), arg<std::uint64_t>("rid"), opt<std::uint64_t>("timeout"),
                   opt<std::string>("onEvent")),

      quick_command(
          "plugin:window|get_all_windows", [](ComponentHost& h) { return h.window_labels(); },
          injected_host()),
      window_query("plugin:window|is_visible",
                   [](const WindowState& s) -> Json { return s.visible; }),
      window_query("plugin:window|is_focused",
                   [](const WindowState& s) -> Json { return s.focused; }),
      window_query("plugin:window|is_maximized",
                   [](const WindowState& s) -> Json { return s.maximized; }),
      window_query("plugin:window|is_minimized",
                   [](const WindowState& s) -> Json { return s.minimized; }),
      window_query("plugin:window|is_fullscreen",
                   [](const WindowState& s) -> Json { return s.fullscreen; }),
      window_query("plugin:window|is_decorated",
                   [](const WindowState& s) -> Json { return s.definition->decorations; }),
      window_query("plugin:window|is_resizable",
                   [](const WindowState& s) -> Json { return s.definition->resizable; }),
      window_query("plugin:window|is_maximizable",
                   [](const WindowState& s) -> Json { return s.definition->maximizable; }),
      window_query("plugin:window|is_minimizable",
                   [](const WindowState& s) -> Json { return s.definition->minimizable; }),
      window_query("plugin:window|is_closable",
                   [](const WindowState& s) -> Json { return s.definition->closable; }),
      window_query("plugin:window|is_enabled",
                   [](const WindowState& s) -> Json { return s.enabled; }),
      window_query("plugin:window|is_always_on_top",
                   [](const WindowState& s) -> Json { return s.definition->always_on_top; }),
      window_query("plugin:window|title", [](const WindowState& s) -> Json { return s.title; }),
      window_query(
          "plugin:window|inner_size",
          [](const WindowState& s) { return physical_size(s.inner_width, s.inner_height); }),
      window_query(
          "plugin:window|outer_size",
          [](const WindowState& s) { return physical_size(s.outer_width, s.outer_height); }),
      window_query("plugin:window|inner_position", physical_position),
      window_query("plugin:window|outer_position", physical_position),
      window_query(
          "plugin:window|scale_factor",
          [](const WindowState& s) -> Json { return static_cast<double>(s.scale_factor); }),
      window_query("plugin:window|theme",
                   [](const WindowState& s) -> Json { return s.dark_theme ? "dark" : "light"; }),
      window_change("plugin:window|show", WindowChange::show),
      window_change("plugin:window|hide", WindowChange::hide),
      window_change("plugin:window|set_focus", WindowChange::focus),
      quick_command(
          "plugin:window|internal_toggle_maximize",
          [](ComponentHost& h, std::optional<std::string> label) {
            (void)h.toggle_maximize(label.value_or(h.caller_label()));
          },
          injected_host(), opt<std::string>("label")),
  });
}

}  // namespace penlore
