// The hotkey orchestrator over scripted seams on a fake clock: the shared
// start/stop chord as a toggle (also while stopping), the customisation
// screen's block, press and hold with its releases and key repeat, the
// overlay's stop during a hold, the undo order, field navigation waiting
// for a stop, the overlay's display, the start triggers on the phone, the
// demo's section hotkeys, disposal and a second initialisation.
#include "app/hotkeys/hotkey_orchestrator.h"

#include <algorithm>
#include <array>
#include <optional>

#include <gtest/gtest.h>

#include "app/tests/core/fakes/fake_scheduler.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "app/hotkeys/handheld/hid_service.h"
#include "app/hotkeys/hotkey_service.h"
#include "app/tests/hotkeys/fakes/hotkey_fakes.h"
#include "app/tests/hotkeys/fakes/orchestrator_fixture.h"
#include "app/tests/hotkeys/fakes/scripted_orchestrator_seams.h"
#include "uiruntime/plugins/hotkeys/fake_global_hotkeys.h"
#include "uiruntime/tests/support/event_wait.h"

namespace app {
namespace {

using A = HotkeyAction;
using S = DareduzivStatus;
using uiruntime::HotkeyModifier;

constexpr std::int64_t kF3 = uiruntime::keyids::kF1 + 2;

FeatureFlag developerFlags(bool on) { return FeatureFlag({.developerEnabled = on}); }

using HotkeyOrchestratorTest = test::OrchestratorFixture;

TEST_F(HotkeyOrchestratorTest, StartAndStopOnOneChordToggleInOneKeyEvent) {
  struct Case {
    const char* name;
    S status;
    std::vector<A> actions;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases{
      {"idle: the chord starts, and the stop in the same event sees the guard", S::idle, {A::startDareduziv, A::stopDareduziv}, {"start hotkey overlay"}},
      {"active: the chord stops once", S::active, {A::startDareduziv, A::stopDareduziv}, {"stop hotkey"}},
      {"stopping: it starts anew, never stops the new start", S::stopping, {A::startDareduziv, A::stopDareduziv}, {"start hotkey overlay"}},
      {"error: it starts", S::error, {A::startDareduziv, A::stopDareduziv}, {"start hotkey overlay"}},
      {"connecting: the stop takes a session still connecting", S::connecting, {A::startDareduziv, A::stopDareduziv}, {"stop hotkey"}},
      {"the start hotkey alone while connecting", S::connecting, {A::startDareduziv}, {}},
      {"stop first while active: the start sees the guard", S::active, {A::stopDareduziv, A::startDareduziv}, {"stop hotkey"}},
      {"the stop hotkey alone while idle", S::idle, {A::stopDareduziv}, {}},
      {"the start hotkey alone while active", S::active, {A::startDareduziv}, {}},
      {"the cancel hotkey while idle", S::idle, {A::cancelDareduziv}, {}},
      {"the cancel hotkey while stopping", S::stopping, {A::cancelDareduziv}, {"cancel hotkey user_cancelled_via_hotkey"}},
  };
  init();
  for (const Case& c : cases) {
    dictation.setStatus(c.status);
    calls.clear();
    for (const A action : c.actions) hotkeys.down({action});
    EXPECT_EQ(calls, c.expected) << c.name;
    endOfEvent();
  }
}

TEST_F(HotkeyOrchestratorTest, TheGuardEndsWithTheKeyEventSoTheNextPressStops) {
  init();
  hotkeys.down({A::startDareduziv, A::stopDareduziv});
  dictation.setStatus(S::active);
  // Still inside the same event: nothing more.
  hotkeys.down({A::startDareduziv, A::stopDareduziv});
  EXPECT_EQ(calls, (test::Calls{"start hotkey overlay"}));
  endOfEvent();
  hotkeys.down({A::startDareduziv, A::stopDareduziv});
  EXPECT_EQ(calls, (test::Calls{"start hotkey overlay", "stop hotkey"}));
}

TEST_F(HotkeyOrchestratorTest, ACancelWaitsForTheNextPressInstructionIsCancelled) {
  init();
  DareduzivState pending;
  pending.assistantInstructionPending = true;
  dictation.setState(pending);
  calls.clear();
  hotkeys.down({A::cancelDareduziv});
  EXPECT_EQ(calls, (test::Calls{"cancel hotkey user_cancelled_via_hotkey"}));
}

TEST_F(HotkeyOrchestratorTest, TheCustomisationScreenBlocksOnlyTheStartingHotkeys) {
  struct Case {
    const char* name;
    S status;
    A action;
    std::vector<std::string> whileOpen;
  };
  const std::vector<Case> cases{
      {"start", S::idle, A::startDareduziv, {}},
      {"press and hold", S::idle, A::pressAndHold, {}},
      {"contextual edit", S::idle, A::contextualEdit, {}},
      {"stop", S::active, A::stopDareduziv, {"stop hotkey"}},
      {"cancel", S::active, A::cancelDareduziv, {"cancel hotkey user_cancelled_via_hotkey"}},
      {"flow", S::idle, A::flowMode, {"flow hotkey"}},
      {"undo", S::idle, A::undoEdit, {"undo flow"}},
  };
  init();
  dictation.flowUndo = true;
  customizing = true;
  for (const Case& c : cases) {
    dictation.setStatus(c.status);
    calls.clear();
    hotkeys.down({c.action});
    EXPECT_EQ(calls, c.whileOpen) << c.name;
    endOfEvent();
  }
  dictation.setStatus(S::idle);
  calls.clear();
  overlay.handlers.start();
  EXPECT_TRUE(calls.empty()) << "the overlay's start";
  EXPECT_FALSE(orchestrator->pressAndHoldActive());
}

TEST_F(HotkeyOrchestratorTest, PressAndHoldStartsInDictationModeAndEachReleaseFormStopsOnce) {
  struct Case {
    const char* name;
    bool serviceKeyUp;
    bool nativeKeyUp;
  };
  const std::array cases{
      Case{"the service's key-up", true, false},
      Case{"the native release", false, true},
      Case{"both reports of one release", true, true},
  };
  init();
  for (const Case& c : cases) {
    dictation.setStatus(S::idle);
    calls.clear();
    hotkeys.down({A::pressAndHold});
    EXPECT_EQ(calls, (test::Calls{"mode on vk=32 ctrl", "start hotkey overlay"})) << c.name;
    dictation.setStatus(S::active);
    calls.clear();
    if (c.serviceKeyUp) hotkeys.up(A::pressAndHold);
    if (c.nativeKeyUp) mode.nativeKeyUp();
    EXPECT_EQ(calls, (test::Calls{"stop hotkey", "mode off"})) << c.name;
    EXPECT_FALSE(orchestrator->pressAndHoldActive()) << c.name;
  }
  EXPECT_EQ(lines(LogLevel::fine).back(), "Native key release detected — stopping dictation");
}

// A quick re-press: the hotkeys report the first release, and the second
// press turns the dictation mode on again before the desktop program's own
// report of that first release arrives. That report came before the
// program's answer to the new mode, so it belongs to the first hold and
// must not stop the second; a release reported after the answer does.
TEST_F(HotkeyOrchestratorTest, ANativeReleaseReportedBeforeTheNewPressesModeNeverStopsIt) {
  init();
  hotkeys.down({A::pressAndHold});
  dictation.setStatus(S::active);
  hotkeys.up(A::pressAndHold);
  dictation.setStatus(S::stopping);
  auto answer = std::make_shared<test::ManualGate>();
  mode.modeOnAnswer = answer;
  calls.clear();
  hotkeys.down({A::pressAndHold});
  EXPECT_EQ(calls, (test::Calls{"mode on vk=32 ctrl", "start hotkey overlay"}));
  calls.clear();
  mode.nativeKeyUp();
  mode.nativeKeyUp();
  EXPECT_TRUE(calls.empty()) << ::testing::PrintToString(calls);
  EXPECT_TRUE(orchestrator->pressAndHoldActive());
  answer->open();
  mode.nativeKeyUp();
  EXPECT_EQ(calls, (test::Calls{"stop hotkey", "mode off"}));
  EXPECT_FALSE(orchestrator->pressAndHoldActive());
}

TEST_F(HotkeyOrchestratorTest, KeyRepeatOfTheHeldChordNeitherRestartsNorStops) {
  init();
  hotkeys.down({A::pressAndHold});
  dictation.setStatus(S::active);
  for (int repeat = 0; repeat < 5; ++repeat) hotkeys.down({A::pressAndHold});
  EXPECT_EQ(calls, (test::Calls{"mode on vk=32 ctrl", "start hotkey overlay"}));
  hotkeys.up(A::pressAndHold);
  EXPECT_EQ(calls.back(), "mode off");
}

TEST_F(HotkeyOrchestratorTest, AnOverlayStopDuringTheHoldLeavesTheReleaseNothingToStop) {
  init();
  hotkeys.down({A::pressAndHold});
  dictation.setStatus(S::active);
  calls.clear();
  overlay.handlers.stop();
  EXPECT_EQ(calls, (test::Calls{"stop"}));
  EXPECT_TRUE(orchestrator->recentExplicitStop());
  dictation.setStatus(S::idle);
  calls.clear();
  hotkeys.up(A::pressAndHold);
  mode.nativeKeyUp();
  EXPECT_TRUE(calls.empty());
  hotkeys.down({A::pressAndHold});
  EXPECT_EQ(calls, (test::Calls{"mode on vk=32 ctrl", "start hotkey overlay"}));
}

TEST_F(HotkeyOrchestratorTest, AHoldOverADictationStartedElsewhereStopsItAtRelease) {
  init();
  dictation.setStatus(S::active);
  calls.clear();
  hotkeys.down({A::pressAndHold});
  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(orchestrator->pressAndHoldActive());
  hotkeys.up(A::pressAndHold);
  EXPECT_EQ(calls, (test::Calls{"stop hotkey", "mode off"}));
}

TEST_F(HotkeyOrchestratorTest, AFailedHoldStartClearsTheHoldAndLeavesDictationMode) {
  init();
  dictation.startFailure = "Microphone busy";
  hotkeys.down({A::pressAndHold});
  EXPECT_EQ(calls, (test::Calls{"mode on vk=32 ctrl", "start hotkey overlay", "mode off"}));
  EXPECT_FALSE(orchestrator->pressAndHoldActive());
  EXPECT_EQ(lines(LogLevel::warning), (std::vector<std::string>{"Press-and-hold start failed: Microphone busy"}));
  dictation.startFailure.reset();
  calls.clear();
  hotkeys.down({A::pressAndHold});
  EXPECT_EQ(calls.back(), "start hotkey overlay");
}

TEST_F(HotkeyOrchestratorTest, UndoTakesTheFlowFillBeforeTheContextualEdit) {
  struct Case {
    bool flow;
    bool contextual;
    std::vector<std::string> expected;
    bool warned;
  };
  const std::array cases{
      Case{true, true, {"undo flow"}, false},
      Case{true, false, {"undo flow"}, false},
      Case{false, true, {"undo contextual edit"}, false},
      Case{false, false, {}, true},
  };
  init();
  for (const Case& c : cases) {
    dictation.flowUndo = c.flow;
    dictation.contextualUndo = c.contextual;
    calls.clear();
    const std::size_t warnings = lines(LogLevel::warning).size();
    hotkeys.down({A::undoEdit});
    EXPECT_EQ(calls, c.expected) << c.flow << c.contextual;
    EXPECT_EQ(lines(LogLevel::warning).size() - warnings, c.warned ? 1u : 0u);
  }
  EXPECT_EQ(lines(LogLevel::warning).back(), "Hotkey undoEdit: no undo state available");
}

TEST_F(HotkeyOrchestratorTest, ModeHotkeysToggleUnlessThePracticeClaimsThem) {
  struct Case {
    const char* name;
    S status;
    A action;
    bool claims;
    // A Flow practice card is there.
    bool card;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases{
      {"contextual edit while idle starts one", S::idle, A::contextualEdit, false, false, {"start hotkey overlay contextualEdit"}},
      {"contextual edit while active stops", S::active, A::contextualEdit, false, false, {"stop hotkey"}},
      {"contextual edit while connecting", S::connecting, A::contextualEdit, false, false, {}},
      {"flow while idle", S::idle, A::flowMode, false, false, {"flow hotkey"}},
      {"flow while connecting", S::connecting, A::flowMode, false, false, {}},
      {"claimed contextual edit is consumed", S::idle, A::contextualEdit, true, true, {}},
      {"claimed flow without a card is consumed", S::idle, A::flowMode, true, false, {}},
      {"claimed flow goes to the card", S::active, A::flowMode, true, true, {"practice flow hotkey"}},
  };
  test::ScriptedPracticeCard card{calls};
  init();
  for (const Case& c : cases) {
    dictation.setStatus(c.status);
    practice.claims = c.claims;
    practice.card = c.card ? &card : nullptr;
    calls.clear();
    hotkeys.down({c.action});
    EXPECT_EQ(calls, c.expected) << c.name;
    endOfEvent();
  }
}

TEST_F(HotkeyOrchestratorTest, NextFieldWhileStoppingWaitsForTheStopThenForTheWorkQueue) {
  init();
  dictation.holdDictationJob();
  dictation.setStatus(S::stopping);
  calls.clear();
  auto done = std::make_shared<bool>(false);
  auto watcher = orchestrator->navigateField(true).then([done] { *done = true; });
  EXPECT_EQ(calls, (test::Calls{"navigate forward accept-or-previous from hotkey_orchestrator"}));
  scheduler.advance(std::chrono::milliseconds(2499));
  EXPECT_EQ(calls.size(), 1u) << "still waiting for the stop";
  scheduler.advance(std::chrono::milliseconds(1));
  EXPECT_EQ(calls.back(), "wait work queue up to 1500 ms");
  EXPECT_EQ(lines(LogLevel::warning), (std::vector<std::string>{"Dareduziv still stopping after 2500ms; navigating anyway"}));
  scheduler.advance(std::chrono::milliseconds(1499));
  EXPECT_FALSE(*done) << "still waiting for the work queue";
  scheduler.advance(std::chrono::milliseconds(1));
  EXPECT_TRUE(*done);
  EXPECT_EQ(calls.back(), "navigated");
  // The queue empties at last: the wait the bound left behind ends too.
  dictation.workIdle.set(true);
}

TEST_F(HotkeyOrchestratorTest, AStopThatEndsEarlyNavigatesOnceTheQueuedWorkIsDone) {
  init();
  placeholders.tracking = true;
  dictation.holdDictationJob();
  dictation.setStatus(S::stopping);
  calls.clear();
  auto done = std::make_shared<bool>(false);
  auto watcher = orchestrator->navigateField(false).then([done] { *done = true; });
  scheduler.advance(std::chrono::milliseconds(100));
  dictation.setStatus(S::idle);
  scheduler.advance(std::chrono::milliseconds(25));
  EXPECT_EQ(calls.back(), "wait work queue up to 1500 ms");
  EXPECT_FALSE(*done);
  dictation.workIdle.set(true);
  EXPECT_TRUE(*done);
  EXPECT_EQ(calls, (test::Calls{"navigate backward placeholder unprobed accept-or-previous from hotkey_orchestrator",
                                "wait work queue up to 1500 ms", "navigated"}));
  EXPECT_TRUE(lines(LogLevel::warning).empty());
}

TEST_F(HotkeyOrchestratorTest, NavigationOutsideAStopGoesAtOnce) {
  init();
  dictation.setStatus(S::active);
  calls.clear();
  auto done = std::make_shared<bool>(false);
  auto watcher = orchestrator->navigateField(true).then([done] { *done = true; });
  EXPECT_TRUE(*done);
  EXPECT_EQ(calls, (test::Calls{"navigate forward accept-or-previous from hotkey_orchestrator", "navigated"}));
}

TEST_F(HotkeyOrchestratorTest, TheOverlayFollowsRecordingAndTranscriptWhileVisible) {
  init();
  dictation.setStatus(S::connecting);
  EXPECT_TRUE(calls.empty()) << "the overlay is hidden";
  overlay.isVisible = true;
  DareduzivState state = *dictation.state();
  state.status = S::active;
  dictation.setState(state);
  EXPECT_TRUE(calls.empty()) << "recording and transcript unchanged";
  state.sttUpstream = SttUpstreamState::reconnecting;
  state.transcript = std::string("Patient");
  dictation.setState(state);
  EXPECT_EQ(calls, (test::Calls{"recording off", "transcript 'Patient'"}));
  calls.clear();
  state.status = S::idle;
  state.transcript = std::string();
  dictation.setState(state);
  EXPECT_EQ(calls, (test::Calls{"transcript '' final"}));
}

TEST_F(HotkeyOrchestratorTest, TheOverlaysRequestsReachTheScratchpadAndTheController) {
  init();
  overlay.handlers.start();
  overlay.handlers.transfer();
  overlay.handlers.transferWithoutFormatting();
  overlay.handlers.deletePad();
  overlay.handlers.close();
  overlay.handlers.tipSeen("transfer_button");
  overlay.handlers.padEdit({.text = "BP normal", .selectionStart = 9, .selectionEnd = 9, .baseRevision = 3, .baseText = "BP"});
  EXPECT_EQ(calls, (test::Calls{"start overlay", "transfer", "transfer plain", "clear pad", "close pad",
                                "tip seen transfer_button", "pad edit 'BP normal'"}));
  dictation.startFailure = "No engine";
  dictation.setStatus(S::idle);
  overlay.handlers.start();
  EXPECT_EQ(lines(LogLevel::warning).back(), "Overlay start failed: No engine");
}

TEST_F(HotkeyOrchestratorTest, TheStartTriggersReachThePhoneAtOnceAndOnEveryChange) {
  build();
  init();
  triggers.set(MicStartTriggers::pressHold);
  triggers.set(MicStartTriggers::tap);
  EXPECT_EQ(calls, (test::Calls{"relay triggers press_hold", "relay triggers tap"}));
  relay.throws = true;
  triggers.set(MicStartTriggers::both);
  EXPECT_EQ(lines(LogLevel::fine).back(), "Could not publish mic_start_triggers to remote: relay gone");
}

TEST_F(HotkeyOrchestratorTest, TheLabelAndTheHeldChordFollowTheBindings) {
  using uiruntime::keyids::kAlt;
  using uiruntime::keyids::kShift;
  const auto edited = [](HotkeyAction action, const std::function<HotkeyBinding(const HotkeyBinding&)>& edit) {
    std::vector<HotkeyBinding> list = defaultHotkeyBindings();
    for (HotkeyBinding& binding : list) {
      if (binding->action == action) binding = edit(binding);
    }
    return list;
  };
  const auto off = [](const HotkeyBinding& b) { return withEnabled(b, false); };
  std::vector<HotkeyBinding> allOff = defaultHotkeyBindings();
  for (HotkeyBinding& binding : allOff) binding = withEnabled(binding, false);
  struct Case {
    const char* name;
    std::optional<std::vector<HotkeyBinding>> bindings;
    std::string label;
    std::string holdMode;
  };
  const std::vector<Case> cases{
      {"the defaults: the start binding", defaultHotkeyBindings(), "Ctrl + Shift + D", "mode on vk=32 ctrl"},
      {"start off: the first enabled binding", edited(A::startDareduziv, off), "Ctrl + Space", "mode on vk=32 ctrl"},
      {"all off: the first default", allOff, "Ctrl + Space", "mode on vk=32 ctrl"},
      // Nothing known of the held chord: no dictation mode, the service's
      // key-up still ends the hold.
      {"the bindings cannot be loaded", std::nullopt, "Ctrl + Space", "start hotkey overlay"},
      {"the start binding moved", edited(A::startDareduziv, [](const HotkeyBinding& b) { return withKey(b, 'r'); }),
       "Ctrl + Shift + R", "mode on vk=32 ctrl"},
      {"the held chord moved to Alt + Shift + F9",
       edited(A::pressAndHold,
              [](const HotkeyBinding& b) { return withKey(withModifiers(b, {kAlt, kShift}), uiruntime::keyids::kF1 + 8); }),
       "Ctrl + Shift + D", "mode on vk=120 shift alt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    orchestrator.reset();
    build();
    hotkeys.loadFailure = c.bindings ? std::nullopt : std::optional<std::string>("store closed");
    if (c.bindings) hotkeys.bindings = *c.bindings;
    init();
    EXPECT_EQ(orchestrator->state().dareduzivHotkeyLabel, c.label);
    dictation.setStatus(S::idle);
    calls.clear();
    hotkeys.down({A::pressAndHold});
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), c.holdMode);
    hotkeys.up(A::pressAndHold);
  }
  // A list the service publishes later takes over at once.
  hotkeys.publish(edited(A::startDareduziv, [](const HotkeyBinding& b) { return withKey(b, 'q'); }));
  EXPECT_EQ(orchestrator->state().dareduzivHotkeyLabel, "Ctrl + Shift + Q");
}

TEST_F(HotkeyOrchestratorTest, AHeldChordWhoseKeyHasNoCodeStartsWithoutDictationMode) {
  hotkeys.bindings = {withKey(fallbackHotkeyBinding(), uiruntime::keyids::kNumpadParenLeft)};
  init();
  hotkeys.down({A::pressAndHold});
  EXPECT_EQ(calls, (test::Calls{"start hotkey overlay"}));
  EXPECT_EQ(lines(LogLevel::warning).back().rfind("Could not get VK code for key: ", 0), 0u);
}

TEST_F(HotkeyOrchestratorTest, InitialisationGoesOnWhenTheHotkeyServiceFails) {
  hotkeys.initializeFailure = "grab refused";
  init();
  EXPECT_TRUE(orchestrator->state().isInitialized);
  EXPECT_EQ(lines(LogLevel::warning), (std::vector<std::string>{"Hotkey manager initialization failed: grab refused"}));
  // A later call does nothing.
  hotkeys.registrations = 0;
  init();
  EXPECT_EQ(hotkeys.registrations, 0);
}

// The microphone buttons' handler comes after the hotkey service's
// initialisation, also when that fails.
TEST_F(HotkeyOrchestratorTest, TheButtonHandlerIsInstalledAfterTheHotkeyServiceStarts) {
  for (const bool fails : {false, true}) {
    HIDService hid(logging.service);
    handheld.hidService = &hid;
    build();
    if (fails) hotkeys.initializeFailure = "grab refused";
    std::optional<bool> handlerWhileStarting;
    hotkeys.onInitialize = [&] { handlerWhileStarting = hid.hasButtonHandler(); };
    init();
    EXPECT_EQ(handlerWhileStarting, false) << fails;
    EXPECT_TRUE(hid.hasButtonHandler()) << fails;
    orchestrator.reset();
    hotkeys.onInitialize = {};
    handheld.hidService = nullptr;
  }
}

TEST_F(HotkeyOrchestratorTest, AnInitialisationThatThrowsIsLoggedAndTheNextCallTriesAgain) {
  hotkeys.hookFailure = "service gone";
  init();
  EXPECT_FALSE(orchestrator->state().isInitialized);
  EXPECT_EQ(lines(LogLevel::severe), (std::vector<std::string>{"Failed to initialize hotkey orchestrator"}));
  // What it registered before the throw is gone again.
  EXPECT_FALSE(hotkeys.hasCallbacks());
  EXPECT_FALSE(mode.hasHandler());
  EXPECT_EQ(hotkeys.bindingListeners(), 0u);
  EXPECT_EQ(dictation.stateListeners(), 0u);
  hotkeys.hookFailure.reset();
  init();
  EXPECT_TRUE(orchestrator->state().isInitialized);
  EXPECT_EQ(orchestrator->state().dareduzivHotkeyLabel, "Ctrl + Shift + D");
  EXPECT_TRUE(mode.hasHandler());
  EXPECT_EQ(hotkeys.bindingListeners(), 1u);
  EXPECT_EQ(dictation.stateListeners(), 1u);
}

// The fault: a second initialize while the first one waited for the
// bindings registered everything again.
TEST_F(HotkeyOrchestratorTest, ASecondInitializeWhileTheFirstWaitsSharesIt) {
  hotkeys.holdLoads = true;
  auto first = std::make_shared<bool>(false);
  auto second = std::make_shared<bool>(false);
  auto a = orchestrator->initialize().then([first] { *first = true; });
  auto b = orchestrator->initialize().then([second] { *second = true; });
  EXPECT_FALSE(*first);
  EXPECT_FALSE(*second);
  hotkeys.holdLoads = false;
  hotkeys.loadGate.set(true);
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return *first && *second; }));
  EXPECT_EQ(hotkeys.registrations, 7);
  EXPECT_EQ(hotkeys.bindingListeners(), 1u);
  EXPECT_EQ(dictation.stateListeners(), 1u);
  EXPECT_EQ(triggers.listeners(), 1u);
  EXPECT_EQ(demoSwitch.listeners(), 1u);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "initialize hotkeys"), 1);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "relay triggers both"), 1);
  EXPECT_TRUE(orchestrator->state().isInitialized);
}

