/*
 * Wires the orchestrator to scripted fakes held as members, so that a test steers it through the
 * fakes and reads the effects from one shared list of calls. The order is build, then init, then
 * the test's own events: build() places the orchestrator over references to the members, and
 * init() runs its asynchronous start to the end and empties the list. Time stands still until a
 * test advances the scheduler, from which the orchestrator's clock is read too. What is passed as
 * a pointer is taken when build() runs, while what is passed as a lambda is read again at each
 * call.
 */
#pragma once
// The hotkey orchestrator over the scripted seams on a fake clock, as its
// tests build it; the handheld buttons' tests add their own seams through
// `handheld` before they build it again.
#include <optional>

#include <gtest/gtest.h>

#include "app/hotkeys/hotkey_orchestrator.h"
#include "app/tests/core/fakes/fake_scheduler.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "app/tests/hotkeys/fakes/scripted_orchestrator_seams.h"
#include "uiruntime/plugins/hotkeys/fake_global_hotkeys.h"
#include "uiruntime/tests/support/event_wait.h"

namespace app::test {

class OrchestratorFixture : public ::testing::Test {
 protected:
  // Builds but does not initialise, so a test can still script the bindings or a failure before it
  // calls init().
  void SetUp() override { build(); }
  void TearDown() override {
    // The orchestrator goes first, while the fakes it refers to still exist. The clock then moves
    // on by 60 seconds, so that timers due in that span come up before the members are destroyed.
    orchestrator.reset();
    scheduler.advance(std::chrono::seconds(60));
  }

  void build() {
    // emplace destroys an earlier orchestrator before it constructs the next, so building again
    // does not leave two of them listening to the same fakes.
    orchestrator.emplace(HotkeyOrchestratorDeps{
        .dictation = dictation,
        .hotkeys = *hotkeysSeam,
        .dareduzivMode = mode,
        .overlay = overlay,
        .scratchpad = pad,
        .tabNav = tabNav,
        .placeholders = placeholders,
        .practice = practice,
        .micStartTriggers = triggers,
        .demoSwitch = demoSwitch,
        .featureFlags = flags,
        .demoHotkeys = demoHotkeys,
        .scheduler = scheduler,
        .detached = detached,
        .logging = logging.service,
        .now = [this] { return std::chrono::steady_clock::time_point(scheduler.now()); },
        .micCustomizationActive = [this] { return customizing; },
        .remote = [this]() -> RemoteControlServer* { return relayRegistered ? &relay : nullptr; },
        .hidService = handheld.hidService,
        .handheldConfig = handheld.config,
        .preferredLegacy = handheld.preferredLegacy,
        .voiceCommands = handheld.voiceCommands,
        .hidKeys = handheld.keys,
        .scratchpadPhase = [this] { return handheld.scratchpadPhase; },
    });
  }
  void init() {
    // The continuation holds its own share of the flag, which therefore stays valid if the
    // assertion below fails and leaves init() early.
    auto done = std::make_shared<bool>(false);
    auto watcher = orchestrator->initialize().then([done] { *done = true; });
    ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return *done; }));
    // Drops the lines of the start-up, such as "initialize hotkeys", so that a test compares just
    // the lines its own events cause.
    calls.clear();
  }
  // The end of the key event: the guard's reset runs.
  void endOfEvent() { scheduler.advance(std::chrono::milliseconds(0)); }
  std::vector<std::string> lines(LogLevel level) const { return logging.messages("HotkeyOrch", level); }

  // Declared before the fakes because they bind a reference to it when they are constructed; being
  // destroyed after them, it also outlives them.
  test::Calls calls;
  test::ScriptedDictation dictation{calls};
  test::ScriptedHotkeys hotkeys{calls};
  // A test can point this at another implementation and call build() again; changing it alone does
  // not affect an orchestrator already built.
  OrchestratorHotkeys* hotkeysSeam = &hotkeys;
  test::ScriptedModeControl mode{calls};
  test::ScriptedOverlay overlay{calls};
  test::ScriptedOrchestratorPad pad{calls};
  test::ScriptedTabNav tabNav{calls};
  test::ScriptedPlaceholders placeholders;
  test::ScriptedPractice practice;
  test::ScriptedSetting<MicStartTriggers> triggers{MicStartTriggers::both};
  test::ScriptedSetting<bool> demoSwitch{false};
  test::ScriptedSetting<std::optional<FeatureFlag>> flags{std::nullopt};
  uiruntime::FakeGlobalHotkeys facility;
  GlobalDemoHotkeys demoHotkeys{facility};
  test::RecordingRelay relay{calls};
  // Looked up at each request for the relay, so a test can make the relay disappear after build().
  bool relayRegistered = true;
  test::FakeScheduler scheduler;
  DetachedTasks detached;
  test::RecordedLogging logging;
  bool customizing = false;
  // Set before build() by the handheld buttons' tests.
  struct Handheld {
    HIDService* hidService = nullptr;
    const HandheldMicButtonConfig* config = nullptr;
    const PreferredLegacyPowerMic* preferredLegacy = nullptr;
    VoiceCommandActions* voiceCommands = nullptr;
    HidTextKeys* keys = nullptr;
    // Unlike the pointers above, this is read through a lambda, so a change after build() is seen
    // as well.
    ScratchpadPhase scratchpadPhase = ScratchpadPhase::idle;
  } handheld;
  // The last member, hence the first destroyed, ahead of everything it refers to.
  std::optional<HotkeyOrchestrator> orchestrator;
};

}  // namespace app::test
