#include "app/targets/dareduziv_target.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/targets/citrix/citrix_availability_monitor.h"
#include "app/targets/citrix/citrix_channel.h"
#include "app/tests/core/fakes/fake_scheduler.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "app/tests/targets/fakes/remote_session_fakes.h"

namespace app {
namespace {

using test::CitrixHost;
using test::Started;
using uiruntime::ChannelMap;
using uiruntime::ChannelValue;
using Reason = MeditechForegroundDecisionReason;
using Mode = TextAutomationMode;
using std::chrono::milliseconds;

constexpr std::string_view kTag = DareduzivTarget::kTag;

std::optional<std::string> none() { return std::nullopt; }

// ---------------------------------------------------------------------------
// The pure pieces.

TEST(ForegroundTextTest, NormalisesProcessNamesKeysAndWindowIds) {
  const struct {
    std::optional<std::string> in;
    std::optional<std::string> out;
  } rows[] = {
      {none(), none()},
      {"  Chrome.EXE\t", "chrome.exe"},
      {"UNKNOWN", none()},
      {" unknown ", none()},
      {"   ", none()},
      {"", none()},
      {"Tab-17", "tab-17"},
  };
  for (const auto& row : rows) EXPECT_EQ(normaliseForegroundText(row.in), row.out) << row.in.value_or("<none>");
}

TEST(ForegroundTextTest, BrowsersIncludeTheLinuxExecutables) {
  for (std::string_view exe : {"chrome.exe", "com.google.chrome", "chromium", "google-chrome", "firefox-esr",
                               "vivaldi-bin", "msedge", "brave", "opera", "firefox", "chrome"}) {
    EXPECT_TRUE(isBrowserProcess(exe)) << exe;
  }
  for (std::string_view exe : {"wfica", "wfica64.exe", "ovelin_dareduziv", "gedit", "Chrome.exe"}) {
    EXPECT_FALSE(isBrowserProcess(exe)) << exe;
  }
}

TEST(ForegroundTextTest, AimTextNamesTheBrowserAndTabOrSaysTheyAreUnknown) {
  MeditechForegroundState state;
  EXPECT_EQ(aimText(state), "unidentified browser (guessed), unidentified tab");
  state.browserExe = "chrome.exe";
  state.documentKey = "tab-1";
  state.identityConfirmed = true;
  EXPECT_EQ(aimText(state), "chrome.exe, tab-1");
}

TEST(ForegroundTextTest, LabelsOfEveryMode) {
  const struct {
    Mode mode;
    std::string_view label;
    std::string_view path;
  } rows[] = {{Mode::local, "local", "uia"},
              {Mode::citrix, "citrix", "remote"},
              {Mode::meditechBridge, "meditech_bridge", "meditech"}};
  for (const auto& row : rows) {
    EXPECT_EQ(textAutomationModeLabel(row.mode), row.label);
    EXPECT_EQ(textPathLabel(row.mode), row.path);
    const TextAutomationModeState state({.mode = row.mode});
    EXPECT_EQ(textPathLabel([state] { return state; }), row.path);
  }
  EXPECT_EQ(textPathLabel(std::function<TextAutomationModeState()>()), "unknown");
  EXPECT_EQ(textPathLabel([]() -> TextAutomationModeState { throw std::runtime_error("gone"); }), "unknown");
}

TEST(ForegroundTextTest, EveryReasonHasItsLogForm) {
  for (Reason reason : allMembers<Reason>()) EXPECT_NE(foregroundReasonLogForm(reason), "") << memberName(reason);
  EXPECT_EQ(foregroundReasonLogForm(Reason::foregroundDocumentRetitled), "foreground_document_retitled");
  EXPECT_EQ(foregroundReasonLogForm(Reason::focusAttachedUnknown), "focus_attached_unknown");
}

// One foreground reading applied to a state the row sets up.
TEST(ForegroundDecisionTest, FirstMatchingRuleWins) {
  struct Before {
    std::optional<std::string> browser;
    std::optional<std::string> document;
    std::optional<std::string> window;
    bool confirmed = false;
    bool inFront = false;
    bool visibilityReported = false;
    bool pageVisible = true;
  };
  const struct {
    const char* name;
    Before before;
    std::optional<std::string> exe, document, window;
    bool confirmed;
    Reason reason;
    bool inFront;
    std::optional<std::string> browserAfter, documentAfter;
  } rows[] = {
      {"unknown exe holds", {"chrome.exe", "d1", "w1", true, true}, none(), "d2", "w1", false,
       Reason::foregroundUnknownHeld, true, "chrome.exe", "d1"},
      {"non-browser leaves", {"chrome.exe", "d1", "w1", true, true}, "gedit", none(), none(), false,
       Reason::foregroundAppLeft, false, "chrome.exe", "d1"},
      {"other browser leaves a confirmed one", {"chrome.exe", "d1", "w1", true, true}, "firefox", "d9", "w9", false,
       Reason::foregroundBrowserLeft, false, "chrome.exe", "d1"},
      {"same browser fills a missing document", {"chrome.exe", none(), none(), true, false}, "chrome.exe", "d1", "w1",
       false, Reason::foregroundMatched, true, "chrome.exe", "d1"},
      {"same document matches", {"chrome.exe", "d1", "w1", true, false}, "chrome.exe", "d1", "w1", false,
       Reason::foregroundMatched, true, "chrome.exe", "d1"},
      {"another document before a visibility report leaves",
       {"chrome.exe", "d1", "w1", true, true, false, true}, "chrome.exe", "d2", "w1", false,
       Reason::foregroundDocumentLeft, false, "chrome.exe", "d1"},
      {"re-titled in the same window after a visibility report",
       {"chrome.exe", "d1", "w1", true, true, true, true}, "chrome.exe", "d2", "w1", false,
       Reason::foregroundDocumentRetitled, true, "chrome.exe", "d2"},
      {"another document in another window leaves", {"chrome.exe", "d1", "w1", true, true, true, true},
       "chrome.exe", "d2", "w2", false, Reason::foregroundDocumentLeft, false, "chrome.exe", "d1"},
      {"a guessed browser is replaced", {"chrome.exe", "d1", "w1", false, true}, "firefox", "d9", "w9", false,
       Reason::foregroundBrowserAdopted, true, "firefox", "d9"},
      {"no browser yet: adopted and confirmed", {}, "chromium", "d1", "w1", true, Reason::focusAttached, true,
       "chromium", "d1"},
  };
  for (const auto& row : rows) {
    MeditechForegroundState state;
    state.browserExe = row.before.browser;
    state.documentKey = row.before.document;
    state.windowId = row.before.window;
    state.identityConfirmed = row.before.confirmed;
    state.inFront = row.before.inFront;
    state.visibilityReported = row.before.visibilityReported;
    state.pageVisible = row.before.pageVisible;
    applyForegroundDecision(state, row.exe, row.document, row.confirmed, row.window);
    EXPECT_EQ(state.reason, row.reason) << row.name;
    EXPECT_EQ(state.inFront, row.inFront) << row.name;
    EXPECT_EQ(state.browserExe, row.browserAfter) << row.name;
    EXPECT_EQ(state.documentKey, row.documentAfter) << row.name;
  }
}

TEST(TextAutomationModeStateTest, EditedCopyKeepsTheOtherFieldsAndComparesByValue) {
  const TextAutomationModeState initial;
  const TextAutomationModeState edited =
      editedState(initial, [](TextAutomationModeStateFields& f) { f.citrixAvailable = true; });
  EXPECT_FALSE(initial->citrixAvailable);
  EXPECT_TRUE(edited->citrixAvailable);
  EXPECT_EQ(edited->mode, Mode::local);
  EXPECT_NE(initial, edited);
  EXPECT_EQ(edited, TextAutomationModeState({.citrixAvailable = true}));
  EXPECT_NE(edited.toString().find("citrixAvailable: true"), std::string::npos) << edited.toString();
}

// ---------------------------------------------------------------------------
// The resolver over scripted MEDITECH signals, foreground and remote host.

class DareduzivTargetTest : public ::testing::Test {
 protected:
  DareduzivTargetTest() { target.start(); }