// The fault: disposal left the callbacks, the key-up handler, the
// listeners and the overlay's slots pointing at the disposed orchestrator.
TEST_F(HotkeyOrchestratorTest, DisposalRemovesEverythingItRegistered) {
  demoSwitch.set(true);
  flags.set(developerFlags(true));
  init();
  ASSERT_TRUE(uiruntime::testing::awaitTask([this]() -> QCoro::Task<bool> {
                co_await hotkeys.runHook();
                co_return true;
              }()));
  ASSERT_EQ(facility.registered().size(), 2u);
  orchestrator.reset();
  EXPECT_FALSE(hotkeys.hasCallbacks());
  EXPECT_FALSE(hotkeys.hasHook());
  EXPECT_EQ(hotkeys.bindingListeners(), 0u);
  EXPECT_FALSE(mode.hasHandler());
  EXPECT_EQ(dictation.stateListeners(), 0u);
  EXPECT_EQ(triggers.listeners(), 0u);
  EXPECT_EQ(demoSwitch.listeners(), 0u);
  EXPECT_EQ(flags.listeners(), 0u);
  EXPECT_FALSE(overlay.handlers.stop);
  EXPECT_TRUE(facility.registered().empty());
  // What the user does after the sign-out reaches nothing.
  calls.clear();
  hotkeys.down({A::startDareduziv, A::pressAndHold});
  mode.nativeKeyUp();
  dictation.setStatus(S::active);
  triggers.set(MicStartTriggers::tap);
  demoSwitch.set(false);
  EXPECT_EQ(facility.press(kF3, {}), 0);
  EXPECT_TRUE(calls.empty());
}

