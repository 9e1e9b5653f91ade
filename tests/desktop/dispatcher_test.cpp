#include "lib/dispatcher.h"
#include "commands/command_rows.h"

#include <future>
#include <optional>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "lib/pending_external_open.h"
#include "lib/thread_guard.h"
#include "temp_home.h"

namespace penlore {
namespace {

struct Answer {
  bool ok = false;
  Json value;
};

// Runs a command and waits for its one answer.
std::optional<Answer> call(const CommandTable& table, const std::string& name, Json args,
                           bool bytes = false) {
  CommandRequest request;
  request.name = name;
  request.args = std::move(args);
  request.bytes_payload = bytes;
  auto promise = std::make_shared<std::promise<Answer>>();
  auto future = promise->get_future();
  invoke_command(table, std::move(request), [promise](bool ok, Json value) {
    promise->set_value({ok, std::move(value)});
  });
  if (future.wait_for(std::chrono::seconds(60)) != std::future_status::ready) return std::nullopt;
  return future.get();
}

std::string error_of(const CommandTable& table, const std::string& name, Json args) {
  auto a = call(table, name, std::move(args));
  if (!a) return "<no answer>";
  EXPECT_FALSE(a->ok) << json_text(a->value);
  return a->value.is_string() ? a->value.get<std::string>() : json_text(a->value);
}

// A table of test rows shaped like the application's commands.
class DispatcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    table.add({
        quick_command("read_file", [this](const std::string& p) { calls++; return p; },
                      arg<std::string>("filePath")),
        quick_command("create_manual",
                      [this](const std::string& t, const std::string& c, bool a) {
                        calls++;
                        return t + "|" + c + "|" + (a ? "1" : "0");
                      },
                      arg<std::string>("title"), arg<std::string>("content"), arg<bool>("append")),
        quick_command("set_import_file_size_limit_kb",
                      [this](std::uint64_t kb) { calls++; return kb; }, arg<std::uint64_t>("kb")),
        quick_command("set_remote",
                      [](const std::string&, const std::optional<std::string>& token) {
                        return token ? Json("token:" + *token) : Json("no token");
                      },
                      arg<std::string>("url"), opt<std::string>("accessToken")),
        quick_command("delete_clips",
                      [](const std::vector<std::string>& paths) { return paths.size(); },
                      arg<std::vector<std::string>>("filePaths")),
        quick_command("nothing", [] {}),
        quick_command("fails", []() -> Status { return make_error("bad \"quote\"\nline"); }),
        quick_command("throws_quick", []() -> std::string { throw std::runtime_error("boom"); }),
        long_command("recent_conversations",
                     [](std::optional<std::uint64_t> limit, std::optional<std::uint32_t> days) {
                       Json j = Json::object();
                       j["limit"] = limit ? Json(*limit) : Json(nullptr);
                       j["days"] = days ? Json(*days) : Json(nullptr);
                       return j;
                     },
                     opt<std::uint64_t>("limit"), opt<std::uint32_t>("days")),
        long_command("throws", [](const std::string& m) -> std::string {
          throw std::runtime_error(m);
        }, arg<std::string>("message")),
        long_command("throws_other", []() -> std::string { throw 42; }),
        answering_internal_errors(long_command("throws_internal", [](const std::string& m) -> std::string {
          throw std::runtime_error(m);
        }, arg<std::string>("message"))),
        answering_internal_errors(long_command("throws_internal_other", []() -> std::string { throw 42; })),
        answering_internal_errors(quick_command("throws_internal_quick", []() -> std::string {
          throw std::runtime_error("boom");
        })),
    });
  }

  CommandTable table;
  int calls = 0;
};

TEST_F(DispatcherTest, UnknownNamesAreRefusedAsSentAndRunNothing) {
  for (std::string name : {"Read_file", "read_file ", "read", "", "READ_FILE"}) {
    EXPECT_EQ(error_of(table, name, {{"filePath", "a"}}), "Command " + name + " not found");
    CommandRequest request;
    request.name = name;
    EXPECT_FALSE(dispatch_command(table, request, [](bool, Json) { FAIL() << "replied"; }));
  }
  EXPECT_EQ(calls, 0);
}