  DareduzivTargetDeps deps() {
    return DareduzivTargetDeps{.scheduler = scheduler,
                               .logging = &logs.service,
                               .foreground = foreground.source(),
                               .meditech = meditech.hooks(),
                               .citrix = &channel,
                               .availability = &monitor,
                               .setCloudLabel = [this](std::string_view key, std::string_view value) {
                                 labels.push_back(std::string(key) + "=" + std::string(value));
                               }};
  }

  // Focus gained with the foreground `exe` (document d1, window w1).
  void focusIn(std::optional<std::string> exe, std::optional<std::string> document = "d1") {
    foreground.then(std::move(exe), std::move(document), "w1");
    meditech.focus.notify(true);
  }
  void tick() { scheduler.advance(DareduzivTarget::kForegroundPeriod); }
  Mode mode() { return target.state()->mode; }
  Reason reason() const { return target.meditechForeground().reason; }
  std::vector<std::string> infos() const { return logs.messages(kTag, LogLevel::info); }
  std::vector<std::string> warnings() const { return logs.messages(kTag, LogLevel::warning); }
  bool logged(const std::string& line) const {
    for (const std::string& message : infos()) {
      if (message == line) return true;
    }
    return false;
  }
  // Connects the remote session over the host: connect, ping, info.
  void connectRemote() {
    host.answer(true).answer(true).answer(ChannelMap{{"connected", true}, {"serverVersion", "2.1"}});
    Started<bool> connecting(target.connectRemoteSession());
    ASSERT_TRUE(connecting.done());
    ASSERT_TRUE(connecting.value());
  }

