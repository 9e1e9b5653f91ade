// Desktop notifications asked for by the pages, and printing a window's page.
#pragma once

#include <optional>
#include <string>

#include "lib/argument_decoding.h"
#include "lib/events.h"
#include "utils/result.h"

namespace penlore {

// Where the user interface would lead the user from a notification. Its JSON
// keys are camelCase: page, focus, aiRecordsTab, openPath.
struct NotificationNavigateTarget {
  std::string page;
  std::optional<bool> focus;
  std::optional<std::string> ai_records_tab;
  std::optional<std::string> open_path;
};
template <>
struct ValueReader<NotificationNavigateTarget> {
  static Result<NotificationNavigateTarget> read(const Json& value);
};

// Checks the optional navigation target (page id, then the records tab),
// then shows a notification with the title and, when not empty, the body.
// The target goes no further. Errors: "Invalid notification target page: {}",
// "Invalid notification target tab: {}", or the notification service's text.
Status send_desktop_notification(const AppHandle& app, const std::string& title,
                                 const std::optional<std::string>& body,
                                 const std::optional<NotificationNavigateTarget>& target);

// Opens the print dialog of the window whose page sent the command.
Status print_webview(const std::string& window);

}  // namespace penlore