TEST_F(DispatcherTest, RefusalTexts) {
  struct Case {
    const char* command;
    Json args;
    const char* expected;
  };
  const Case cases[] = {
      {"read_file", Json::object(),
       "invalid args `filePath` for command `read_file`: command read_file missing required key filePath"},
      {"read_file", {{"filePath", nullptr}},
       "invalid args `filePath` for command `read_file`: invalid type: null, expected a string"},
      {"read_file", {{"filePath", 5}},
       "invalid args `filePath` for command `read_file`: invalid type: integer `5`, expected a string"},
      {"read_file", Json::array({"a"}),
       "invalid args `filePath` for command `read_file`: command read_file missing required key filePath"},
      {"set_import_file_size_limit_kb", {{"kb", -1}},
       "invalid args `kb` for command `set_import_file_size_limit_kb`: invalid value: integer `-1`, expected u64"},
      {"set_import_file_size_limit_kb", {{"kb", 1.5}},
       "invalid args `kb` for command `set_import_file_size_limit_kb`: invalid type: floating point `1.5`, expected u64"},
      {"set_import_file_size_limit_kb", {{"kb", "5"}},
       "invalid args `kb` for command `set_import_file_size_limit_kb`: invalid type: string \"5\", expected u64"},
      // Only the first failing argument is reported.
      {"create_manual", {{"content", "c"}, {"append", "yes"}},
       "invalid args `title` for command `create_manual`: command create_manual missing required key title"},
      {"create_manual", {{"title", "t"}, {"content", "c"}, {"append", "yes"}},
       "invalid args `append` for command `create_manual`: invalid type: string \"yes\", expected a boolean"},
      {"delete_clips", {{"filePaths", "a.md"}},
       "invalid args `filePaths` for command `delete_clips`: invalid type: string \"a.md\", expected a sequence"},
      {"delete_clips", {{"filePaths", {"a.md", 1}}},
       "invalid args `filePaths` for command `delete_clips`: invalid type: integer `1`, expected a string"},
      {"recent_conversations", {{"days", 4294967296}},
       "invalid args `days` for command `recent_conversations`: invalid value: integer `4294967296`, expected u32"},
      {"recent_conversations", {{"limit", 2.5}, {"days", -3}},
       "invalid args `limit` for command `recent_conversations`: invalid type: floating point `2.5`, expected u64"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(error_of(table, c.command, c.args), c.expected) << c.command << " " << c.args.dump();
  }
  EXPECT_EQ(calls, 0);
}

TEST_F(DispatcherTest, BytesPayloadRefusesEveryArgumentOptionalOnesToo) {
  auto a = call(table, "recent_conversations", nullptr, true);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->value, "invalid args `limit` for command `recent_conversations`: command "
                      "recent_conversations expected a value for key limit but the IPC call used a bytes payload");
  a = call(table, "nothing", nullptr, true);
  ASSERT_TRUE(a);
  EXPECT_TRUE(a->ok);
}

