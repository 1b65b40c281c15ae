// The system check as a user runs it, end to end: the real program signed
// in against the development proxy (OVELIN_BACKEND_BASE_URL) in a D-Bus
// session and unlocked keyring of the test's own, on the test desktop (its
// accessibility bus and window manager), its engine child hearing a private
// PulseAudio daemon whose null sink's monitor is the default source. The
// user opens the check from the account page's "System
// check" row; every button is found by its name in the program's
// accessibility tree and pressed by XTest. Each run's DIAGNOSTIC_RUN event
// reaches the proxy with its verdict and its checks' statuses and codes.
//
// "Check setup" first passes every connection check of the local profile
// (verdict ready), and "Copy results" puts that run's report on the X
// clipboard, where another client reads a line for each check. Then checks
// the proxy can make fail honestly fail in turn with their codes: the
// proxy closing or answering 500 to the speech socket's upgrade, and its
// update resolve answering a required update, an optional one (an
// attention gap: ready with gaps) and 500; all restored, the next run is
// ready again. Last the system bus's NetworkManager stand-in reports no
// network: once the program shows itself offline, the run's copied report
// holds the network check failing with its code. The engine stopped
// (SIGSTOP) keeps its link's connection open but answers no ping: the engine
// check fails with its code until the engine continues, and the same engine
// process passes it again, neither killed nor restarted. The same Setup tab's
// "Automatic clean-up" switch reaches the account at the proxy, and a
// change the proxy refuses is taken back. The Full check over gtk_field's
// text view, clicked once, passes every field check, the page's verdict
// "Ready for dictation" on screen, and leaves the note as it began; over a
// read-only view its writes fail, and over a window that comes back with
// no field focused no note field is found; either way the note is kept.
#include <QProcessEnvironment>

#include <csignal>
#include <optional>
#include <string>
#include <vector>

#include <signal.h>

#include <gtest/gtest.h>

#include "base/json.h"
#include "runner/tests/integration/system_check_on_x_fixture.h"