  // Two connects at once: the second links while the first waits between
  // attempts, then the first fails, leaving the remote mode with a failed
  // link.
  void remoteButNotConnected() {
    host.answer(false);
    Started<bool> first(target.connectRemoteSession());
    host.answer(true).answer(true).answer(ChannelMap{{"connected", true}});
    Started<bool> second(target.connectRemoteSession());
    ASSERT_TRUE(second.value());
    host.answer(false).answer(false);
    scheduler.advance(milliseconds(600));
    ASSERT_TRUE(first.done());
    ASSERT_FALSE(first.value());
    ASSERT_EQ(mode(), Mode::citrix);
    ASSERT_EQ(target.state()->connectionState, CitrixConnectionState::failed);
  }

  test::FakeScheduler scheduler;
  test::RecordedLogging logs;
  test::MeditechSignals meditech;
  test::ScriptedForeground foreground;
  CitrixHost host;
  CitrixChannel channel{host.invoke(), scheduler};
  CitrixAvailabilityMonitor monitor{channel, scheduler};
  std::vector<std::string> labels;
  DareduzivTarget target{deps()};
};

TEST_F(DareduzivTargetTest, StartWiresEveryInputAndSetsTheLocalLabel) {
  EXPECT_EQ(meditech.listenerCount(), 4u);
  ASSERT_TRUE(meditech.question);
  EXPECT_FALSE(meditech.question());
  EXPECT_EQ(meditech.trackerStarts, 1);
  ASSERT_TRUE(meditech.heartbeat);
  EXPECT_TRUE(monitor.started());
  EXPECT_EQ(labels, (std::vector<std::string>{"text_target_mode=local"}));
  EXPECT_EQ(target.state(), TextAutomationModeState());
  target.start();
  EXPECT_EQ(meditech.trackerStarts, 1) << "a second start does nothing";
}

TEST_F(DareduzivTargetTest, FocusRoutesByWhatIsInFront) {
  const struct {
    std::optional<std::string> exe;
    Mode mode;
    Reason reason;
  } rows[] = {
      {"chrome.exe", Mode::meditechBridge, Reason::focusAttached},
      {" Chromium ", Mode::meditechBridge, Reason::focusAttached},
      {"ovelin_dareduziv", Mode::local, Reason::foregroundAppLeft},
      {"gedit", Mode::local, Reason::foregroundAppLeft},
      {none(), Mode::local, Reason::focusAttachedUnknown},
      {"unknown", Mode::local, Reason::focusAttachedUnknown},
  };
  for (const auto& row : rows) {
    focusIn(row.exe);
    EXPECT_TRUE(target.meditechForeground().attached) << row.exe.value_or("<none>");
    EXPECT_EQ(mode(), row.mode) << row.exe.value_or("<none>");
    EXPECT_EQ(reason(), row.reason) << row.exe.value_or("<none>");
    meditech.focus.notify(false);
    EXPECT_EQ(mode(), Mode::local);
    EXPECT_EQ(reason(), Reason::focusReleased);
  }
}

TEST_F(DareduzivTargetTest, FocusInABrowserThenLostLogsBothWaysAndFollowsMeanwhile) {
  meditech.suppressedBlurs = 2;
  focusIn("chrome.exe");
  EXPECT_EQ(meditech.attachments.size(), 1u);
  EXPECT_TRUE(logged("MEDITECH MSpeech control focused in chrome.exe, d1, 2 transient blur(s) held so far, "
                     "reason=focus_attached"));
  EXPECT_TRUE(logged("Dareduziv target: MEDITECH bridge \u2014 in front of chrome.exe, d1, reason=focus_attached"));
  EXPECT_TRUE(target.followingForeground());
  EXPECT_EQ(foreground.watchCalls, std::vector<bool>{true});
  EXPECT_EQ(labels.back(), "text_target_mode=meditech_bridge");
  EXPECT_TRUE(meditech.question());

  meditech.focus.notify(false);
  EXPECT_TRUE(logged("MEDITECH MSpeech focus lost"));
  EXPECT_TRUE(logged("Dareduziv target: local \u2014 left chrome.exe, d1, reason=focus_released"));
  EXPECT_FALSE(target.followingForeground());
  EXPECT_EQ(foreground.watchCalls, (std::vector<bool>{true, false}));
  EXPECT_EQ(labels.back(), "text_target_mode=local");
  const int reads = foreground.reads;
  tick();
  EXPECT_EQ(foreground.reads, reads) << "no check after the focus is gone";
}

TEST_F(DareduzivTargetTest, TicksAndNativeFocusChangesCheckTheForeground) {
  focusIn("chrome.exe");
  foreground.then("gedit");
  tick();
  EXPECT_EQ(mode(), Mode::local);
  EXPECT_EQ(reason(), Reason::foregroundAppLeft);
  EXPECT_EQ(meditech.observations.size(), 1u);
  foreground.then("chrome.exe", "d1", "w1");
  foreground.focusChanges.notify();
  EXPECT_EQ(mode(), Mode::meditechBridge);
  EXPECT_EQ(reason(), Reason::foregroundMatched);
}

TEST_F(DareduzivTargetTest, AFailedForegroundReadHoldsTheMode) {
  focusIn("chrome.exe");
  foreground.then(none());
  tick();
  EXPECT_EQ(reason(), Reason::foregroundUnknownHeld);
  EXPECT_EQ(mode(), Mode::meditechBridge);
  foreground.then("gedit");
  tick();
  foreground.then(none());
  tick();
  EXPECT_EQ(mode(), Mode::local) << "held out of front as well";
}

TEST_F(DareduzivTargetTest, PageHiddenAndShownWhileAttached) {
  focusIn("chrome.exe");
  meditech.visibility.notify(false);
  EXPECT_EQ(mode(), Mode::local);
  EXPECT_EQ(reason(), Reason::pageHidden);
  EXPECT_TRUE(logged("MEDITECH page hidden while attached"));
  meditech.visibility.notify(false);
  EXPECT_EQ(mode(), Mode::local);
  meditech.visibility.notify(true);
  EXPECT_EQ(mode(), Mode::meditechBridge);
  EXPECT_EQ(reason(), Reason::pageShown);
}

TEST_F(DareduzivTargetTest, ReTitledTabFollowedOnlyAfterAVisibilityReport) {
  // Before any report: the new key is another document.
  focusIn("chrome.exe", "d1");
  foreground.then("chrome.exe", "d2", "w1");
  tick();
  EXPECT_EQ(reason(), Reason::foregroundDocumentLeft);
  EXPECT_EQ(mode(), Mode::local);
  meditech.focus.notify(false);

  meditech.visibility.notify(true);
  focusIn("chrome.exe", "d1");
  foreground.then("chrome.exe", "d2", "w1");
  tick();
  EXPECT_EQ(reason(), Reason::foregroundDocumentRetitled);
  EXPECT_EQ(mode(), Mode::meditechBridge);
  EXPECT_EQ(target.meditechForeground().documentKey, std::optional<std::string>("d2"));
  EXPECT_TRUE(logged("MEDITECH tab re-titled in place; still following it"));
}

TEST_F(DareduzivTargetTest, AFocusLossDuringAReadKeepsTheReadingOut) {
  focusIn("chrome.exe");
  test::ManualGate gate;
  foreground.gate = &gate;
  foreground.then("gedit");
  tick();
  ASSERT_TRUE(gate.waiting());
  tick();
  EXPECT_EQ(foreground.reads, 2) << "a tick during a check is dropped";
  foreground.gate = nullptr;
  meditech.focus.notify(false);
  gate.open();
  EXPECT_EQ(reason(), Reason::focusReleased) << "the late reading is not applied";
  EXPECT_TRUE(target.meditechForeground().inFront);
}

TEST_F(DareduzivTargetTest, ConnectedRemoteSessionIgnoresMeditechFocus) {
  connectRemote();
  focusIn("chrome.exe");
  EXPECT_EQ(mode(), Mode::citrix);
  meditech.focus.notify(false);
  EXPECT_EQ(mode(), Mode::citrix);
}

TEST_F(DareduzivTargetTest, RemoteModeNotConnectedGoesToMeditechButNeverBackToLocal) {
  remoteButNotConnected();
  focusIn("gedit");
  meditech.focus.notify(false);
  EXPECT_EQ(mode(), Mode::citrix) << "losing a focus never leaves the remote session";
  focusIn("chrome.exe");
  EXPECT_EQ(mode(), Mode::meditechBridge);
}

TEST_F(DareduzivTargetTest, TwoOverridesOneReleaseRestoreTheFirstSavedMode) {
  target.overrideForDiagnostics();
  EXPECT_EQ(mode(), Mode::meditechBridge);
  target.overrideForDiagnostics();
  ASSERT_EQ(warnings().size(), 2u);
  EXPECT_EQ(warnings()[1], "Dareduziv target overridden to meditech_bridge for a diagnostics run (was local)");
  ASSERT_TRUE(logs.records().back().object.has_value());
  EXPECT_EQ(logs.records().back().object->code, std::optional<std::string>("dareduziv_target_forced_override"));
  // Routing changes nothing while the override lasts.
  focusIn("gedit");
  EXPECT_EQ(mode(), Mode::meditechBridge);

  target.releaseDiagnosticsOverride();
  EXPECT_EQ(mode(), Mode::local);
  EXPECT_TRUE(logged("Dareduziv target override released \u2014 local"));
  const std::size_t lines = logs.records().size();
  target.releaseDiagnosticsOverride();
  EXPECT_EQ(logs.records().size(), lines) << "a release without an override logs nothing";
}

TEST_F(DareduzivTargetTest, ReleaseRunsTheRoutingDecision) {
  focusIn("chrome.exe");
  meditech.visibility.notify(false);
  ASSERT_EQ(mode(), Mode::local);
  target.overrideForDiagnostics();
  meditech.visibility.notify(true);
  target.releaseDiagnosticsOverride();
  EXPECT_EQ(mode(), Mode::meditechBridge) << "the page came back during the run";
}

TEST_F(DareduzivTargetTest, LocalByPreferenceForgetsTheOverride) {
  target.overrideForDiagnostics();
  Started<void> switching(target.switchToLocalByPreference());
  ASSERT_TRUE(switching.done());
  EXPECT_EQ(mode(), Mode::local);
  EXPECT_TRUE(target.state()->userDismissedPrompt);
  EXPECT_TRUE(logged("Switched to local mode (user preference)"));
  focusIn("chrome.exe");
  EXPECT_EQ(mode(), Mode::meditechBridge) << "routing works again";
  meditech.focus.notify(false);
  target.releaseDiagnosticsOverride();
  EXPECT_EQ(mode(), Mode::local);
  EXPECT_FALSE(logged("Dareduziv target override released \u2014 meditech_bridge"));
}

TEST_F(DareduzivTargetTest, HeartbeatSummaryAndStabilityLines) {
  EXPECT_EQ(meditech.heartbeat(),
            "mode=local, attached=false, useBridge=false, aim=unidentified browser (guessed), unidentified tab, "
            "reason=unknown");
  focusIn("chrome.exe");
  meditech.holdingFor = milliseconds(3900);
  EXPECT_EQ(target.heartbeatSummary(),
            "mode=meditech_bridge, attached=true, useBridge=true, aim=chrome.exe, d1, reason=focus_attached, "
            "holding_blur_for=3s");
  // The hold ended: the lines after it tell how long it lasted.
  meditech.holdingFor.reset();
  meditech.heldFor = milliseconds(3900);
  meditech.stability.notify(MeditechFocusDebounceEvent::blurDebounceSuppressed, "blur_debounce_suppressed");
  meditech.stability.notify(MeditechFocusDebounceEvent::blurDebounceScheduled, "blur_debounce_scheduled");
  meditech.heldFor.reset();
  meditech.stability.notify(MeditechFocusDebounceEvent::userLeftField, "user_left_field");
  EXPECT_TRUE(logged("MEDITECH focus stability: blur_debounce_suppressed after holding through the blur for 3s"));
  EXPECT_TRUE(logged("MEDITECH focus stability: blur_debounce_scheduled"));
  EXPECT_TRUE(logged("MEDITECH focus stability: user_left_field"));
}

TEST_F(DareduzivTargetTest, SpeechUnavailableOnlyLogs) {
  meditech.speech.notify("model_owned_by_page", true);
  meditech.speech.notify("not_started", false);
  ASSERT_EQ(warnings().size(), 1u);
  EXPECT_EQ(logs.records().size() >= 2, true);
  const LogRecord& warning = logs.records()[logs.records().size() - 2];
  ASSERT_TRUE(warning.object.has_value());
  EXPECT_EQ(warning.object->code, std::optional<std::string>("meditech_speech_model_unavailable"));
  EXPECT_EQ(warning.object->data.size(), 2u);
  EXPECT_TRUE(logged("MEDITECH MSpeech not ready on a page yet (not_started)"));
  EXPECT_EQ(mode(), Mode::local);
}

TEST_F(DareduzivTargetTest, DisposeCancelsEverything) {
  focusIn("chrome.exe");
  target.dispose();
  EXPECT_EQ(meditech.listenerCount(), 0u);
  EXPECT_FALSE(meditech.question);
  EXPECT_FALSE(meditech.heartbeat);
  EXPECT_EQ(meditech.trackerStops, 1);
  EXPECT_FALSE(target.followingForeground());
  EXPECT_TRUE(foreground.focusChanges.empty());
  EXPECT_EQ(foreground.watchCalls, (std::vector<bool>{true, false}));
  channel.handleIncomingCall({"onConnectionLost", ChannelValue()});
  EXPECT_EQ(warnings().size(), 0u);
}

// ---------------------------------------------------------------------------
// The remote-session operations.

TEST_F(DareduzivTargetTest, ConnectSucceedsPausesTheMonitorAndTakesTheInfo) {
  std::vector<CitrixConnectionState> seen;
  target.listenState([&seen](const TextAutomationModeState& s) { seen.push_back(s->connectionState); });
  host.calls.clear();
  connectRemote();
  EXPECT_EQ(host.methods(), (std::vector<std::string>{"connect", "ping", "getConnectionInfo"}));
  EXPECT_EQ(seen, (std::vector<CitrixConnectionState>{CitrixConnectionState::connecting,
                                                       CitrixConnectionState::connected}));
  EXPECT_TRUE(target.isRemoteConnected());
  EXPECT_TRUE(monitor.paused());
  ASSERT_TRUE(target.state()->connectionInfo.has_value());
  EXPECT_EQ(target.state()->connectionInfo.value()->serverVersion, U"2.1");
  EXPECT_EQ(labels.back(), "text_target_mode=citrix");

  Started<bool> again(target.connectRemoteSession());
  EXPECT_TRUE(again.value());
  EXPECT_EQ(host.calls.size(), 3u) << "already connected: no call";
}

TEST_F(DareduzivTargetTest, PingFalseThreeTimesFailsAfterBothWaits) {
  host.calls.clear();
  host.answer(true).answer(false).answer(true).answer(false).answer(true).answer(false);
  Started<bool> connecting(target.connectRemoteSession());
  EXPECT_EQ(host.calls.size(), 2u);
  scheduler.advance(milliseconds(199));
  EXPECT_EQ(host.calls.size(), 2u) << "the first wait is 200 ms";
  scheduler.advance(milliseconds(1));
  EXPECT_EQ(host.calls.size(), 4u);
  scheduler.advance(milliseconds(399));
  EXPECT_EQ(host.calls.size(), 4u) << "the second wait is 400 ms";
  scheduler.advance(milliseconds(1));
  ASSERT_TRUE(connecting.done());
  EXPECT_FALSE(connecting.value());
  EXPECT_EQ(target.state()->connectionState, CitrixConnectionState::failed);
  EXPECT_EQ(mode(), Mode::local);
  EXPECT_EQ(warnings(), std::vector<std::string>{"Failed to connect to remote session"});
}

TEST_F(DareduzivTargetTest, AThrowingConnectLeavesTheStateFailed) {
  CitrixChannel throwing(
      [](std::string, ChannelValue) -> QCoro::Task<std::optional<uiruntime::MethodResult>> {
        throw std::runtime_error("messenger gone");
        co_return std::nullopt;
      },
      scheduler);
  DareduzivTargetDeps other = deps();
  other.citrix = &throwing;
  other.availability = nullptr;
  DareduzivTarget second(std::move(other));
  second.start();
  Started<bool> connecting(second.connectRemoteSession());
  EXPECT_FALSE(connecting.value());
  EXPECT_EQ(second.state()->connectionState, CitrixConnectionState::failed);
  EXPECT_EQ(second.state()->mode, Mode::local);
  EXPECT_EQ(logs.messages(kTag, LogLevel::severe), std::vector<std::string>{"Error connecting to remote session"});
}

TEST_F(DareduzivTargetTest, AvailabilityChanges) {
  // Detected, while local.
  host.answer(true);
  Started<void> checked(target.refreshRemoteAvailability());
  ASSERT_TRUE(checked.done());
  EXPECT_TRUE(target.state()->citrixAvailable);
  EXPECT_TRUE(logged("Remote session detected"));

  // Ignored while connected, and not logged.
  connectRemote();
  const std::size_t lines = logs.records().size();
  target.onRemoteAvailability(false);
  EXPECT_EQ(logs.records().size(), lines);
  EXPECT_TRUE(target.isRemoteConnected());
}

TEST_F(DareduzivTargetTest, AvailabilityLostInRemoteModeNotYetConnectedFallsBack) {
  remoteButNotConnected();
  target.onRemoteAvailability(false);
  EXPECT_EQ(mode(), Mode::local);
  EXPECT_EQ(target.state()->connectionState, CitrixConnectionState::connectionLost);
  EXPECT_EQ(warnings().back(), "Remote connection lost, falling back to local");
  EXPECT_TRUE(logged("Remote session no longer available"));
  EXPECT_FALSE(monitor.paused());
}

TEST_F(DareduzivTargetTest, ConnectionInfoAndLossOnlyInRemoteMode) {
  channel.handleIncomingCall({"onConnectionInfo", ChannelMap{{"connected", true}}});
  channel.handleIncomingCall({"onConnectionLost", ChannelValue()});
  EXPECT_EQ(target.state(), TextAutomationModeState()) << "ignored while local";

  connectRemote();
  channel.handleIncomingCall({"onConnectionInfo", ChannelMap{{"connected", true}, {"windowTitle", "Chart"}}});
  ASSERT_TRUE(target.state()->connectionInfo.has_value());
  EXPECT_EQ(target.state()->connectionInfo.value()->windowTitle, std::optional<Text>(U"Chart"));

  host.answer(false);  // the monitor's check on resuming
  channel.handleIncomingCall({"onConnectionLost", ChannelValue()});
  EXPECT_EQ(mode(), Mode::local);
  EXPECT_EQ(target.state()->connectionState, CitrixConnectionState::connectionLost);
  EXPECT_FALSE(target.state()->connectionInfo.has_value());
  EXPECT_EQ(warnings().back(), "Remote connection lost (native)");
  const LogRecord& warning = logs.records().back();
  ASSERT_TRUE(warning.object.has_value());
  EXPECT_EQ(warning.object->code, std::optional<std::string>("citrix_bridge_connection_lost"));
  EXPECT_FALSE(monitor.paused());
  EXPECT_EQ(host.methods().back(), "isAvailable") << "resumed with a check at once";
}

TEST_F(DareduzivTargetTest, DisconnectAndLocalByPreference) {
  connectRemote();
  host.answer(true).answer(false);  // disconnect, the resumed check
  Started<void> disconnecting(target.disconnectRemoteSession());
  ASSERT_TRUE(disconnecting.done());
  EXPECT_EQ(mode(), Mode::local);
  EXPECT_EQ(target.state()->connectionState, CitrixConnectionState::disconnected);
  EXPECT_FALSE(target.state()->connectionInfo.has_value());
  EXPECT_FALSE(channel.connected());
  EXPECT_FALSE(monitor.paused());
  EXPECT_TRUE(logged("Disconnecting from remote session"));

  connectRemote();
  host.answer(true).answer(false);
  Started<void> switching(target.switchToLocalByPreference());
  ASSERT_TRUE(switching.done());
  EXPECT_EQ(mode(), Mode::local);
  EXPECT_EQ(target.state()->connectionState, CitrixConnectionState::disconnected);
  EXPECT_TRUE(target.state()->userDismissedPrompt);
  EXPECT_FALSE(channel.connected());
}

// A read or a remote-session call answered after its target was destroyed:
// the task ends and nothing of the target is touched, so no hook runs, no
// line is logged, no label is set and the monitor is not resumed. (Under
// the sanitizers a touch is a use of freed memory.)
TEST_F(DareduzivTargetTest, AnAnswerAfterTheTargetIsGoneTouchesNothing) {
  enum class Held { focusRead, foregroundCheck, connect, disconnect, localByPreference };
  const struct {
    Held held;
    const char* name;
  } rows[] = {{Held::focusRead, "the foreground read of a focus"},
              {Held::foregroundCheck, "the read of a foreground check"},
              {Held::connect, "connect"},
              {Held::disconnect, "disconnect"},
              {Held::localByPreference, "local by preference"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    auto gone = std::make_unique<DareduzivTarget>(deps());
    if (row.held == Held::disconnect || row.held == Held::localByPreference) {
      host.answer(true).answer(true).answer(ChannelMap{{"connected", true}});
      Started<bool> linked(gone->connectRemoteSession());
      ASSERT_TRUE(linked.value());
    }
    foreground.then("chromium", "d1", "w1");
    if (row.held == Held::foregroundCheck) {
      Started<void> attached(gone->onMeditechFocus(true));
      ASSERT_TRUE(attached.done());
    }
    test::ManualGate gate;
    std::optional<Started<void>> running;
    std::optional<Started<bool>> connecting;
    switch (row.held) {
      case Held::focusRead:
        foreground.gate = &gate;
        running.emplace(gone->onMeditechFocus(true));
        break;
      case Held::foregroundCheck:
        foreground.gate = &gate;
        running.emplace(gone->checkForeground());
        break;
      case Held::connect:
        host.gate = &gate;
        host.answer(true).answer(true).answer(ChannelMap{{"connected", true}});
        connecting.emplace(gone->connectRemoteSession());
        break;
      case Held::disconnect:
        host.gate = &gate;
        host.answer(true).answer(false);
        running.emplace(gone->disconnectRemoteSession());
        break;
      case Held::localByPreference:
        host.gate = &gate;
        host.answer(true).answer(false);
        running.emplace(gone->switchToLocalByPreference());
        break;
    }
    ASSERT_TRUE(gate.waiting()) << "the call is out";
    gone.reset();
    const std::size_t lines = logs.records().size();
    const std::size_t labelCount = labels.size();
    const std::size_t attachments = meditech.attachments.size();
    const std::size_t observations = meditech.observations.size();
    const std::size_t watches = foreground.watchCalls.size();
    const std::size_t calls = host.calls.size();
    const bool paused = monitor.paused();

    gate.open();
    foreground.gate = nullptr;
    host.gate = nullptr;
    if (running) {
      EXPECT_TRUE(running->done());
    }
    if (connecting) {
      ASSERT_TRUE(connecting->done());
      EXPECT_FALSE(connecting->value()) << "a connect whose target is gone did not connect it";
    }
    EXPECT_EQ(logs.records().size(), lines);
    EXPECT_EQ(labels.size(), labelCount);
    EXPECT_EQ(meditech.attachments.size(), attachments);
    EXPECT_EQ(meditech.observations.size(), observations);
    EXPECT_EQ(foreground.watchCalls.size(), watches);
    EXPECT_EQ(monitor.paused(), paused);
    if (row.held == Held::disconnect || row.held == Held::localByPreference) {
      EXPECT_EQ(host.calls.size(), calls) << "no availability check resumed for a gone target";
    }
    host.replies.clear();
    monitor.resume();
    host.replies.clear();
  }
}

TEST(ForegroundSourceTest, TheLocalDatasourceReadsTheForegroundAndReportsFocusChanges) {
  CitrixHost host;  // any scripted channel: here the automation channel
  LocalTextDatasource local(host.invoke());
  ForegroundSource source = foregroundSourceOf(local);
  host.answer(ChannelMap{{"exe", "Chrome.exe"}, {"documentKey", "/org/a11y/atspi/7"}, {"windowId", "0x3a00007"}});
  Started<ForegroundAppRecord> reading(source.read());
  EXPECT_EQ(reading.value().exe, std::optional<std::string>("Chrome.exe"));
  EXPECT_EQ(reading.value().windowId, std::optional<std::string>("0x3a00007"));
  EXPECT_EQ(host.methods(), std::vector<std::string>{"getForegroundApp"});

  int changes = 0;
  std::function<void()> cancel = source.listenFocusChanges([&changes] { ++changes; });
  Started<uiruntime::MethodResult> first(local.handleIncomingCall({"onFocusChanged", ChannelValue()}));
  cancel();
  Started<uiruntime::MethodResult> second(local.handleIncomingCall({"onFocusChanged", ChannelValue()}));
  ASSERT_TRUE(second.done());
  EXPECT_EQ(changes, 1);
}

// ---------------------------------------------------------------------------
// The system check's availability signals.

class ScriptedBridge final : public MeditechProbeBridge {
 public:
  QCoro::Task<std::optional<Text>> currentControlId() override {
    ++asks;
    co_return control;
  }
  bool connected() override { return isConnected; }
  std::optional<std::int64_t> extensionVersion() override { return std::nullopt; }
  bool isConnected = false;
  std::optional<Text> control;
  int asks = 0;
};

TEST(DetectAvailabilitySignalsTest, AsksTheBridgeOfWhereTheTextGoes) {
  const struct {
    const char* name;
    TextAutomationModeState state;
    std::optional<uiruntime::MethodResult> isAvailable;
    bool localConnected, sessionConnected;
    std::optional<Text> control;
    std::string expected;
  } rows[] = {
      {"local, no pipe", TextAutomationModeState(), uiruntime::MethodResult::success(false), true, false, U"12",
       "DiagnosticAvailabilitySignals(citrixPipeAvailable: false, citrixConnected: false, meditechBridgeConnected: "
       "true, meditechControlFocused: true, textAutomationModeLabel: local)"},
      {"local, empty control", TextAutomationModeState(), std::nullopt, true, false, U"",
       "DiagnosticAvailabilitySignals(citrixPipeAvailable: false, citrixConnected: false, meditechBridgeConnected: "
       "true, meditechControlFocused: false, textAutomationModeLabel: local)"},
      {"pipe answers: the session's bridge", TextAutomationModeState(), uiruntime::MethodResult::success(true), true,
       false, U"12",
       "DiagnosticAvailabilitySignals(citrixPipeAvailable: true, citrixConnected: false, meditechBridgeConnected: "
       "false, meditechControlFocused: false, textAutomationModeLabel: local)"},
      {"platform error is no pipe", TextAutomationModeState(), uiruntime::MethodResult::error("X", "y"), false,
       true, U"12",
       "DiagnosticAvailabilitySignals(citrixPipeAvailable: false, citrixConnected: false, meditechBridgeConnected: "
       "false, meditechControlFocused: false, textAutomationModeLabel: local)"},
      {"connected remote session",
       TextAutomationModeState({.mode = Mode::citrix, .connectionState = CitrixConnectionState::connected,
                                .citrixAvailable = true}),
       std::nullopt, false, true, U"7",
       "DiagnosticAvailabilitySignals(citrixPipeAvailable: true, citrixConnected: true, meditechBridgeConnected: "
       "true, meditechControlFocused: true, textAutomationModeLabel: citrix)"},
      {"meditech mode", TextAutomationModeState({.mode = Mode::meditechBridge}), std::nullopt, false, false, U"7",
       "DiagnosticAvailabilitySignals(citrixPipeAvailable: false, citrixConnected: false, meditechBridgeConnected: "
       "false, meditechControlFocused: false, textAutomationModeLabel: meditech_bridge)"},
  };
  for (const auto& row : rows) {
    test::FakeScheduler scheduler;
    CitrixHost host;
    host.replies.push_back(row.isAvailable);
    CitrixChannel channel(host.invoke(), scheduler);
    ScriptedBridge local, session;
    local.isConnected = row.localConnected;
    session.isConnected = row.sessionConnected;
    local.control = session.control = row.control;
    const TextAutomationModeState state = row.state;
    Started<DiagnosticAvailabilitySignals> detecting(detectAvailabilitySignals(
        {.citrix = &channel, .localBridge = &local, .sessionBridge = &session, .readState = [state] { return state; }}));
    EXPECT_EQ(detecting.value().toString(), row.expected) << row.name;
    EXPECT_EQ(host.calls.size(), row.state->citrixAvailable ? 0u : 1u) << row.name;
  }
}

TEST(DetectAvailabilitySignalsTest, NothingWiredReadsAsNothingThere) {
  Started<DiagnosticAvailabilitySignals> detecting(detectAvailabilitySignals({}));
  EXPECT_EQ(detecting.value(), DiagnosticAvailabilitySignals({.textAutomationModeLabel = U"local"}));
}

}  // namespace
}  // namespace app
