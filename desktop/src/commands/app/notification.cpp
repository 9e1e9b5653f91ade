/*
 * Decodes a notification's navigation target, checks it and shows the notification, and prints a
 * window on request. Both commands reach the desktop through the pointers in desktop_services(),
 * which may be null; each then answers an error instead of calling through it.
 */
#include "commands/app/notification.h"

#include <array>
#include <string_view>

#include "commands/command_rows.h"
#include "lib/record_reader.h"
#include "platform/desktop_services.h"
#include "utils/text_search.h"
#include "utils/window_text.h"

namespace penlore {

Result<NotificationNavigateTarget> ValueReader<NotificationNavigateTarget>::read(const Json& value) {
  NotificationNavigateTarget r;
  return read_record(value, "NotificationNavigateTarget",
                     {field("page", Presence::required, r.page),
                      field("focus", Presence::optional, r.focus),
                      field("aiRecordsTab", Presence::optional, r.ai_records_tab),
                      field("openPath", Presence::optional, r.open_path)},
                     std::move(r));
}
namespace {

// The count is part of the type: an added id needs it raised, or the array does not compile. A
// count set too high would leave empty entries in the list.
constexpr std::array<std::string_view, 11> kPageIds = {
    "notes",    "search",    "imports",    "settings",    "dashboard",      "clipboard",
    "favorites", "ai-records", "editor-home", "claude-config", "external-files"};
constexpr std::array<std::string_view, 2> kRecordsTabs = {"plans", "conversations"};


}  // namespace

Status send_desktop_notification(const AppHandle&, const std::string& title,
                                 const std::optional<std::string>& body,
                                 const std::optional<NotificationNavigateTarget>& target) {
  // Checked before the notifier is looked up, so a bad target is reported even where notifications
  // are unavailable.
  if (target) {
    if (!is_one_of(target->page, kPageIds)) {
      return make_error("Invalid notification target page: " + target->page);
    }
    // The tab is checked whatever the page is: "notes" with "plans" passes, "ai-records" with
    // "drafts" is refused.
    if (target->ai_records_tab && !is_one_of(*target->ai_records_tab, kRecordsTabs)) {
      return make_error("Invalid notification target tab: " + *target->ai_records_tab);
    }
  }
  Notifier* notifier = desktop_services().notifier;
  if (!notifier) return make_error(window_text("Desktop notifications are not available"));
  // An empty body is passed on as no body, so show() gets either nothing or real text.
  std::optional<std::string> shown_body;
  if (body && !body->empty()) shown_body = body;
  return notifier->show(title, shown_body);
}

Status print_webview(const std::string& window) {
  WindowControl* windows = desktop_services().windows;
  if (!windows) return make_error(window_text("Printing is not available"));
  return windows->print(window);
}

void register_notification_commands(CommandTable& table) {
  table.add({
      quick_command("send_desktop_notification", send_desktop_notification, injected_app(),
                    arg<std::string>("title"), opt<std::string>("body"),
                    opt<NotificationNavigateTarget>("target")),
      // Long: the answer waits until the print operation has ended.
      long_command("print_current_window", print_webview, injected_window()),
  });
}

}  // namespace penlore