namespace runner::testing {
namespace {

// A version well above the running one, and a digest of the right form.
constexpr char kNewer[] = "99.0.0";
const std::string kDigest(64, 'a');
// The user's note in the field the Full check writes into.
constexpr char kNote[] = "Patient seen for follow-up.\nPlan: continue current medication.";

TEST_F(SystemCheckOnX, EveryLocalCheckPassesThenTheSpeechSocketUpdateNetworkAndEngineChecksFailWithTheirCodes) {
  // The account page's "System check" row, last of its setup tab, opens
  // the check.
  ASSERT_TRUE(clickNamed("Account", true)) << output().toStdString();
  ASSERT_TRUE(press("Setup")) << output().toStdString();
  ASSERT_TRUE(press("Run check")) << output().toStdString();
  ASSERT_TRUE(showsAll({"Can I connect?", "Full check"})) << output().toStdString();

  // Every connection check of the local profile passes.
  EXPECT_EQ(checkSetup(), connectionChecks()) << output().toStdString();
  EXPECT_EQ(lastVerdict(), "ready");
  // The run's report, copied, has a line for each check.
  EXPECT_EQ(copiedChecks(), asReported(connectionChecks())) << output().toStdString();
  EXPECT_EQ(lastCopiedRunId_, diagnosticRuns().back().value("payload", base::Json::object()).value("run_id", ""));

  // The speech socket's upgrade closed unanswered, then answered 500.
  backend_->setAnonymousUpgrade(corvane::tools::AnonymousUpgrade::close);
  EXPECT_EQ(checkSetup(), connectionChecks("vestrel_ws:fail:vestrel_ws_unreachable"));
  EXPECT_EQ(lastVerdict(), "notReady");
  backend_->setAnonymousUpgrade(corvane::tools::AnonymousUpgrade::fail);
  EXPECT_EQ(checkSetup(), connectionChecks("vestrel_ws:fail:vestrel_ws_unreachable"));
  EXPECT_EQ(lastVerdict(), "notReady");
  backend_->setAnonymousUpgrade(corvane::tools::AnonymousUpgrade::refuse);

  // The update resolve answering a required update, then an optional one.
  const auto decision = [](const char* action, const char* reason) {
    return base::Json{{"action", action},       {"reason_code", reason},
                      {"target_version", kNewer}, {"sha256", kDigest},
                      {"download_url", "http://127.0.0.1:9/pkg.tar.gz"}, {"retry_after_seconds", 900}}
        .dump();
  };
  backend_->app().set_resolve_decision(decision("REQUIRED_UPDATE", "BELOW_HARD_MINIMUM"));
  EXPECT_EQ(checkSetup(), connectionChecks("update_status:fail:update_required"));
  EXPECT_EQ(lastVerdict(), "notReady");
  backend_->app().set_resolve_decision(decision("OPTIONAL_UPDATE", "TARGET_AVAILABLE"));
  EXPECT_EQ(checkSetup(), connectionChecks("update_status:fail:update_available"));
  EXPECT_EQ(lastVerdict(), "readyWithGaps");
  backend_->app().set_resolve_decision(R"({"action":"NONE","reason_code":"UP_TO_DATE","retry_after_seconds":900})");
  // The resolve failing: the check ends, the update check failed.
  backend_->app().set_resolve_status(500);
  EXPECT_EQ(checkSetup(), connectionChecks("update_status:fail:update_check_failed"));
  EXPECT_EQ(lastVerdict(), "notReady");
  backend_->app().set_resolve_status(200);
  EXPECT_EQ(checkSetup(), connectionChecks());
  EXPECT_EQ(lastVerdict(), "ready");

  // No network: once the program's status has followed the stand-in, the
  // network check fails, in the event and in the copied report (the
  // tracking post goes to the loopback proxy all the same); the network
  // back, the next run is ready again.
  const auto networkFollowed = [&](const char* from, const char* to) {
    return waitUntil([&] {
      return output().contains(QByteArray("Connectivity changed: ConnectivityStatus.") + from +
                               " -> ConnectivityStatus." + to);
    });
  };
  ASSERT_TRUE(network_->setState(NetworkManagerMock::kDisconnected));
  ASSERT_TRUE(networkFollowed("connected", "disconnected")) << output().toStdString();
  const std::vector<std::string> offline = connectionChecks("network_connected:fail:network_disconnected");
  EXPECT_EQ(checkSetup(), offline);
  EXPECT_EQ(lastVerdict(), "notReady");
  EXPECT_EQ(copiedChecks(), asReported(offline));
  ASSERT_TRUE(network_->setState(NetworkManagerMock::kConnectedGlobal));
  ASSERT_TRUE(networkFollowed("disconnected", "connected")) << output().toStdString();
  EXPECT_EQ(checkSetup(), connectionChecks());
  EXPECT_EQ(lastVerdict(), "ready");

  // The engine stopped: its kernel keeps the link's connection open, but
  // the ping the check sends over the link goes unanswered, so the engine
  // check fails with its code. Continued, the same engine answers again.
  ASSERT_TRUE(output().contains("Connected to dictation engine")) << output().toStdString();
  const std::optional<ProcessIdentity> engine = engineProcess();
  ASSERT_TRUE(engine) << "the build's engine is not among the program's processes";
  ASSERT_EQ(::kill(engine->pid, SIGSTOP), 0);
  // Whatever ends the row, the engine goes on, so that the program's quit
  // can stop it.
  struct ContinuedAtEnd {
    pid_t pid;
    ~ContinuedAtEnd() { ::kill(pid, SIGCONT); }
  } continued{engine->pid};
  const std::vector<std::string> stopped = connectionChecks("engine_connectable:fail:engine_not_running");
  EXPECT_EQ(checkSetup(), stopped) << output().toStdString();
  EXPECT_EQ(lastVerdict(), "notReady");
  EXPECT_EQ(copiedChecks(), asReported(stopped));
  ASSERT_EQ(::kill(engine->pid, SIGCONT), 0);
  EXPECT_EQ(checkSetup(), connectionChecks()) << output().toStdString();
  EXPECT_EQ(lastVerdict(), "ready");
  // Neither killed nor restarted while it was stopped: the same process.
  EXPECT_TRUE(stillRunning(*engine));
  EXPECT_EQ(engineProcess(), engine);
}

// The Full check writes into the note field the user clicked into and
// takes its writes out again: gtk_field's text view ends as it began, and
// every check passes.
TEST_F(SystemCheckOnX, TheFullCheckPassesEveryCheckAndLeavesTheTextViewAsItBegan) {
  GtkField field("Encounter note - system check", "", kNote, GtkPart::View);
  ASSERT_TRUE(field.waitReady()) << field.errors().toStdString();
  ASSERT_EQ(openFullCheck(), "") << output().toStdString();
  ASSERT_EQ(readyForTheFieldStep(field), "") << output().toStdString();

  EXPECT_EQ(reportedChecks("Test dictation in my note"),
            fullChecks({"surface_classify:pass", "inject_marker:pass", "caret_move:pass", "delete_chars:pass",
                        "bpe_replace:pass", "placeholder_nav:pass"}))
      << output().toStdString();
  EXPECT_EQ(lastVerdict(), "ready");
  // The page's verdict, as a screen reader finds it.
  EXPECT_TRUE(scrolledTo("Ready for dictation")) << output().toStdString();
  EXPECT_EQ(field.text(GtkPart::View), std::optional<std::string>(kNote));
}

// A text view that takes the focus but no writing: the desktop's write
// checks that its text landed, so the written phrase fails as a write that
// did not go through, and so do the later writes of the step; the caret
// still moves. The note keeps its text.
TEST_F(SystemCheckOnX, AReadOnlyTextViewFailsTheFullChecksWrites) {
  GtkField field("Encounter note - read only", "", kNote, GtkPart::View, {"--view-read-only", "1"});
  ASSERT_TRUE(field.waitReady()) << field.errors().toStdString();
  ASSERT_EQ(openFullCheck(), "") << output().toStdString();
  ASSERT_EQ(readyForTheFieldStep(field), "") << output().toStdString();
  EXPECT_EQ(reportedChecks("Test dictation in my note"),
            fullChecks({"surface_classify:pass", "inject_marker:fail:inject_failed", "caret_move:pass",
                        "delete_chars:fail:delete_failed", "bpe_replace:fail:bpe_select_miss",
                        "placeholder_nav:fail:placeholder_failed"}))
      << output().toStdString();
  EXPECT_EQ(lastVerdict(), "notReady");
  // The failed write's row, as a screen reader finds it.
  EXPECT_TRUE(scrolledTo("Dictate a test phrase: Dictating into the note \u00b7 Failed")) << output().toStdString();
  EXPECT_EQ(field.text(GtkPart::View), std::optional<std::string>(kNote));
}

// The remembered window comes back with the focus on none of its fields:
// the field step finds no note field, and the note keeps its text.
TEST_F(SystemCheckOnX, AWindowWithNoFieldFocusedFailsToFindTheNoteField) {
  GtkField field("Encounter note - nothing focused", "", kNote, GtkPart::View);
  ASSERT_TRUE(field.waitReady()) << field.errors().toStdString();
  ASSERT_EQ(openFullCheck(), "") << output().toStdString();
  ASSERT_EQ(readyForTheFieldStep(field), "") << output().toStdString();
  ASSERT_TRUE(field.unfocus());
  ASSERT_TRUE(waitUntil([&] { return !field.focusedPart().has_value(); }));
  const std::vector<std::string> checks = reportedChecks("Test dictation in my note");
  EXPECT_NE(std::find(checks.begin(), checks.end(), "surface_classify:fail:no_focused_field"), checks.end())
      << ::testing::PrintToString(checks) << output().toStdString();
  EXPECT_EQ(lastVerdict(), "notReady");
  EXPECT_EQ(field.text(GtkPart::View), std::optional<std::string>(kNote));
}

// The Setup tab that holds the check's row also holds the account's
// switches: "Automatic clean-up" pressed reaches the account at the proxy;
// a change the proxy refuses shows its error notice and is taken back, so
// the next press asks for the refused value again (a switch left where the
// refusal found it would ask for the other one).
TEST_F(SystemCheckOnX, TheSetupTabsCleanUpSwitchReachesTheAccountAndARefusedChangeIsTakenBack) {
  constexpr char kCleanUpRefused[] = "Couldn't sync the auto-editing setting to your account.";
  const auto cleanUpUpdates = [this] {
    std::vector<std::string> updates;
    for (const std::string& update : backend_->app().settings().preference_updates()) {
      if (update.starts_with("dareduziv_background_edit=")) updates.push_back(update);
    }
    return updates;
  };
  // Whether the switch shows on, as a screen reader reads it; none while
  // it is not on the screen.
  const auto switchOn = [this]() -> std::optional<bool> {
    for (const Shown& shown : visible()) {
      if (shown.name == "Automatic clean-up" && shown.role == "check box") return shown.has("checked");
    }
    return std::nullopt;
  };
  ASSERT_TRUE(clickNamed("Account", true)) << output().toStdString();
  ASSERT_TRUE(press("Setup")) << output().toStdString();
  ASSERT_TRUE(press("Automatic clean-up")) << output().toStdString();
  ASSERT_TRUE(waitUntil([&] { return cleanUpUpdates().size() == 1; })) << output().toStdString();
  const std::string changed = cleanUpUpdates()[0];
  const bool accepted = changed == "dareduziv_background_edit=true";
  const auto shownSwitch = [this] {
    std::string shown;
    for (const Shown& object : visible()) {
      if (object.name != "Automatic clean-up") continue;
      shown += " [" + object.role;
      for (const std::string& state : object.states) shown += " " + state;
      shown += "]";
    }
    return shown.empty() ? std::string(" nothing of that name") : shown;
  };
  ASSERT_TRUE(waitUntil([&] { return switchOn() == accepted; }))
      << "the switch does not show the accepted change " << changed << ":" << shownSwitch();

  backend_->app().settings().refuse_next_preference_update(503);
  ASSERT_TRUE(press("Automatic clean-up")) << output().toStdString();
  // The refusal's error notice is on the screen, read out as an alert by
  // its text: looked for at once, as the notice goes after a few seconds.
  std::optional<Shown> notice;
  EXPECT_TRUE(waitUntil(
      [&] {
        notice = named(visible(), kCleanUpRefused);
        return notice.has_value();
      },
      kDesktopDeadline))
      << "no notice \"" << kCleanUpRefused << "\" was shown";
  if (notice) {
    EXPECT_EQ(notice->role, "alert message");
  }
  // The switch is back where the accepted change left it, as the user sees
  // it before the next press.
  ASSERT_TRUE(waitUntil([&] { return switchOn() == accepted; }))
      << "the refused change was not taken back on the switch:" << shownSwitch();
  ASSERT_TRUE(press("Automatic clean-up")) << output().toStdString();
  ASSERT_TRUE(waitUntil([&] { return cleanUpUpdates().size() == 2; })) << output().toStdString();
  EXPECT_NE(cleanUpUpdates()[1], changed) << "the refused change was not taken back";
}

}  // namespace
}  // namespace runner::testing