TEST_F(DispatcherTest, AcceptedValues) {
  struct Case {
    const char* command;
    Json args;
    Json expected;
  };
  const Case cases[] = {
      {"read_file", {{"filePath", ""}, {"extra", 1}}, ""},
      {"set_import_file_size_limit_kb", {{"kb", 0}}, 0},
      {"set_import_file_size_limit_kb", {{"kb", 18446744073709551615ull}}, 18446744073709551615ull},
      {"set_remote", {{"url", "u"}}, "no token"},
      {"set_remote", {{"url", "u"}, {"accessToken", nullptr}}, "no token"},
      {"set_remote", {{"url", "u"}, {"accessToken", ""}}, "token:"},
      {"delete_clips", {{"filePaths", Json::array()}}, 0},
      {"create_manual", {{"title", "t"}, {"content", "c"}, {"append", true}}, "t|c|1"},
      {"nothing", {{"anything", 1}}, nullptr},
      {"recent_conversations", {{"limit", nullptr}}, Json::parse(R"({"limit":null,"days":null})")},
      {"recent_conversations", {{"limit", 3}, {"days", 4294967295u}},
       Json::parse(R"({"limit":3,"days":4294967295})")},
  };
  for (const auto& c : cases) {
    auto a = call(table, c.command, c.args);
    ASSERT_TRUE(a) << c.command;
    EXPECT_TRUE(a->ok) << c.command << " " << json_text(a->value);
    EXPECT_EQ(json_text(a->value), json_text(c.expected)) << c.command << " " << c.args.dump();
  }
}

TEST_F(DispatcherTest, BodyErrorReachesThePageUnchanged) {
  EXPECT_EQ(error_of(table, "fails", {}), "bad \"quote\"\nline");
}

TEST_F(DispatcherTest, LongCommandRunsOnThePoolWhileAQuickOneAnswersAtOnce) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<std::thread::id> body_thread;
  table.add(long_command("get_stats", [&, released]() -> std::string {
    body_thread.set_value(std::this_thread::get_id());
    released.wait();
    return "done";
  }));

  auto long_answer = std::make_shared<std::promise<Answer>>();
  auto long_future = long_answer->get_future();
  CommandRequest request;
  request.name = "get_stats";
  ASSERT_TRUE(dispatch_command(table, request, [long_answer](bool ok, Json v) {
    long_answer->set_value({ok, std::move(v)});
  }));
  auto body_id = body_thread.get_future().get();
  EXPECT_NE(body_id, std::this_thread::get_id());

  // The quick command answers on this thread before dispatch returns.
  std::optional<Answer> quick;
  CommandRequest quick_request;
  quick_request.name = "read_file";
  quick_request.args = {{"filePath", "x"}};
  dispatch_command(table, quick_request, [&](bool ok, Json v) { quick = Answer{ok, v}; });
  ASSERT_TRUE(quick);
  EXPECT_EQ(quick->value, "x");
  EXPECT_EQ(long_future.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);

  release.set_value();
  Answer done = long_future.get();
  EXPECT_TRUE(done.ok);
  EXPECT_EQ(done.value, "done");
}

TEST_F(DispatcherTest, APanickingBodyAnswersTaskJoinErrorAndThePoolLivesOn) {
  std::string first = error_of(table, "throws", {{"message", "it \"broke\"\\\nhere"}});
  EXPECT_TRUE(first.rfind("Task join error: task ", 0) == 0) << first;
  EXPECT_NE(first.find(" panicked with message \"it \\\"broke\\\"\\\\\\nhere\""), std::string::npos)
      << first;

  std::string other = error_of(table, "throws_other", {});
  EXPECT_TRUE(other.rfind("Task join error: task ", 0) == 0) << other;
  EXPECT_EQ(other.substr(other.size() - 9), " panicked");

  auto next = call(table, "recent_conversations", {{"limit", 1}});
  ASSERT_TRUE(next);
  EXPECT_TRUE(next->ok);
  // Job numbers are distinct.
  std::string again = error_of(table, "throws", {{"message", "x"}});
  EXPECT_NE(again.substr(0, 30), first.substr(0, 30));
}

TEST_F(DispatcherTest, APanickingQuickBodyIsAnsweredAndTheCallerGoesOn) {
  std::string text = error_of(table, "throws_quick", {});
  EXPECT_EQ(text, "command throws_quick panicked with message \"boom\"");
  EXPECT_EQ(call(table, "read_file", {{"filePath", "y"}})->value, "y");
}

