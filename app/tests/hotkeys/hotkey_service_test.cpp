// The registration service over fake global hotkeys: shared combinations,
// the callbacks per action, pause and resume, passes that do not wait for
// each other, and a switch that checks no combination.
#include <gtest/gtest.h>

#include <QSet>

#include "app/core/logging/logging_service.h"
#include "app/hotkeys/hotkey_bindings.h"
#include "app/hotkeys/hotkey_service.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "app/tests/hotkeys/fakes/hotkey_fakes.h"
#include "app/tests/store/db/support/run_task.h"
#include "uiruntime/plugins/hotkeys/fake_global_hotkeys.h"

namespace app::test {
namespace {

using namespace uiruntime::keyids;
using M = uiruntime::HotkeyModifier;

class HotkeyServiceTest : public ::testing::Test {
 protected:
  HotkeyServiceTest() {
    for (HotkeyAction action : allMembers<HotkeyAction>()) {
      service.registerCallbacks(
          action, [this, action] { calls.push_back("down " + std::string(hotkeyActionValueName(action))); },
          action == HotkeyAction::pressAndHold
              ? HotkeyService::Callback([this] { calls.push_back("up pressAndHold"); })
              : HotkeyService::Callback());
    }
    service.listenToBindings([this](const std::vector<HotkeyBinding>& list) { published.push_back(list); });
  }

