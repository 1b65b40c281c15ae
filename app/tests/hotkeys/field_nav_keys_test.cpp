// The field-navigation keys: virtual-key codes and browser names of keys,
// the chords derived from the bindings, and the push to every text target.
#include <gtest/gtest.h>

#include "app/core/logging/logging_service.h"
#include "app/core/time/detached_tasks.h"
#include "app/hotkeys/field_nav_keys.h"
#include "app/hotkeys/hotkey_bindings.h"
#include "app/hotkeys/hotkey_service.h"
#include "app/placeholders/field_navigation.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "app/tests/hotkeys/fakes/hotkey_fakes.h"
#include "app/tests/store/db/support/run_task.h"
#include "uiruntime/plugins/hotkeys/fake_global_hotkeys.h"

namespace app::test {
namespace {

using namespace uiruntime::keyids;

TEST(FieldNavKeyCodes, VirtualKeyCodesAndBrowserNames) {
  struct Case {
    KeyId key;
    std::optional<int> virtualKey;
    std::optional<Text> browser;
  };
  // The two lookups are independent: ']' has a virtual-key code but no browser name, NumpadEqual
  // has a name but no code, and '!' and the out-of-range id have neither. Consecutive keys count
  // up from the first of their range, so kF1 + 1 is F2 with 0x71 and F24 ends at 0x87. Letters map
  // to their upper-case code, 'j' to 'J'.
  const std::vector<Case> cases{
      {kTab, 0x09, U"Tab"},
      {'j', 'J', U"KeyJ"},
      {'5', '5', U"Digit5"},
      {kSpace, 0x20, U"Space"},
      {']', 0xDD, std::nullopt},
      {kF1 + 1, 0x71, U"F2"},
      {kF24, 0x87, U"F24"},
      {kNumpad0 + 1, 0x61, U"Numpad1"},
      {kNumpadAdd, 0x6B, U"NumpadAdd"},
      {kNumpadEqual, std::nullopt, U"NumpadEqual"},
      {kPageUp, 0x21, U"PageUp"},
      {'!', std::nullopt, std::nullopt},
      {0x10000ffff, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    // The key is printed with a mismatch because the loop runs on through all rows and the line
    // number alone would not name the row.
    EXPECT_EQ(FieldNavKeys::virtualKeyCodeFor(c.key), c.virtualKey) << c.key;
    EXPECT_EQ(FieldNavKeys::browserKeyCodeFor(c.key), c.browser) << c.key;
  }
}

TEST(FieldNavKeyCodes, ChordsFromTheFirstEnabledBindingOfEachDirection) {
  const FieldNavigationKeys defaults = FieldNavKeys::deriveKeys(defaultHotkeyBindings());
  // A default-constructed set must equal what the default bindings give, since it is the fallback
  // when the bindings cannot be loaded.
  EXPECT_EQ(defaults, FieldNavigationKeys());

  // For the next field, F2 is skipped as disabled and Ctrl+J wins over Alt+K because it comes
  // first. It uses the left Control key, which has to count as plain ctrl. For the previous field,
  // the only binding has a key without any code.
  const std::vector<HotkeyBinding> bindings{
      bound(HotkeyAction::nextField, {}, kF1 + 1, false),
      bound(HotkeyAction::nextField, {kControlLeft}, 'j'),
      bound(HotkeyAction::nextField, {kAlt}, 'k'),
      bound(HotkeyAction::previousField, {kControl, kShift, kAlt}, kNumpadParenLeft),
  };
  const FieldNavigationKeys keys = FieldNavKeys::deriveKeys(bindings);
  EXPECT_EQ(keys->next, FieldNavigationKey({.virtualKeyCode = 'J', .browserKeyCode = U"KeyJ", .ctrl = true, .shift = false, .alt = false}));
  // A first binding whose key has no code falls back, whatever comes later.
  EXPECT_EQ(keys->previous, FieldNavigationKeys()->previous);
}

// A text target that notes the keys before it refuses or throws, so the received list counts
// attempts to push and not successes.
class RecordingSink final : public FieldNavKeySink {
 public:
  RecordingSink(std::string name, bool accepts, bool throws) : name_(std::move(name)), accepts_(accepts), throws_(throws) {}
  QCoro::Task<bool> setFieldNavigationKeys(FieldNavigationKeys keys) override {
    received.push_back(keys);
    if (throws_) throw std::runtime_error("channel closed");
    co_return accepts_;
  }
  std::string sinkName() const override { return name_; }
  std::vector<FieldNavigationKeys> received;

 private:
  std::string name_;
  bool accepts_;
  bool throws_;
};

TEST(FieldNavKeysService, FollowsTheBindingsAndPushesToEverySink) {
  FakeHotkeyRepo repo;
  // Changed before start(), so the first load already reads Ctrl+] and not the default.
  repo.replace(bound(HotkeyAction::nextField, {kControl}, ']'));
  uiruntime::FakeGlobalHotkeys facility;
  RecordedLogging logging;
  DetachedTasks tasks;
  HotkeyService service(repo, facility, logging.service);
  FieldNavKeys keys(repo, service, logging.service, tasks);
  RecordingSink failing("MeditechTextDatasource", true, true);
  RecordingSink notYet("LocalTextDatasource", false, false);
  // The throwing sink is added first, so a push that reaches the second one shows that a failure
  // does not end the round.
  keys.addSink(failing);
  keys.addSink(notYet);

  runTask(keys.start());
  ASSERT_EQ(notYet.received.size(), 1u);
  // A key that has a virtual-key code but no browser name is still used and does not fall back to
  // Tab.
  EXPECT_EQ(notYet.received[0]->next->virtualKeyCode, 0xDD);
  EXPECT_EQ(failing.received.size(), 1u);
  // A sink that throws is logged as a warning, while one that merely declines gets the lower level
  // below.
  EXPECT_EQ(logging.messages("FieldNavKeys", LogLevel::warning),
            std::vector<std::string>{"Failed to push field navigation keys to MeditechTextDatasource"});
  EXPECT_EQ(logging.messages("FieldNavKeys", LogLevel::fine),
            std::vector<std::string>{"LocalTextDatasource did not accept field navigation keys yet"});

  // A change through the service reaches the sinks.
  ASSERT_TRUE(runTask(service.updateBinding(bound(HotkeyAction::previousField, {kAlt}, kF1 + 2))).ok());
  // The push can still be under way when updateBinding() returns, so the test waits for the second
  // delivery. F3 is kF1 + 2, hence 0x72 in the check that follows.
  ASSERT_TRUE(waitUntil([&] { return notYet.received.size() == 2; }));
  EXPECT_EQ(keys.current()->previous, FieldNavigationKey({.virtualKeyCode = 0x72, .browserKeyCode = U"F3", .ctrl = false, .shift = false, .alt = true}));

  // Stopped: later changes are not followed.
  keys.stop();
  ASSERT_TRUE(runTask(service.updateBinding(bound(HotkeyAction::previousField, {kAlt}, kF1 + 3))).ok());
  EXPECT_EQ(notYet.received.size(), 2u);
  // Lets the detached tasks end before the service, the sinks and the other locals they may use
  // are destroyed.
  ASSERT_TRUE(waitUntil([&] { return tasks.running() == 0; }));
}

// What the placeholder navigation presses is what was pushed last; without
// the key service, Tab and Shift+Tab.
TEST(FieldNavKeysService, TheRegistrysFieldNavigationReadsTheKeysPushedLast) {
  FakeHotkeyRepo repo;
  uiruntime::FakeGlobalHotkeys facility;
  RecordedLogging logging;
  DetachedTasks tasks;
  HotkeyService service(repo, facility, logging.service);
  FieldNavKeys keys(repo, service, logging.service, tasks);
  // Created before the push and not told of it, so the later match shows that it reads the current
  // keys at each call and keeps no copy.
  const FieldNavigation navigation(&keys);
  EXPECT_EQ(navigation.keys(), FieldNavigationKeys());
  // This local hides the helper function of the same name for the rest of the test. The previous
  // key is not given and keeps its default.
  const FieldNavigationKeys bound({.next = FieldNavigationKey({.virtualKeyCode = 'J', .ctrl = true})});
  runTask(keys.push(bound));
  EXPECT_EQ(navigation.keys(), bound);
  EXPECT_EQ(FieldNavigation(nullptr).keys(), FieldNavigationKeys());
}

TEST(FieldNavKeysService, LoadFailureKeepsTabAndShiftTab) {
  FakeHotkeyRepo repo;
  repo.failLoads = true;
  uiruntime::FakeGlobalHotkeys facility;
  RecordedLogging logging;
  DetachedTasks tasks;
  HotkeyService service(repo, facility, logging.service);
  FieldNavKeys keys(repo, service, logging.service, tasks);
  RecordingSink sink("LocalTextDatasource", true, false);
  keys.addSink(sink);
  runTask(keys.start());
  // The failed load still leads to one push, so the sinks hold the default keys and are not left
  // without any.
  ASSERT_EQ(sink.received.size(), 1u);
  EXPECT_EQ(sink.received[0], FieldNavigationKeys());
  // The warning carries the repository's own failure message after the fixed text, so both parts
  // have to match.
  EXPECT_EQ(logging.messages("FieldNavKeys", LogLevel::warning),
            std::vector<std::string>{"Could not load hotkeys for placeholder navigation; using defaults: Failed to "
                                     "load hotkey bindings: store closed"});
}

}  // namespace
}  // namespace app::test