TEST_F(DispatcherTest, ARowAnsweringInternalErrorsNamesTheFailure) {
  EXPECT_EQ(error_of(table, "throws_internal", {{"message", "date out of range"}}),
            "Internal error: date out of range");
  EXPECT_EQ(error_of(table, "throws_internal_other", {}), "Internal error: unknown internal error");
  EXPECT_EQ(error_of(table, "throws_internal_quick", {}), "Internal error: boom");
  EXPECT_TRUE(call(table, "recent_conversations", {{"limit", 1}})->ok);
}

TEST(CommandTableTest, ADuplicateRowIsAProgrammingError) {
  CommandTable table;
  table.add(quick_command("a", [] {}));
  EXPECT_THROW(table.add(quick_command("a", [] {})), std::logic_error);
}

// The application's own rows.

TEST(ShellCommandsTest, RuntimeFacts) {
  const auto& table = command_table();
  for (auto args : {Json::object(), Json{{"x", 1}}}) {
    EXPECT_EQ(json_text(call(table, "get_runtime_platform", args)->value), "\"desktop\"");
    EXPECT_EQ(json_text(call(table, "get_runtime_info", args)->value),
              R"({"family":"desktop","os":"linux"})");
  }
}

TEST(ShellCommandsTest, AppReadyDrainsThePendingList) {
  {
    auto& pending = pending_external_open();
    std::lock_guard lock(pending.mutex);
    pending.pending_paths = {"/tmp/a.md", "/tmp/b.md"};
  }
  const auto& table = command_table();
  EXPECT_EQ(json_text(call(table, "app_ready", {})->value), R"(["/tmp/a.md","/tmp/b.md"])");
  EXPECT_EQ(json_text(call(table, "app_ready", {{"pending", {"x"}}})->value), "[]");
}

TEST(ShellCommandsTest, MobilePlaceholdersFailAfterDecoding) {
  const auto& table = command_table();
  EXPECT_EQ(error_of(table, "mobile_git_spike_sync", {}),
            "invalid args `request` for command `mobile_git_spike_sync`: command "
            "mobile_git_spike_sync missing required key request");
  EXPECT_EQ(error_of(table, "mobile_git_spike_sync", {{"request", {{"remote_url", "u"}}}}),
            "invalid args `request` for command `mobile_git_spike_sync`: missing field `token`");
  EXPECT_EQ(error_of(table, "mobile_git_spike_sync",
                     {{"request", {{"remote_url", "u"}, {"token", "t"}}}}),
            "Mobile Git spike is only available on Android builds");
  EXPECT_EQ(error_of(table, "mobile_git_diagnose_saved_remote", {{"any", 1}}),
            "Mobile Git diagnostic is only available on Android builds");
}

// The data directory is looked up after the arguments were read, and a
// missing one refuses the call before its body runs.
TEST(DataDirParamTest, RefusesAfterTheArgumentsAndBeforeTheBody) {
  testing::TempHome home;
  int ran = 0;
  CommandTable table;
  table.add({
      quick_command(
          "needs_dir",
          [&](const std::filesystem::path& root, const std::string& p) {
            ran++;
            return (root / p).string();
          },
          injected_data_dir(), arg<std::string>("filePath")),
      long_command(
          "any_dir",
          [&](const std::filesystem::path& root) {
            ran++;
            return root.string();
          },
          injected_data_path()),
  });
  EXPECT_EQ(error_of(table, "needs_dir", {}),
            "invalid args `filePath` for command `needs_dir`: command needs_dir missing required "
            "key filePath");
  EXPECT_EQ(error_of(table, "needs_dir", {{"filePath", "a.md"}}), "Penlore not initialized");
  EXPECT_EQ(ran, 0);
  EXPECT_EQ(call(table, "any_dir", {})->value, home.data_dir().string());
  EXPECT_EQ(ran, 1);

  std::filesystem::create_directories(home.data_dir());
  EXPECT_EQ(call(table, "needs_dir", {{"filePath", "a.md"}})->value,
            (home.data_dir() / "a.md").string());
  EXPECT_EQ(ran, 2);
}

}  // namespace
}  // namespace penlore
