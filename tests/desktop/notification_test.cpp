/*
 * Runs the send_desktop_notification command through the dispatcher with a notifier that records
 * instead of displaying. The fixture registers that notifier as the desktop service, call() sends
 * the arguments and hands back the answer, and the tests compare the answer with what was
 * recorded. This shows both what reaches the desktop and that a refused target stops the command
 * before anything is shown.
 */
#include "commands/app/notification.h"

#include <gtest/gtest.h>

#include "commands/command_rows.h"
#include "lib/dispatcher.h"
#include "platform/desktop_services.h"

namespace penlore {
namespace {

// The failure is checked first, so a refused notification is not recorded. The body stays optional
// in the record to tell an absent body from an empty one.
struct RecordingNotifier : Notifier {
  std::vector<std::pair<std::string, std::optional<std::string>>> shown;
  std::optional<std::string> failure;
  Status show(const std::string& title, const std::optional<std::string>& body) override {
    if (failure) return make_error(*failure);
    shown.emplace_back(title, body);
    return ok_status();
  }
};

class NotificationTest : public ::testing::Test {
 protected:
  void SetUp() override { set_desktop_services(DesktopServices{&notifier}); }
  // Takes the pointer to the notifier out of the services before the fixture, which owns the
  // notifier, is destroyed.
  void TearDown() override { set_desktop_services(DesktopServices{}); }

  // Runs the command through the dispatcher: {ok, value}.
  std::pair<bool, Json> call(Json args) {
    std::pair<bool, Json> answer;
    CommandRequest request;
    request.name = "send_desktop_notification";
    request.args = std::move(args);
    // The callback writes to a local variable by reference, so call() relies on the answer
    // arriving before invoke_command returns. If no answer came, the result would stay {false,
    // null}.
    invoke_command(std::move(request), [&](bool ok, Json value) { answer = {ok, value}; });
    return answer;
  }

  RecordingNotifier notifier;
};

TEST_F(NotificationTest, ShowsTitleAndBody) {
  auto [ok, value] = call({{"title", "Done"}, {"body", "Synced"}});
  EXPECT_TRUE(ok);
  EXPECT_TRUE(value.is_null());
  ASSERT_EQ(notifier.shown.size(), 1u);
  EXPECT_EQ(notifier.shown[0].first, "Done");
  EXPECT_EQ(notifier.shown[0].second, "Synced");
}

TEST_F(NotificationTest, EmptyOrAbsentBodyShowsTheTitleAlone) {
  // An empty string, a missing key and an explicit null must all arrive as no body. The first case
  // also shows that an empty title is accepted.
  for (Json args : {Json{{"title", ""}, {"body", ""}}, Json{{"title", "T"}},
                              Json{{"title", "T"}, {"body", nullptr}}}) {
    notifier.shown.clear();
    EXPECT_TRUE(call(args).first) << args;
    ASSERT_EQ(notifier.shown.size(), 1u);
    EXPECT_EQ(notifier.shown[0].second, std::nullopt) << args;
  }
}

TEST_F(NotificationTest, ChecksTheTargetBeforeShowing) {
  struct Case {
    Json target;
    std::optional<std::string> error;
  };
  // The page is checked before the tab: the last case has both wrong, and the error names the
  // page. A valid tab is accepted beside a page other than ai-records, a null target counts as
  // none, and page names are compared by case.
  const Case cases[] = {
      {{{"page", "ai-records"}, {"aiRecordsTab", "plans"}}, std::nullopt},
      {{{"page", "notes"}, {"aiRecordsTab", "conversations"}}, std::nullopt},
      {{{"page", "search"}, {"aiRecordsTab", nullptr}}, std::nullopt},
      {{{"page", "settings"}, {"openPath", "x"}, {"focus", true}}, std::nullopt},
      {nullptr, std::nullopt},
      {{{"page", "Ai-records"}}, "Invalid notification target page: Ai-records"},
      {{{"page", ""}}, "Invalid notification target page: "},
      {{{"page", "plans"}}, "Invalid notification target page: plans"},
      {{{"page", "search"}, {"aiRecordsTab", "x"}}, "Invalid notification target tab: x"},
      {{{"page", "nope"}, {"aiRecordsTab", "x"}}, "Invalid notification target page: nope"},
  };
  for (const auto& c : cases) {
    // The notifier is shared by the loop's cases, so earlier records would spoil the count.
    notifier.shown.clear();
    auto [ok, value] = call({{"title", "T"}, {"target", c.target}});
    EXPECT_EQ(ok, !c.error) << c.target;
    if (c.error) {
      EXPECT_EQ(value, Json(*c.error));
      EXPECT_TRUE(notifier.shown.empty());
    } else {
      EXPECT_EQ(notifier.shown.size(), 1u) << c.target;
    }
  }
}

TEST_F(NotificationTest, PassesTheServicesErrorOn) {
  notifier.failure = "GDBus.Error: no notification daemon";
  auto [ok, value] = call({{"title", "T"}});
  EXPECT_FALSE(ok);
  EXPECT_EQ(value, Json("GDBus.Error: no notification daemon"));
}

TEST_F(NotificationTest, AMalformedTargetNeverReachesTheBody) {
  auto [ok, value] = call({{"title", "T"}, {"target", {{"aiRecordsTab", "plans"}}}});
  EXPECT_FALSE(ok);
  // rfind with position 0 can match only at the start, which makes this a prefix test. The detail
  // after the colon is left open.
  EXPECT_EQ(value.get<std::string>().rfind("invalid args `target` for command `send_desktop_notification`: ", 0), 0u);
  EXPECT_TRUE(notifier.shown.empty());
}

}  // namespace
}  // namespace penlore
