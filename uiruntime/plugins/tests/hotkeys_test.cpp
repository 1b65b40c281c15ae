// The fake global hotkeys the hotkey service's tests register with.
#include <gtest/gtest.h>

#include "uiruntime/plugins/hotkeys/fake_global_hotkeys.h"
#include "uiruntime/plugins/plugin_error.h"

namespace uiruntime {
namespace {

constexpr std::int64_t kKeyD = 100;
constexpr std::int64_t kSpace = 32;

Hotkey hotkey(const QString& id, std::int64_t key, std::vector<HotkeyModifier> modifiers) {
  return Hotkey{id, key, std::move(modifiers), HotkeyScope::system};
}

TEST(FakeGlobalHotkeys, APressRunsTheHotkeysWithThatKeyAndModifierSet) {
  FakeGlobalHotkeys hotkeys;
  std::vector<std::string> calls;
  hotkeys.register_hotkey(hotkey("a", kKeyD, {HotkeyModifier::control, HotkeyModifier::shift}),
                          [&] { calls.push_back("a down"); }, [&] { calls.push_back("a up"); });
  hotkeys.register_hotkey(hotkey("b", kKeyD, {HotkeyModifier::control}), [&] { calls.push_back("b down"); }, {});
  // Modifier order does not matter; the set does.
  EXPECT_EQ(hotkeys.press(kKeyD, {HotkeyModifier::shift, HotkeyModifier::control}), 1);
  EXPECT_EQ(hotkeys.release(kKeyD, {HotkeyModifier::shift, HotkeyModifier::control}), 1);
  // No key-up handler: the release runs nothing.
  EXPECT_EQ(hotkeys.press(kKeyD, {HotkeyModifier::control}), 1);
  EXPECT_EQ(hotkeys.release(kKeyD, {HotkeyModifier::control}), 1);
  EXPECT_EQ(hotkeys.press(kKeyD, {}), 0);
  EXPECT_EQ(calls, (std::vector<std::string>{"a down", "a up", "b down"}));
}

TEST(FakeGlobalHotkeys, RegisteringAnIdentifierAgainReplacesIt) {
  FakeGlobalHotkeys hotkeys;
  int old_runs = 0;
  int new_runs = 0;
  hotkeys.register_hotkey(hotkey("x", kSpace, {HotkeyModifier::control}), [&] { ++old_runs; }, {});
  hotkeys.register_hotkey(hotkey("x", kKeyD, {HotkeyModifier::control}), [&] { ++new_runs; }, {});
  EXPECT_EQ(hotkeys.press(kSpace, {HotkeyModifier::control}), 0);
  EXPECT_EQ(hotkeys.press(kKeyD, {HotkeyModifier::control}), 1);
  EXPECT_EQ(old_runs, 0);
  EXPECT_EQ(new_runs, 1);
  EXPECT_EQ(hotkeys.registered().size(), 1u);
}

TEST(FakeGlobalHotkeys, RefusedKeysThrowAndUnregisterAllClears) {
  FakeGlobalHotkeys hotkeys;
  hotkeys.refuse_key(kSpace);
  EXPECT_THROW(hotkeys.register_hotkey(hotkey("held", kSpace, {HotkeyModifier::control}), [] {}, {}), PluginError);
  hotkeys.register_hotkey(hotkey("d", kKeyD, {}), [] {}, {});
  hotkeys.unregister("unknown");
  EXPECT_TRUE(hotkeys.find("d").has_value());
  hotkeys.unregister_all();
  EXPECT_TRUE(hotkeys.registered().empty());
  hotkeys.script().fail("unregister_all", "facility gone", 1);
  EXPECT_THROW(hotkeys.unregister_all(), PluginError);
}

TEST(FakeGlobalHotkeys, AHandlerThatUnregistersEverythingDoesNotCutThePressShort) {
  FakeGlobalHotkeys hotkeys;
  std::vector<std::string> calls;
  hotkeys.register_hotkey(hotkey("start", kKeyD, {HotkeyModifier::control}), [&] {
    calls.push_back("start");
    hotkeys.unregister_all();
  }, {});
  hotkeys.register_hotkey(hotkey("stop", kKeyD, {HotkeyModifier::control}), [&] { calls.push_back("stop"); }, {});
  EXPECT_EQ(hotkeys.press(kKeyD, {HotkeyModifier::control}), 2);
  EXPECT_EQ(calls, (std::vector<std::string>{"start", "stop"}));
  EXPECT_EQ(hotkeys.press(kKeyD, {HotkeyModifier::control}), 0);
}

}  // namespace
}  // namespace uiruntime
