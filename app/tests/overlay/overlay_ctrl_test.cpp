/*
 * Drives the overlay controller and the engine beneath it against a scripted host and a fake
 * clock, then judges them by the host calls recorded, their order and their times. Many tests
 * first put the overlay up and clear the record, so that only the calls under test remain. A task
 * is either run on the spot or kept in a Started object while the test advances the clock or opens
 * a gate. The controller's visibility and the engine's shown state are separate facts, so tests of
 * showing and hiding often check both.
 */
#include "app/overlay/overlay_ctrl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

#include "app/overlay/view/overlay_control_handler.h"
#include "app/overlay/view/overlay_state_service.h"
#include "app/tests/injection/fakes/task_runs.h"
#include "app/tests/overlay/fakes/recording_overlay_host.h"

namespace {

using namespace std::chrono_literals;
using app::test::HostCall;
using app::test::Started;
using uiruntime::ChannelMap;
using uiruntime::ChannelValue;

// The window callbacks read the fixture's flags at the time of the call, so a test can change them
// after construction. By default the main window is focused and not minimised, the state in which
// a hide really takes the overlay down.
struct Ctrl : ::testing::Test {
  Ctrl()
      : ctrl(app::OverlayCtrlDeps{.engine = world.engine,
                                  .scheduler = world.clock,
                                  .now = [this] { return world.clock.now(); },
                                  .mainWindowMinimized = [this] { return minimized; },
                                  .mainWindowFocused = [this] { return focused; },
                                  .logger = world.logger}) {}

  // Clears the record after the show, so that a test's expected list starts with its own first
  // call and not with those of the engine's creation.
  void showNow() {
    ASSERT_TRUE(app::test::runNow(ctrl.showOverlay()));
    world.host.calls.clear();
  }
  // The times are readings of the fake clock, not delays since the call under test. They equal the
  // delay only when the clock stood at zero as the call began.
  std::vector<std::chrono::milliseconds> timesOf(const std::string& method) const {
    std::vector<std::chrono::milliseconds> out;
    for (const HostCall* call : world.host.callsOf(method)) out.push_back(call->at);
    return out;
  }