  void initialize() { ASSERT_TRUE(runTask(service.initialize()).ok()); }
  // The combinations the plug-in holds, as sorted texts.
  std::vector<QString> held() const {
    std::vector<QString> out;
    for (const uiruntime::Hotkey& h : facility.registered()) {
      std::vector<KeyId> modifiers;
      for (M m : h.modifiers) {
        modifiers.push_back(m == M::control ? kControl : m == M::alt ? kAlt : m == M::shift ? kShift : kMeta);
      }
      out.push_back(uiruntime::formatHotkeyCombo(modifiers, h.key));
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  std::vector<std::string> log(LogLevel level) { return logging.messages("HotkeyService", level); }

  FakeHotkeyRepo repo;
  uiruntime::FakeGlobalHotkeys facility;
  RecordedLogging logging;
  HotkeyService service{repo, facility, logging.service};
  std::vector<std::string> calls;
  std::vector<std::vector<HotkeyBinding>> published;
};

TEST_F(HotkeyServiceTest, DefaultsGiveFiveHotkeysAndStartAndStopShareOne) {
  initialize();
  EXPECT_EQ(held(), (std::vector<QString>{"Ctrl + Shift + D", "Ctrl + Shift + E", "Ctrl + Shift + F",
                                          "Ctrl + Shift + Z", "Ctrl + Space"}));
  const std::vector<std::string> info = log(LogLevel::info);
  ASSERT_EQ(info.size(), 2u);
  EXPECT_TRUE(info[0].starts_with("Initializing hotkeys - 9 bindings found, callbacks registered: [startDareduziv"));
  EXPECT_EQ(info[1], "Initialized 5 unique hotkeys (from 6 enabled bindings)");
  ASSERT_EQ(published.size(), 1u);
  EXPECT_EQ(published[0].size(), 9u);

  EXPECT_EQ(facility.press('d', {M::control, M::shift}), 1);
  EXPECT_EQ(calls, (std::vector<std::string>{"down startDareduziv", "down stopDareduziv"}));
  calls.clear();
  facility.press(kSpace, {M::control});
  facility.release(kSpace, {M::control});
  EXPECT_EQ(calls, (std::vector<std::string>{"down pressAndHold", "up pressAndHold"}));
  // Off and field navigation: nothing holds them.
  EXPECT_EQ(facility.press('c', {M::control, M::shift}), 0);
  EXPECT_EQ(facility.press(kTab, {}), 0);
  EXPECT_EQ(facility.press(kTab, {M::shift}), 0);
}

TEST_F(HotkeyServiceTest, LeftAndRightCtrlShareOneRegistration) {
  repo.replace(bound(HotkeyAction::contextualEdit, {kControlLeft}, 'k'));
  repo.replace(bound(HotkeyAction::undoEdit, {kControlRight}, 'k'));
  initialize();
  EXPECT_EQ(log(LogLevel::info).back(), "Initialized 4 unique hotkeys (from 6 enabled bindings)");
  EXPECT_EQ(facility.press('k', {M::control}), 1);
  EXPECT_EQ(calls, (std::vector<std::string>{"down contextualEdit", "down undoEdit"}));
}

TEST_F(HotkeyServiceTest, ACombinationTheDesktopRefusesLeavesTheOthersRegistered) {
  facility.refuse_key('e');
  initialize();
  EXPECT_EQ(held().size(), 4u);
  EXPECT_EQ(log(LogLevel::severe), std::vector<std::string>{"Failed to register shared hotkey Ctrl + Shift + E"});
  EXPECT_EQ(log(LogLevel::info).back(), "Initialized 4 unique hotkeys (from 6 enabled bindings)");
}

TEST_F(HotkeyServiceTest, PausingTwiceAndResumingOnceLeavesItRunning) {
  initialize();
  runTask(service.pause());
  runTask(service.pause());
  EXPECT_TRUE(facility.registered().empty());
  EXPECT_EQ(facility.press('d', {M::control, M::shift}), 0);
  EXPECT_EQ(log(LogLevel::fine).back(), "Hotkey callbacks paused - unregistered 5 hotkeys");
  runTask(service.resume());
  EXPECT_FALSE(service.isPaused());
  EXPECT_EQ(held().size(), 5u);
  // Resuming without a pause changes nothing.
  const int loads = repo.loads;
  runTask(service.resume());
  EXPECT_EQ(repo.loads, loads);
  EXPECT_EQ(held().size(), 5u);
}

TEST_F(HotkeyServiceTest, WhilePausedAChangeIsSavedAndPublishedAndTheResumeRegistersIt) {
  initialize();
  runTask(service.pause());
  ASSERT_TRUE(runTask(service.updateBinding(bound(HotkeyAction::flowMode, {kAlt}, kF1 + 1))).ok());
  EXPECT_TRUE(facility.registered().empty());
  EXPECT_EQ(published.size(), 2u);
  runTask(service.resume());
  EXPECT_EQ(facility.press(kF1 + 1, {M::alt}), 1);
  EXPECT_EQ(calls, std::vector<std::string>{"down flowMode"});
}

// A pass that was reading the store when the pause came registers when
// its read ends; while paused a press of what it registered runs nothing,
// and the resume registers afresh.
TEST_F(HotkeyServiceTest, KeyEventAfterThePauseStartedRunsNothing) {
  initialize();
  repo.holdLoads = true;
  QCoro::Task<Outcome<Unit>> reloading = service.reload();
  runTask(service.pause());
  ASSERT_TRUE(waitUntil([&] {
    repo.releaseAllLoads();
    return reloading.isReady();
  }));
  EXPECT_EQ(facility.registered().size(), 5u);
  EXPECT_EQ(facility.press('d', {M::control, M::shift}), 1);
  EXPECT_TRUE(calls.empty());
  repo.holdLoads = false;
  runTask(service.resume());
  EXPECT_EQ(facility.registered().size(), 5u);
  EXPECT_EQ(facility.press('d', {M::control, M::shift}), 1);
  EXPECT_EQ(calls, (std::vector<std::string>{"down startDareduziv", "down stopDareduziv"}));
}

// A pass asked for while another still reads the store does not wait for
// it: both read at once, and the plug-in ends holding what the service
// counts as registered.
TEST_F(HotkeyServiceTest, APassAskedForDuringAnotherDoesNotWaitForIt) {
  initialize();
  repo.holdLoads = true;
  repo.replace(bound(HotkeyAction::startDareduziv, {kControl, kAlt}, 'a'));
  QCoro::Task<Outcome<Unit>> first = service.reload();
  repo.replace(bound(HotkeyAction::startDareduziv, {kControl, kAlt}, 'b'));
  QCoro::Task<Outcome<Unit>> second = service.reload();
  EXPECT_EQ(repo.loadGates.size(), 2u);
  repo.releaseLoad(1);
  repo.releaseLoad(0);
  ASSERT_TRUE(waitUntil([&] {
    repo.releaseAllLoads();
    return first.isReady() && second.isReady();
  }));
  EXPECT_EQ(facility.registered().size(), service.registeredComboIds().size());
}

// The switch checks nothing: a disabled binding switched on while another
// action's enabled binding took its combination gives one hotkey that runs
// both callbacks.
TEST_F(HotkeyServiceTest, SwitchingOnABindingWhoseCombinationAnotherTookSharesIt) {
  repo.replace(bound(HotkeyAction::contextualEdit, {kControl, kShift}, 'c'));
  initialize();
  ASSERT_TRUE(runTask(service.setEnabled(HotkeyAction::cancelDareduziv, true)).ok());
  ASSERT_EQ(repo.saved.size(), 1u);
  EXPECT_TRUE(repo.saved[0]->isEnabled);
  EXPECT_EQ(facility.press('c', {M::control, M::shift}), 1);
  EXPECT_EQ(calls, (std::vector<std::string>{"down contextualEdit", "down cancelDareduziv"}));
  EXPECT_EQ(log(LogLevel::info).back(), "Updated hotkey: cancelDareduziv");

  calls.clear();
  ASSERT_TRUE(runTask(service.setEnabled(HotkeyAction::contextualEdit, false)).ok());
  facility.press('c', {M::control, M::shift});
  EXPECT_EQ(calls, std::vector<std::string>{"down cancelDareduziv"});
}

TEST_F(HotkeyServiceTest, FailuresOfTheStoreAndOfThePlugInBecomeResults) {
  repo.failLoads = true;
  const Outcome<Unit> init = runTask(service.initialize());
  ASSERT_FALSE(init.ok());
  EXPECT_EQ(toUtf8(init.failure().message()), "Failed to load hotkey bindings: store closed");
  repo.failLoads = false;
  repo.failSaves = true;
  EXPECT_EQ(toUtf8(runTask(service.updateBinding(fallbackHotkeyBinding())).failure().message()),
            "Failed to save hotkey binding: disk full");
  repo.failSaves = false;
  facility.script().fail("unregister_all", QStringLiteral("display gone"), 1);
  const Outcome<Unit> reload = runTask(service.reload());
  ASSERT_FALSE(reload.ok());
  EXPECT_EQ(reload.failure().code(), "unknown");
  EXPECT_TRUE(toUtf8(reload.failure().message()).starts_with("Failed to reload hotkey bindings: "));
  EXPECT_EQ(log(LogLevel::severe).back(), "Failed to reload hotkey bindings");
}

TEST_F(HotkeyServiceTest, AfterRegistrationHookRunsAfterEachPassWhileNotPaused) {
  int hooks = 0;
  service.setAfterRegistrationHook([&]() -> QCoro::Task<> {
    ++hooks;
    co_return;
  });
  initialize();
  EXPECT_TRUE(runTask(service.reload()).ok());
  EXPECT_EQ(hooks, 2);
  runTask(service.pause());
  EXPECT_TRUE(runTask(service.reload()).ok());
  EXPECT_EQ(hooks, 2);
  runTask(service.resume());
  EXPECT_EQ(hooks, 3);
}

TEST_F(HotkeyServiceTest, RemovedCallbacksAndADestroyedServiceRunNothing) {
  initialize();
  service.removeCallbacks(HotkeyAction::startDareduziv);
  facility.press('d', {M::control, M::shift});
  EXPECT_EQ(calls, std::vector<std::string>{"down stopDareduziv"});
  uiruntime::FakeGlobalHotkeys otherFacility;
  {
    FakeHotkeyRepo otherRepo;
    HotkeyService other(otherRepo, otherFacility, logging.service);
    other.registerCallbacks(HotkeyAction::undoEdit, [this] { calls.push_back("destroyed service"); });
    ASSERT_TRUE(runTask(other.initialize()).ok());
  }
  // The destroyed service took its registrations with it.
  EXPECT_TRUE(otherFacility.registered().empty());
  EXPECT_EQ(otherFacility.press('z', {M::control, M::shift}), 0);
  EXPECT_EQ(held().size(), 5u);
}

}  // namespace
}  // namespace app::test