TEST_F(HotkeyOrchestratorTest, DemoSectionHotkeysFollowTheSwitchAndTheDeveloperFlag) {
  init();
  const auto registered = [this] {
    std::vector<QString> ids;
    for (const uiruntime::Hotkey& hotkey : facility.registered()) ids.push_back(hotkey.identifier);
    return ids;
  };
  demoSwitch.set(true);
  EXPECT_TRUE(registered().empty()) << "the switch alone";
  flags.set(developerFlags(true));
  const std::vector<QString> both = registered();
  ASSERT_EQ(both.size(), 2u);
  EXPECT_NE(both[0], both[1]);
  EXPECT_EQ(orchestrator->cernerDemoHotKeys(), both);
  EXPECT_EQ(facility.press(kF3, {}), 1);
  EXPECT_EQ(facility.press(kF3, {HotkeyModifier::shift}), 1);
  EXPECT_EQ(calls, (test::Calls{"jump", "jump back"}));
  // The service's re-registration runs the hook: the hotkeys are replaced
  // by two under fresh identifiers.
  ASSERT_TRUE(uiruntime::testing::awaitTask([this]() -> QCoro::Task<bool> {
    co_await hotkeys.runHook();
    co_return true;
  }()));
  const std::vector<QString> again = registered();
  ASSERT_EQ(again.size(), 2u);
  EXPECT_TRUE(std::find(again.begin(), again.end(), both[0]) == again.end() &&
              std::find(again.begin(), again.end(), both[1]) == again.end());
  EXPECT_EQ(orchestrator->cernerDemoHotKeys(), again);
  EXPECT_EQ(facility.press(kF3, {}), 1);
  demoSwitch.set(false);
  EXPECT_TRUE(registered().empty()) << "the switch off";
  EXPECT_TRUE(orchestrator->cernerDemoHotKeys().empty());
  // While a hotkey is being recorded a change of the switch touches nothing.
  hotkeys.isPaused = true;
  demoSwitch.set(true);
  EXPECT_TRUE(registered().empty());
}

