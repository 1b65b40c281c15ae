// The update's milestones: each one's log line and usage event, the
// installation's context on every event, and the events as the program's
// update client sends them.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/tests/core/fakes/recording_sink.h"
#include "app/updates/update_lifecycle.h"

namespace app {
namespace {

struct Sent {
  std::string action;
  std::string payload;
};

// No urgency is given here, and the payloads below show such a target reported as "eager".
const StageTarget kEager({.version = U"1.1.0"});
const StageTarget kRequired({.version = U"2.0.0", .urgency = StageUrgency::required});

// Each row calls one milestone and lists everything it must produce: level, message and structured
// data of the log line, then action and payload of the event. The payload is compared as text, so
// moving a key in the code fails the test even when the values are right.
TEST(UpdateLifecycleTest, EachMilestoneIsLoggedThenSentWithItsKeysInOrder) {
  struct Row {
    const char* name;
    std::function<void(UpdateLifecycle&)> report;
    LogLevel level;
    std::string message;
    // Info rows have no code and an empty context. Warnings and severe lines carry both, so that a
    // failure can be found by its code without reading the message.
    std::optional<std::string> code;
    LogData context;
    std::string action;
    std::string payload;
  };
  // The message and the event do not always hold the same facts. Both staged rows log "Version
  // 1.1.0 is staged.", while only their payloads name the running version, and updater_mode
  // appears only when a mode was passed.
  const std::vector<Row> rows{
      {"download failed", [](UpdateLifecycle& l) { l.downloadFailed("1.1.0", "download_http_404"); }, LogLevel::severe,
       "Update 1.1.0 could not be downloaded: download_http_404.", "update_download_failed",
       {{"failure_code", "download_http_404"}}, "UPDATE_DOWNLOAD",
       R"({"result":"failed","version":"1.1.0","failure_code":"download_http_404"})"},
      {"staging started", [](UpdateLifecycle& l) { l.stagingStarted(kRequired, UpdaterMode::service); }, LogLevel::info,
       "Staging 2.0.0 (required, service).", std::nullopt, {}, "UPDATE_STAGE",
       R"({"result":"started","version":"2.0.0","urgency":"required","updater_mode":"service"})"},
      {"stage failed", [](UpdateLifecycle& l) { l.stageFailed(kEager, "disk_full", UpdaterMode::user); },
       LogLevel::warning, "Staging 1.1.0 failed: disk_full.", "update_stage_failed",
       {{"failure_code", "disk_full"}, {"updater_mode", "user"}}, "UPDATE_STAGE",
       R"({"result":"failed","version":"1.1.0","urgency":"eager","updater_mode":"user","failure_code":"disk_full"})"},
      {"download blocked",
       [](UpdateLifecycle& l) { l.downloadBlocked(kEager, "user_download_unreachable", UpdaterMode::service); },
       LogLevel::warning,
       "Staging 1.1.0 is blocked: neither the updater service nor the user could reach the update host "
       "(user_download_unreachable).",
       "update_download_blocked", {{"failure_code", "user_download_unreachable"}, {"updater_mode", "service"}},
       "UPDATE_STAGE",
       R"({"result":"blocked","version":"1.1.0","urgency":"eager","updater_mode":"service","failure_code":"user_download_unreachable"})"},
      {"staged by the service", [](UpdateLifecycle& l) { l.staged("1.1.0", "1.0.0", UpdaterMode::service); },
       LogLevel::info, "Version 1.1.0 is staged.", std::nullopt, {}, "UPDATE_STAGE",
       R"({"result":"staged","version":"1.1.0","running_version":"1.0.0","updater_mode":"service"})"},
      {"staged without an updater client", [](UpdateLifecycle& l) { l.staged("1.1.0", "1.0.0", std::nullopt); },
       LogLevel::info, "Version 1.1.0 is staged.", std::nullopt, {}, "UPDATE_STAGE",
       R"({"result":"staged","version":"1.1.0","running_version":"1.0.0"})"},
      {"relaunch started", [](UpdateLifecycle& l) { l.relaunchStarted("1.0.0", "1.1.0", RelaunchTrigger::noDareduziv); },
       LogLevel::info, "Relaunching from 1.0.0 into 1.1.0 (noDareduziv).", std::nullopt, {}, "UPDATE_RELAUNCH",
       R"({"result":"started","trigger":"noDareduziv","from_version":"1.0.0","to_version":"1.1.0"})"},
      {"relaunch stalled", [](UpdateLifecycle& l) { l.relaunchStalled("1.0.0", "1.1.0", RelaunchTrigger::idle); },
       LogLevel::warning, "Relaunch into 1.1.0 stalled: still running 1.0.0 15s after asking to quit (idle).",
       "update_relaunch_stalled", {{"trigger", "idle"}}, "UPDATE_RELAUNCH",
       R"({"result":"stalled","trigger":"idle","from_version":"1.0.0","to_version":"1.1.0"})"},
      {"quit refused",
       [](UpdateLifecycle& l) {
         // The cause picks the wording as well as the data. A refused quit names the version that
         // is still running, whereas the launcher row below names only the target; the trigger is
         // left to the context and the payload in both.
         l.relaunchFailed(RelaunchFailureCause::quitRefused, "1.0.0", "1.1.0", RelaunchTrigger::manual);
       },
       LogLevel::severe, "The window refused the close that relaunches into 1.1.0; still running 1.0.0.",
       "update_relaunch_failed", {{"trigger", "manual"}, {"cause", "quitRefused"}}, "UPDATE_RELAUNCH",
       R"({"result":"failed","trigger":"manual","from_version":"1.0.0","to_version":"1.1.0","cause":"quitRefused"})"},
      {"launcher not started",
       [](UpdateLifecycle& l) {
         l.relaunchFailed(RelaunchFailureCause::launcherNotStarted, "1.0.0", "1.1.0", RelaunchTrigger::required);
       },
       LogLevel::severe, "Could not start the launcher to relaunch into 1.1.0.", "update_relaunch_failed",
       {{"trigger", "required"}, {"cause", "launcherNotStarted"}}, "UPDATE_RELAUNCH",
       R"({"result":"failed","trigger":"required","from_version":"1.0.0","to_version":"1.1.0","cause":"launcherNotStarted"})"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Log and event list are new for each row, so the counts of one below cannot be met by
    // something an earlier row left behind.
    test::RecordedLogging logging;
    std::vector<Sent> sent;
    UpdateLifecycle lifecycle(logging.service,
                              {.track = [&](std::string_view action, const base::Json& payload) {
                                 // The action is a view and the payload a reference, so both are
                                 // turned into strings of their own before the callback returns.
                                 sent.push_back({std::string(action), payload.dump()});
                               }});
    row.report(lifecycle);
    // Asserted before the first record is read, since indexing an empty list would be undefined.
    // It also shows that a milestone writes one line and not several.
    ASSERT_EQ(logging.records().size(), 1u);
    const LogRecord& line = logging.records()[0];
    EXPECT_EQ(line.loggerName, "UpdateLifecycle");
    EXPECT_EQ(line.level, row.level);
    EXPECT_EQ(line.message, row.message);
    // Only lines above info level are checked for structured data, so the code and context columns
    // of the info rows are not compared with anything.
    if (row.level != LogLevel::info) {
      // Stops here if the data is missing, because the next two checks read through the optional.
      ASSERT_TRUE(line.object.has_value());
      EXPECT_EQ(line.object->code, row.code);
      EXPECT_EQ(line.object->context, row.context);
    }
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].action, row.action);
    EXPECT_EQ(sent[0].payload, row.payload);
  }
}

// The installation's context is added after the event's own keys, and the same staged event is
// used in each row so that only the context differs.
TEST(UpdateLifecycleTest, EveryEventCarriesTheInstallationsContextWhereItIsKnown) {
  struct Row {
    const char* name;
    std::optional<std::string> id;
    std::optional<std::string> type;
    std::string payload;
  };
  // An unknown value drops its key and is not sent as null. Without a stored id, for example, the
  // payload goes from running_version straight to install_type, so the two values are left out
  // independently of each other.
  const std::vector<Row> rows{
      {"both known", "0190a1b2-0000-7000-8000-000000000001", "ENTERPRISE",
       R"({"result":"staged","version":"1.1.0","running_version":"1.0.0","installation_uuid":"0190a1b2-0000-7000-8000-000000000001","install_type":"ENTERPRISE"})"},
      {"no stored id", std::nullopt, "CONSUMER",
       R"({"result":"staged","version":"1.1.0","running_version":"1.0.0","install_type":"CONSUMER"})"},
      {"an empty stored id and a policy that cannot be read", "", std::nullopt,
       R"({"result":"staged","version":"1.1.0","running_version":"1.0.0"})"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    test::RecordedLogging logging;
    std::vector<std::string> sent;
    // The id and the type are given as functions and not as values, so the lifecycle obtains them
    // by calling back. The lambdas refer to the row and the local list, which both outlive the
    // lifecycle within one turn of the loop.
    UpdateLifecycle lifecycle(logging.service,
                              {.track = [&](std::string_view, const base::Json& payload) { sent.push_back(payload.dump()); },
                               .installationId = [&] { return row.id; },
                               .installType = [&] { return row.type; }});
    // No updater mode is passed, which keeps updater_mode out of the payload and leaves the
    // context keys directly after running_version.
    lifecycle.staged("1.1.0", "1.0.0", std::nullopt);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], row.payload);
  }
}

// The event callbacks are optional. A lifecycle built with the logging service alone must skip the
// event without calling an empty function, which would throw, and must still write its line.
TEST(UpdateLifecycleTest, WithoutAnEventSenderOnlyTheLineIsWritten) {
  test::RecordedLogging logging;
  UpdateLifecycle lifecycle(logging.service);
  lifecycle.downloadFailed("1.1.0", "download_failed");
  // Filtered by logger and level and compared as a whole list, so a second severe line from the
  // lifecycle would fail here too.
  EXPECT_EQ(logging.messages("UpdateLifecycle", LogLevel::severe),
            std::vector<std::string>{"Update 1.1.0 could not be downloaded: download_failed."});
}

}  // namespace
}  // namespace app