  // Declared before the controller, which is built from its engine, clock and logger. Members are
  // destroyed in reverse order, so the controller goes first.
  app::test::OverlayWorld world;
  bool minimized = false;
  bool focused = true;
  app::DesktopOverlayCtrl ctrl;
};

TEST_F(Ctrl, HideLeavesTheOverlayUpWhileTheMainWindowIsMinimisedOrInTheBackground) {
  struct Row {
    const char* name;
    bool minimized;
    bool focused;
  };
  // Each row breaks one of the two conditions for hiding: the first is minimised yet focused, the
  // second neither minimised nor focused. Either alone must keep the overlay up.
  for (const Row row : {Row{"minimised", true, true}, Row{"another application has the focus", false, false}}) {
    SCOPED_TRACE(row.name);
    showNow();
    minimized = row.minimized;
    focused = row.focused;
    Started hide(app::test::ignoring(ctrl.hideOverlay()));
    // Well past the 260 ms after which an ordinary hide reaches the host, so a window hide that
    // was merely late would be recorded too.
    world.clock.advance(1s);
    EXPECT_TRUE(hide.done());
    // It stays up as an idle pill, no longer showing the recording.
    EXPECT_EQ(world.host.methods(),
              (std::vector<std::string>{"setOverlayRecording", "updateOverlayAmplitude", "setOverlayProcessing",
                                        "updateOverlayTranscript", "setOverlayFlowState", "setProcessingLabel"}));
    EXPECT_TRUE(timesOf("hideOverlay").empty());
    EXPECT_TRUE(ctrl.visible());
    EXPECT_TRUE(world.engine.shown());
  }
}

TEST_F(Ctrl, HideResetsTheDisplayAtOnceAndHidesTheWindowAfterItsDelay) {
  showNow();
  Started hide(app::test::ignoring(ctrl.hideOverlay()));
  // The clock has not moved yet, so all six reset calls went out at once and only the window's
  // hide is left waiting.
  EXPECT_EQ(world.host.methods(),
            (std::vector<std::string>{"setOverlayRecording", "updateOverlayAmplitude", "setOverlayProcessing",
                                      "updateOverlayTranscript", "setOverlayFlowState", "setProcessingLabel"}));
  // Stopping at 259 ms and then adding 1 ms pins the delay from both sides: nothing may be sent
  // before 260 ms, and the hide must be sent at exactly that time.
  world.clock.advance(259ms);
  EXPECT_TRUE(timesOf("hideOverlay").empty());
  world.clock.advance(1ms);
  EXPECT_EQ(timesOf("hideOverlay"), std::vector<std::chrono::milliseconds>{260ms});
  EXPECT_TRUE(hide.done());
  EXPECT_FALSE(ctrl.visible());
}

TEST_F(Ctrl, AShowDuringTheHidesWaitsKeepsTheOverlayUp) {
  // The show can come during the delay or while a reset step is awaited.
  for (const bool duringReset : {false, true}) {
    SCOPED_TRACE(duringReset ? "during the reset" : "during the delay");
    showNow();
    // The held method is the third of the reset calls, so in this case the hide is stopped halfway
    // through its reset and has not come to its delay.
    app::test::ManualGate* gate = duringReset ? &world.host.hold("setOverlayProcessing") : nullptr;
    Started hide(app::test::ignoring(ctrl.hideOverlay()));
    // Less than the 260 ms delay, so in the ungated case the hide is still waiting when the show
    // comes.
    world.clock.advance(100ms);
    // Lets the new show's own calls pass without waiting. The pointer to the gate stays usable
    // because the suspended host call holds a shared owner of it; if no call were waiting there,
    // clearing the map would destroy the gate.
    world.host.gates.clear();
    ASSERT_TRUE(app::test::runNow(ctrl.showOverlay()));
    // Opened only after the show has finished, so the old hide resumes with the overlay wanted
    // again. It must end without sending its window hide.
    if (gate != nullptr) gate->open();
    world.clock.advance(1s);
    EXPECT_TRUE(hide.done());
    EXPECT_TRUE(world.host.callsOf("hideOverlay").empty());
    EXPECT_TRUE(ctrl.visible());
    EXPECT_TRUE(world.engine.shown());
  }
}

TEST_F(Ctrl, EveryShowResetsTheMinimisedStateBeforeShowing) {
  // The first round has no engine and must create it; the second finds it made and only shows it.
  // No hide lies between them, so the reset of the minimised state is also expected when the
  // overlay is already up.
  for (int round = 0; round < 2; ++round) {
    world.host.calls.clear();
    ASSERT_TRUE(app::test::runNow(ctrl.showOverlay()));
    const std::vector<std::string> methods = world.host.methods();
    // Fatal because front() on an empty vector is undefined.
    ASSERT_FALSE(methods.empty());
    EXPECT_EQ(methods.front(), "resetMinimizedState");
    const std::string shows = round == 0 ? "createOverlayEngine" : "showOverlay";
    EXPECT_NE(std::find(methods.begin(), methods.end(), shows), methods.end());
  }
}

// The recording host refuses the work area by default, which brings in the fallback size. The
// insets leave the pill's own box inside the window: at ratio 1 it is 768 - 2 x 294 = 180 wide and
// 384 - 332 - 16 = 36 high, at ratio 2 it is 360 by 72.
TEST_F(Ctrl, WithoutAWorkAreaThePillWindowIsSizedForA1920PixelScreen) {
  struct Row {
    double dpr;
    double width;
    double height;
    double side;
    double top;
    double bottom;
  };
  // 0.4 x 1920 = 768 is above 524; at ratio 2, 1048 is above it.
  for (const Row row : {Row{1.0, 768.0, 384.0, 294.0, 332.0, 16.0}, Row{2.0, 1048.0, 768.0, 344.0, 664.0, 32.0}}) {
    SCOPED_TRACE(row.dpr);
    // A new world for each row, because the size is read from the creation call and an engine is
    // created once. The ratio has to be set before the show.
    app::test::OverlayWorld fresh;
    fresh.dpr = row.dpr;
    Started show(fresh.engine.show());
    ASSERT_TRUE(show.done());
    const auto creates = fresh.host.callsOf("createOverlayEngine");
    ASSERT_EQ(creates.size(), 1u);
    EXPECT_EQ(*app::test::argument(*creates[0], "width"), ChannelValue(row.width));
    EXPECT_EQ(*app::test::argument(*creates[0], "height"), ChannelValue(row.height));
    EXPECT_EQ(*app::test::argument(*creates[0], "anchor"), ChannelValue("bottom"));
    // Only the 16 scales with the pixel ratio and the 20 is added as it is: 36 at ratio 1 and 52
    // at ratio 2.
    EXPECT_EQ(*app::test::argument(*creates[0], "dy"), ChannelValue(16.0 * row.dpr + 20.0));
    EXPECT_EQ(*app::test::argument(*creates[0], "minWidth"), ChannelValue(520.0 * row.dpr));
    EXPECT_EQ(*app::test::argument(*creates[0], "insets"),
              ChannelValue(ChannelMap{{"left", row.side}, {"top", row.top}, {"right", row.side}, {"bottom", row.bottom}}));
  }
}

// The wait counts from the transcript and not from the request. The transcript goes out at 0 ms,
// processing is asked for at 500 ms and its view appears at 800 ms, so 300 ms of waiting remain.
TEST_F(Ctrl, ProcessingWaitsUntilTheLastTranscriptWasReadableAndALaterShowOrHideCancelsIt) {
  enum class Between { nothing, show, hide };
  for (const Between between : {Between::nothing, Between::show, Between::hide}) {
    SCOPED_TRACE(static_cast<int>(between));
    showNow();
    // The clock runs on from one case to the next, so times are taken relative to this reading.
    const auto start = world.clock.now();
    ASSERT_TRUE(app::test::runNow(ctrl.updateTranscript(app::OverlayTranscript::of("hello"))).ok());
    world.clock.advance(500ms);
    world.host.calls.clear();
    Started processing(app::test::ignoring(ctrl.showProcessingAfterTranscript("Processing")));
    // Now at 600 ms, with 200 ms of the wait left, so the show or hide below arrives while the
    // processing view is still pending.
    world.clock.advance(100ms);
    if (between == Between::show) {
      ASSERT_TRUE(app::test::runNow(ctrl.showOverlay(true)));
    }
    if (between == Between::hide) {
      focused = false;  // the hide itself leaves the window; only its generation counts here
      Started hide(app::test::ignoring(ctrl.hideOverlay(0ms)));
      focused = true;
    }
    world.clock.advance(1s);
    // A cancelled wait must still end its task, and simply send no processing view; a caller
    // awaiting it would otherwise hang.
    EXPECT_TRUE(processing.done());
    // The processing view shown (a hide's reset sends it off).
    auto shows = world.host.callsOf("setOverlayProcessing");
    std::erase_if(shows, [](const auto& call) {
      return *app::test::argument(*call, "processing") != ChannelValue(true);
    });
    if (between == Between::nothing) {
      ASSERT_EQ(shows.size(), 1u);
      EXPECT_EQ(shows[0]->at - start, 800ms);
      EXPECT_EQ(*app::test::argument(*shows[0], "label"), ChannelValue("Processing"));
    } else {
      EXPECT_TRUE(shows.empty());
    }
  }
}

// A transcript, flow-state or keyboard-release push that the desktop
// program refused is left alone; one that nothing took is the push's
// failure, written as a warning.
TEST_F(Ctrl, APushNothingTookIsItsFailureAndARefusedOneIsIgnored) {
  // The push returns its failure text, or nothing. Nothing has two meanings: the task succeeded,
  // or the call is one that returns no result, in which case the log is the only place where a
  // failure shows.
  struct Row {
    const char* name;
    const char* method;
    std::function<std::optional<std::string>(app::DesktopOverlayCtrl&)> push;
    const char* line;
  };
  const auto outcome = [](QCoro::Task<app::Outcome<app::Unit>> task) -> std::optional<std::string> {
    const app::Outcome<app::Unit> done = app::test::runNow(std::move(task));
    if (done.ok()) return std::nullopt;
    return app::toUtf8(done.failure().message());
  };
  const std::vector<Row> rows{
      {"transcript task", "updateOverlayTranscript",
       [&](app::DesktopOverlayCtrl& c) { return outcome(c.updateTranscript(app::OverlayTranscript::of("BP"))); },
       "Error sending overlay transcript: updateOverlayTranscript was not answered"},
      {"transcript push", "updateOverlayTranscript",
       [](app::DesktopOverlayCtrl& c) {
         c.updateTranscript("BP", false);
         return std::optional<std::string>();
       },
       "Error sending overlay transcript: updateOverlayTranscript was not answered"},
      {"flow state", "setOverlayFlowState",
       [](app::DesktopOverlayCtrl& c) {
         c.setFlowState(app::FlowOverlayState::recording);
         return std::optional<std::string>();
       },
       "Error setting overlay flow state: setOverlayFlowState was not answered"},
      {"keyboard release", "releaseOverlayKeyboardFocus",
       [&](app::DesktopOverlayCtrl& c) { return outcome(c.releaseKeyboardFocus()); },
       "Error releasing overlay keyboard focus: releaseOverlayKeyboardFocus was not answered"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    showNow();
    world.logger.clear();
    // An error reply is still an answer: the program took the call and refused it. It counts
    // neither as a failure nor as something to log.
    world.host.replies[row.method] = uiruntime::MethodResult::error("REFUSED", "refused");
    EXPECT_EQ(row.push(ctrl), std::nullopt);
    // Lets work that is due now run, so that a push without a result has finished before the log
    // is read.
    world.clock.advance(0ms);
    EXPECT_TRUE(world.logger.messages().empty());
    // The key stays in the map with an empty value, which the host returns as no answer at all.
    // Erasing the key would mean something else, the default success.
    world.host.replies[row.method] = std::nullopt;
    const std::optional<std::string> failure = row.push(ctrl);
    world.clock.advance(0ms);
    if (failure) {
      EXPECT_EQ(*failure, row.line);
    }
    // Exactly one line for each unanswered push, also for those that returned the failure to the
    // caller as well.
    EXPECT_EQ(world.logger.messages(), std::vector<std::string>{row.line});
    // Puts the default success back, since the same controller and host serve the next row, and
    // two rows script the same method.
    world.host.replies.erase(row.method);
  }
}

// A gated push to a hidden overlay counts as success and not as an error, so callers need not
// check the visibility first. Such pushes are dropped and not kept for the next show.
TEST_F(Ctrl, GatedPushesSendNothingWhileTheOverlayIsNotVisible) {
  ASSERT_FALSE(ctrl.visible());
  EXPECT_TRUE(app::test::runNow(ctrl.updateTranscript(app::OverlayTranscript::of("hello"))).ok());
  EXPECT_TRUE(app::test::runNow(ctrl.setProcessing(true, "label")).ok());
  EXPECT_TRUE(app::test::runNow(ctrl.setWarningMessage("warning")).ok());
  EXPECT_TRUE(app::test::runNow(ctrl.setError("error")).ok());
  EXPECT_TRUE(app::test::runNow(ctrl.setScratchpadTip()).ok());
  EXPECT_TRUE(app::test::runNow(ctrl.showProcessingAfterTranscript("label")).ok());
  ctrl.setRecording(true);
  ctrl.updateAmplitude(0.5);
  ctrl.setFlowState(app::FlowOverlayState::recording);
  ctrl.updateTranscript("hello", false);
  // Long enough for a delayed processing view to have come out, so an empty record shows that
  // nothing was merely postponed.
  world.clock.advance(2s);
  EXPECT_TRUE(world.host.calls.empty());
  // Not gated.
  EXPECT_TRUE(app::test::runNow(ctrl.setScratchpadTransferring(true)).ok());
  EXPECT_EQ(world.host.methods(), std::vector<std::string>{"setScratchpadTransferring"});
}

// At a sign-out the overlay is hidden, and a gated push sends nothing: the
// account's last transcript, pad, warning and error would stay in the
// window's tree, which the accessibility bus reads shown or not. The reset
// for the account change goes out whatever the overlay's visibility.
TEST_F(Ctrl, AnAccountChangeEmptiesTheHiddenOverlay) {
  // The pre-start makes the engine and leaves it hidden, which is the state needed here: without
  // an engine the account change sends nothing.
  Started preStart(world.engine.ensureInitialized());
  ASSERT_TRUE(preStart.done());
  ASSERT_FALSE(ctrl.visible());
  world.host.calls.clear();
  ctrl.clearForAccountChange();
  world.clock.advance(1s);
  // The six calls of a hide's reset stand in the middle. The learn notice and a first flow state
  // go before them, and the warning, error and scratchpad tip follow, which is why the flow state
  // appears twice.
  EXPECT_EQ(world.host.methods(),
            (std::vector<std::string>{"setOverlayLearnNotice", "setOverlayFlowState", "setOverlayRecording",
                                      "updateOverlayAmplitude",
                                      "setOverlayProcessing", "updateOverlayTranscript", "setOverlayFlowState",
                                      "setProcessingLabel", "setOverlayWarning", "setOverlayError",
                                      "setOverlayScratchpadTip"}));
  // Reads the first call of a method and keeps three outcomes apart: "(none)" when there was no
  // call or no argument map, "(null)" when the key is absent or holds no string, and otherwise the
  // string, which may be empty.
  const auto text = [&](const char* method, const char* key) -> std::string {
    const std::vector<const HostCall*> calls = world.host.callsOf(method);
    if (calls.empty() || calls.front()->arguments.map() == nullptr) return "(none)";
    const ChannelValue* value = calls.front()->arguments.map()->find(key);
    if (value == nullptr || value->string() == nullptr) return "(null)";
    return *value->string();
  };
  EXPECT_EQ(text("updateOverlayTranscript", "text"), "");
  for (const HostCall* call : world.host.callsOf("setOverlayFlowState")) {
    const ChannelValue* flow = call->arguments.map()->find("flowState");
    ASSERT_TRUE(flow != nullptr && flow->string() != nullptr);
    EXPECT_EQ(*flow->string(), "inactive");
  }
  // The warning and the error are cleared by carrying no string, whereas the transcript and the
  // learn notice are cleared with an empty one. The two forms are not interchangeable in these
  // checks.
  EXPECT_EQ(text("setOverlayWarning", "message"), "(null)");
  EXPECT_EQ(text("setOverlayError", "message"), "(null)");
  EXPECT_EQ(text("setOverlayLearnNotice", "message"), "");
  EXPECT_FALSE(ctrl.visible()) << "the reset showed the overlay";
}

// The overlay holding an open pad with the last account's text: what the
// account change sends, relayed to the overlay's state, leaves no text in
// it (in the pad's view an update without a selection is not stored).
TEST_F(Ctrl, AnAccountChangeLeavesNoPadTextInTheOverlaysState) {
  Started preStart(world.engine.ensureInitialized());
  ASSERT_TRUE(preStart.done());
  app::OverlayStateService state{world.clock, [this] { return world.clock.now(); }};
  app::OverlayControlHandler overlay{state, {.replace = [](auto, auto) {}, .commit = [](auto, const auto&) {}}};
  // Hands a call straight to the overlay's handler, standing in for the desktop program that would
  // forward it.
  const auto relay = [&overlay](std::string method, ChannelValue arguments) {
    overlay.handle(uiruntime::MethodCall{std::move(method), std::move(arguments)});
  };
  relay("setFlowState", ChannelMap{{"flowState", "recording"}, {"headerLabel", "Scratchpad"}});
  // The selection is what makes the pad store the text. Both ends are 13, the length of "Heart
  // rate 72", so the caret stands behind the last character.
  relay("updateTranscript", ChannelMap{{"text", "Heart rate 72"}, {"selectionStart", 13}, {"selectionEnd", 13}});
  // Fatal preconditions: if the pad had not opened or had stored no text, the checks at the end
  // would pass without anything having been emptied.
  ASSERT_EQ(state.view(), app::OverlayView::scratchpad);
  ASSERT_FALSE(state.transcript().empty());
  world.host.calls.clear();
  ctrl.clearForAccountChange();
  world.clock.advance(1s);
  // The host's method names differ from those the overlay handles, so the two that matter here are
  // translated and the others are skipped.
  const std::map<std::string, std::string> relayed{{"setOverlayFlowState", "setFlowState"},
                                                   {"updateOverlayTranscript", "updateTranscript"}};
  // Relayed in the order sent, and that order counts: a flow state comes before the transcript,
  // and while the pad is open a transcript without a selection would be dropped, leaving the old
  // text in place.
  for (const HostCall& call : world.host.calls) {
    if (const auto name = relayed.find(call.method); name != relayed.end()) relay(name->second, call.arguments);
  }
  EXPECT_EQ(state.view(), app::OverlayView::pill);
  EXPECT_TRUE(state.transcript().empty());
}

// Before the overlay's engine exists there is nothing to empty.
TEST_F(Ctrl, AnAccountChangeBeforeTheOverlayExistsSendsNothing) {
  ctrl.clearForAccountChange();
  world.clock.advance(1s);
  EXPECT_TRUE(world.host.calls.empty());
}

// Both tasks wait on the one held creation. When it ends there must be a single create call, and
// the pre-start must leave out the hide it would otherwise finish with, or it would take down the
// window that the show asked for.
TEST_F(Ctrl, AShowJoinsARunningPreStartWhichThenLeavesTheWindowUp) {
  app::test::ManualGate& create = world.host.hold("createOverlayEngine");
  Started preStart(world.engine.ensureInitialized());
  Started show(app::test::ignoring(ctrl.showOverlay()));
  create.open();
  EXPECT_TRUE(preStart.done());
  EXPECT_TRUE(show.done());
  EXPECT_EQ(world.host.callsOf("createOverlayEngine").size(), 1u);
  EXPECT_TRUE(world.host.callsOf("hideOverlay").empty());
  EXPECT_TRUE(world.engine.shown());
  EXPECT_TRUE(ctrl.visible());
}

// The other order: the show is already making the engine when the
// pre-start is asked for; the pre-start joins it and hides nothing.
TEST_F(Ctrl, APreStartAskedForDuringAShowsCreationJoinsIt) {
  app::test::ManualGate& create = world.host.hold("createOverlayEngine");
  Started show(app::test::ignoring(ctrl.showOverlay()));
  Started preStart(world.engine.ensureInitialized());
  create.open();
  EXPECT_TRUE(show.done());
  EXPECT_TRUE(preStart.done());
  EXPECT_EQ(world.host.callsOf("createOverlayEngine").size(), 1u);
  EXPECT_TRUE(world.host.callsOf("hideOverlay").empty());
  EXPECT_TRUE(world.engine.shown());
  EXPECT_TRUE(ctrl.visible());
}

TEST_F(Ctrl, APreStartAloneEndsHidden) {
  Started preStart(world.engine.ensureInitialized());
  EXPECT_TRUE(preStart.done());
  // Hiding comes last, after the placements and the appearance were sent, so the engine is set up
  // and ready for a later show although the window is not up.
  EXPECT_EQ(world.host.methods(), (std::vector<std::string>{"createOverlayEngine", "setOverlayPlacements",
                                                            "setOverlayScratchpadAppearance", "hideOverlay"}));
  EXPECT_TRUE(world.engine.engineCreated());
  EXPECT_FALSE(world.engine.shown());
}

// A pre-start that failed at any step, its final hide included, leaves the
// engine to be made again by the next one.
TEST(CtrlPreStart, AFailedPreStartLeavesTheEngineForTheNextTry) {
  // The two names are the first and the last host call of a pre-start, so the failure is tried at
  // both ends.
  for (const char* failing : {"createOverlayEngine", "hideOverlay"}) {
    SCOPED_TRACE(failing);
    app::test::OverlayWorld world;
    world.host.failing.insert(failing);
    Started preStart(world.engine.ensureInitialized());
    EXPECT_TRUE(preStart.failed());
    EXPECT_FALSE(world.engine.engineCreated());
    world.host.failing.clear();
    Started again(world.engine.ensureInitialized());
    EXPECT_TRUE(again.done());
    // A task that threw also counts as done, so success needs this second check.
    EXPECT_FALSE(again.failed());
    // The record was not cleared, so it holds one creation from each try. This also holds when
    // only the hide failed: the engine already created is not reused.
    EXPECT_EQ(world.host.callsOf("createOverlayEngine").size(), 2u);
    EXPECT_TRUE(world.engine.engineCreated());
  }
}

// The failure reaches the caller as false and not as an exception, and the controller must not go
// on believing that the overlay is up.
TEST_F(Ctrl, AFailingShowAnswersFalseAndStaysHidden) {
  world.host.failing.insert("createOverlayEngine");
  EXPECT_FALSE(app::test::runNow(ctrl.showOverlay()));
  EXPECT_FALSE(ctrl.visible());
}

TEST_F(Ctrl, RestoreHidesAndMinimiseShowsWithTheDictationsDisplay) {
  // Declared before the controller whose callback refers to it, so that it outlives that
  // controller.
  app::DareduzivState state;
  state.status = app::DareduzivStatus::active;
  state.sttUpstream = app::SttUpstreamState::reconnecting;
  state.transcript = std::string("so far");
  // A second controller on the same engine, since the fixture's own has no source for the
  // dictation's state. It always sees a minimised main window without focus.
  app::DesktopOverlayCtrl withState(app::OverlayCtrlDeps{.engine = world.engine,
                                                         .scheduler = world.clock,
                                                         .now = [this] { return world.clock.now(); },
                                                         .mainWindowMinimized = [] { return true; },
                                                         .mainWindowFocused = [] { return false; },
                                                         .dictationState = [&state] { return std::optional(state); },
                                                         .logger = world.logger});
  EXPECT_TRUE(app::test::runNow(withState.showOnMinimizeTask()).ok());
  EXPECT_TRUE(withState.visible());
  const auto processing = world.host.callsOf("setOverlayProcessing");
  ASSERT_EQ(processing.size(), 1u);
  // The reconnecting upstream decides the display: although the dictation is active, the overlay
  // shows processing with this label and recording off, and the transcript so far is kept.
  EXPECT_EQ(*app::test::argument(*processing[0], "label"), ChannelValue("Reconnecting..."));
  EXPECT_EQ(*app::test::argument(*world.host.callsOf("setOverlayRecording").at(0), "recording"), ChannelValue(false));
  EXPECT_EQ(*app::test::argument(*world.host.callsOf("updateOverlayTranscript").at(0), "text"), ChannelValue("so far"));

  world.host.calls.clear();
  EXPECT_TRUE(app::test::runNow(withState.hideOnRestoreTask()).ok());
  // Unlike an ordinary hide, this one goes ahead although the main window still reports itself
  // minimised. It sends a shorter reset, and the test does not advance the clock for any delay.
  EXPECT_EQ(world.host.methods(),
            (std::vector<std::string>{"setOverlayRecording", "updateOverlayAmplitude", "hideOverlay"}));
  EXPECT_FALSE(withState.visible());
}

// An error alone is gated by visibility and is dropped while the overlay is hidden. A refusal
// shows the overlay first and then sends its message, so the user gets to see it.
TEST_F(Ctrl, ARefusalShowsAHiddenOverlayForItsErrorWhichAloneShowsNothing) {
  EXPECT_TRUE(app::test::runNow(ctrl.setError(std::string("Refused"))).ok());
  EXPECT_TRUE(world.host.callsOf("setOverlayError").empty());
  EXPECT_FALSE(ctrl.visible());
  EXPECT_TRUE(app::test::runNow(ctrl.showRefusal("Refused")).ok());
  EXPECT_TRUE(ctrl.visible());
  EXPECT_TRUE(world.engine.shown());
  const auto errors = world.host.callsOf("setOverlayError");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(*app::test::argument(*errors[0], "message"), ChannelValue("Refused"));
  // Shown already, it only takes the error.
  world.host.calls.clear();
  EXPECT_TRUE(app::test::runNow(ctrl.showRefusal("Again")).ok());
  // No second show and no reset of the minimised state: with the overlay up, the error is the only
  // call.
  EXPECT_EQ(world.host.methods(), std::vector<std::string>{"setOverlayError"});
}

TEST_F(Ctrl, TheSignedOutFlashShowsTheNoticeThenForcesTheHide) {
  Started first(app::test::ignoring(ctrl.flashSignedOutNotice()));
  // Asked for while the first flash is running, this call joins it: the notice goes out once and
  // both tasks end together.
  Started joined(app::test::ignoring(ctrl.flashSignedOutNotice()));
  const auto errors = world.host.callsOf("setOverlayError");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(*app::test::argument(*errors[0], "message"), ChannelValue("Please log in again."));
  // Covers the time the notice stays up as well as the hide after it. By then a second error call
  // has followed the notice, and the window was hidden once for both callers.
  world.clock.advance(1500ms);
  EXPECT_TRUE(first.done());
  EXPECT_TRUE(joined.done());
  EXPECT_EQ(world.host.callsOf("setOverlayError").size(), 2u);
  EXPECT_EQ(world.host.callsOf("hideOverlay").size(), 1u);
  EXPECT_FALSE(ctrl.visible());
}

}  // namespace