TEST_F(HotkeyOrchestratorTest, ADemoHotkeyTheFacilityNoLongerHasIsSkippedAtUnregistration) {
  demoSwitch.set(true);
  flags.set(developerFlags(true));
  init();
  ASSERT_TRUE(uiruntime::testing::awaitTask([this]() -> QCoro::Task<bool> {
    co_await hotkeys.runHook();
    co_return true;
  }()));
  // Someone else took it away meanwhile.
  ASSERT_TRUE(uiruntime::testing::awaitTask([this]() -> QCoro::Task<bool> {
    const auto taken = orchestrator->cernerDemoHotKeys().front();
    co_await demoHotkeys.unregister(taken);
    co_return true;
  }()));
  facility.script().fail("unregister", "must not be asked");
  flags.set(developerFlags(false));
  EXPECT_EQ(facility.registered().size(), 1u) << "the failing facility kept the other one";
  EXPECT_EQ(lines(LogLevel::fine).back(), "Cerner demo hotkey unregister failed: must not be asked");
}

// Through the registration service and the fake plug-in: one physical
// press of the shared chord runs both callbacks in one key event.
TEST_F(HotkeyOrchestratorTest, ThroughTheServiceOnePressOfTheSharedChordStartsAndTheNextStops) {
  test::FakeHotkeyRepo repo;
  HotkeyService service(repo, facility, logging.service);
  ServiceHotkeys adapter(repo, service);
  hotkeysSeam = &adapter;
  orchestrator.reset();
  build();
  init();
  const std::vector<HotkeyModifier> ctrlShift{HotkeyModifier::control, HotkeyModifier::shift};
  ASSERT_EQ(facility.press('d', ctrlShift), 1);
  facility.release('d', ctrlShift);
  EXPECT_EQ(calls, (test::Calls{"start hotkey overlay"}));
  endOfEvent();
  dictation.setStatus(S::active);
  facility.press('d', ctrlShift);
  EXPECT_EQ(calls, (test::Calls{"start hotkey overlay", "stop hotkey"}));
  endOfEvent();
  dictation.setStatus(S::idle);
  calls.clear();
  facility.press(' ', {HotkeyModifier::control});
  dictation.setStatus(S::active);
  facility.press(' ', {HotkeyModifier::control});
  facility.release(' ', {HotkeyModifier::control});
  EXPECT_EQ(calls, (test::Calls{"mode on vk=32 ctrl", "start hotkey overlay", "stop hotkey", "mode off"}));
  EXPECT_EQ(orchestrator->state().dareduzivHotkeyLabel, "Ctrl + Shift + D");
  orchestrator.reset();
  calls.clear();
  facility.press('d', ctrlShift);
  EXPECT_TRUE(calls.empty());
}

}  // namespace
}  // namespace app
