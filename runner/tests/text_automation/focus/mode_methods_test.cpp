#include <gtest/gtest.h>

#include "runner/tests/text_automation/fakes/automation_fixture.h"
#include "runner/text_automation/focus/focus_area.h"

namespace runner::text_automation {
namespace {

using testing::AutomationFixture;
using uiruntime::ChannelMap;
using uiruntime::ChannelValue;

ChannelValue Args(std::initializer_list<std::pair<std::string, ChannelValue>> entries) { return ChannelMap(entries); }

TEST(ModeMethods, FlagsSetTheHookModesLogAndRefresh) {
  const struct {
    const char* method;
    bool HookModes::*flag;
    const char* on_line;
    const char* off_line;
  } rows[] = {
      {"setMacroMode", &HookModes::macro_mode, "[UIAutomation] Macro mode set to: active",
       "[UIAutomation] Macro mode set to: inactive"},
      {"setTabInterceptActive", &HookModes::tab_intercept_active, "[KeyboardHook] tabInterceptActive=true",
       "[KeyboardHook] tabInterceptActive=false"},
      {"setTabNavigationReady", &HookModes::tab_navigation_ready, "[KeyboardHook] tabNavigationReady=true",
       "[KeyboardHook] tabNavigationReady=false"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.method);
    AutomationFixture f;
    EXPECT_EQ(f.call(row.method, Args({{"active", true}})).value(), true);
    EXPECT_TRUE(f.seams.hook_modes.modes().*row.flag);
    EXPECT_TRUE(f.captured.contains(row.on_line));
    EXPECT_EQ(f.call(row.method, Args({{"active", false}})).value(), true);
    EXPECT_FALSE(f.seams.hook_modes.modes().*row.flag);
    EXPECT_TRUE(f.captured.contains(row.off_line));
    EXPECT_EQ(f.seams.refresh_hook.calls().size(), 2u);
  }
}

constexpr const char* kBadDictationKey = "'vkCode' must be an integer";

TEST(ModeMethods, ArgumentErrorsChangeNothing) {
  const struct {
    const char* method;
    ChannelValue argument;
    const char* message;
  } rows[] = {
      {"setMacroMode", {}, "Expected map argument"},
      {"setMacroMode", Args({}), "Missing 'active' argument"},
      {"setMacroMode", Args({{"active", 1}}), "'active' must be a bool"},
      {"setTabInterceptActive", Args({}), "Missing 'active' argument"},
      {"setTabNavigationReady", ChannelValue("x"), "Expected map argument"},
      {"setInAppTextTargetActive", Args({{"active", "yes"}}), "'active' must be a bool"},
      {"setInAppTextTargetActive", Args({}), "Missing 'active' argument"},
      {"setDareduzivMode", Args({{"vkCode", 0x41}}), "Missing 'active' argument"},
      {"setDareduzivMode", Args({{"active", true}, {"vkCode", 32.0}}), kBadDictationKey},
      {"setDareduzivMode", Args({{"active", true}, {"vkCode", "32"}}), kBadDictationKey},
      {"setFocusWatchEnabled", Args({}), "Missing 'enabled' argument"},
      {"setFocusWatchEnabled", {}, "Expected map argument"},
      {"setFieldNavigationKeys", {}, "Expected map argument"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.method) + " " + uiruntime::describe(row.argument));
    AutomationFixture f;
    const uiruntime::MethodResult result = f.call(row.method, row.argument);
    EXPECT_EQ(result.errorCode(), "INVALID_ARGS");
    EXPECT_EQ(result.errorMessage(), row.message);
    EXPECT_EQ(f.seams.hook_modes.modes(), HookModes{});
    EXPECT_TRUE(f.seams.refresh_hook.calls().empty());
    EXPECT_TRUE(f.focus_watch.empty());
    EXPECT_FALSE(f.context.target.in_app_text_target_active);
  }
}

// Every integer key code is taken as the dictation key; one that names no
// key is a key the hook never sees pressed.
TEST(ModeMethods, DictationKeyTakesAnyIntegerCode) {
  const struct {
    ChannelValue code;
    std::uint16_t stored;
  } rows[] = {{0, 0}, {256, 0x100}, {0xFF, 0xFF}, {std::int64_t{0x100000020}, 0x20}};
  for (const auto& row : rows) {
    SCOPED_TRACE(uiruntime::describe(row.code));
    AutomationFixture f;
    EXPECT_EQ(f.call("setDareduzivMode", Args({{"active", true}, {"vkCode", row.code}})).value(), true);
    EXPECT_EQ(f.seams.hook_modes.modes().dareduziv_vk, row.stored);
    EXPECT_TRUE(f.seams.hook_modes.modes().dareduziv_key_active);
  }
}

TEST(ModeMethods, DictationKeyAcceptsAWideIntegerAndIgnoresTheKeyWhenTurnedOff) {
  AutomationFixture f;
  EXPECT_EQ(f.call("setDareduzivMode", Args({{"active", true}, {"vkCode", std::int64_t{0x20}}, {"ctrl", true}})).value(),
            true);
  EXPECT_EQ(f.seams.hook_modes.modes().dareduziv_vk, 0x20);
  EXPECT_EQ(f.call("setDareduzivMode", Args({{"active", false}, {"vkCode", 0}})).value(), true);
  EXPECT_FALSE(f.seams.hook_modes.modes().dareduziv_key_active);
}

TEST(ModeMethods, DictationKeyKeepsOrClearsItsVirtualKey) {
  AutomationFixture f;
  EXPECT_EQ(f.call("setDareduzivMode", Args({{"active", true}, {"vkCode", 0x7B}, {"ctrl", true}, {"shift", true}}))
                .value(),
            true);
  EXPECT_TRUE(f.captured.contains("[UIAutomation] Dareduziv mode ACTIVE: VK=0x7B, Ctrl=1, Shift=1, Alt=0"));
  // No vkCode: the key stays, the absent modifiers clear.
  f.call("setDareduzivMode", Args({{"active", true}, {"alt", true}}));
  HookModes modes = f.seams.hook_modes.modes();
  EXPECT_TRUE(modes.dareduziv_key_active);
  EXPECT_EQ(modes.dareduziv_vk, 0x7B);
  EXPECT_FALSE(modes.dareduziv_ctrl);
  EXPECT_FALSE(modes.dareduziv_shift);
  EXPECT_TRUE(modes.dareduziv_alt);

  // Off clears the key but keeps the modifiers; on again without a key
  // leaves it at 0.
  f.call("setDareduzivMode", Args({{"active", false}}));
  EXPECT_TRUE(f.captured.contains("[UIAutomation] Dareduziv mode INACTIVE"));
  modes = f.seams.hook_modes.modes();
  EXPECT_FALSE(modes.dareduziv_key_active);
  EXPECT_EQ(modes.dareduziv_vk, 0);
  EXPECT_TRUE(modes.dareduziv_alt);
  f.call("setDareduzivMode", Args({{"active", true}}));
  EXPECT_EQ(f.seams.hook_modes.modes().dareduziv_vk, 0);
  EXPECT_EQ(f.seams.refresh_hook.calls().size(), 4u);
}

TEST(ModeMethods, FieldNavigationChordsAreReplacedTogetherOrNotAtAll) {
  AutomationFixture f;
  const ChannelValue f6 = ChannelMap{{"vkCode", std::int64_t{0x75}}, {"ctrl", true}};
  EXPECT_EQ(f.call("setFieldNavigationKeys", Args({{"next", f6}, {"previous", ChannelMap{{"vkCode", 0x75}, {"shift", true}}}}))
                .value(),
            true);
  EXPECT_TRUE(f.captured.contains(
      "[KeyboardHook] fieldNavigationKeys next=VK 0x75(c1 s0 a0) previous=VK 0x75(c0 s1 a0)"));
  const HookModes set = f.seams.hook_modes.modes();
  EXPECT_EQ(set.next_field, (KeyChord{0x75, true, false, false}));
  EXPECT_EQ(set.previous_field, (KeyChord{0x75, false, true, false}));
  EXPECT_TRUE(f.seams.refresh_hook.calls().empty());

  for (const ChannelValue& bad : {ChannelValue(ChannelMap{{"vkCode", 0}}), ChannelValue(ChannelMap{{"vkCode", 256}}),
                                  ChannelValue(ChannelMap{{"vkCode", 1.0}}), ChannelValue(ChannelMap{{"ctrl", true}}),
                                  ChannelValue(0x09)}) {
    SCOPED_TRACE(uiruntime::describe(bad));
    const uiruntime::MethodResult result =
        f.call("setFieldNavigationKeys", Args({{"next", ChannelMap{{"vkCode", 0x09}}}, {"previous", bad}}));
    EXPECT_EQ(result.errorMessage(), "Expected 'next' and 'previous' chord maps with vkCode");
    EXPECT_EQ(f.seams.hook_modes.modes(), set);
  }
  // The low 32 bits of a 64-bit key count.
  const ChannelMap wide{{"k", ChannelMap{{"vkCode", std::int64_t{0x100000009}}, {"alt", 1}}}};
  EXPECT_EQ(ReadKeyChordArg(&wide, "k"), (KeyChord{0x09, false, false, false}));
}

TEST(ModeMethods, FocusWatchAndInAppTarget) {
  AutomationFixture f;
  EXPECT_EQ(f.call("setFocusWatchEnabled", Args({{"enabled", true}})).value(), true);
  EXPECT_EQ(f.call("setFocusWatchEnabled", Args({{"enabled", false}})).value(), true);
  EXPECT_EQ(f.focus_watch, (std::vector<bool>{true, false}));

  EXPECT_EQ(f.call("setInAppTextTargetActive", Args({{"active", true}})).value(), true);
  EXPECT_TRUE(f.context.target.in_app_text_target_active);
  EXPECT_TRUE(f.captured.contains("[FocusGuard] inAppTextTargetActive=true"));
  EXPECT_TRUE(f.seams.refresh_hook.calls().empty());
}

TEST(ModeMethods, PlaceholderMarkersInTheFocusedText) {
  const struct {
    const char* text;
    bool markers;
  } rows[] = {
      {"Dose {{amount}} mg", true}, {"a ] then [", true}, {"{{ only } single", false},
      {"}} before {{", true},       {"", false},           {"plain", false},
  };
  for (const auto& row : rows) EXPECT_EQ(HasPlaceholderMarkers(row.text), row.markers) << row.text;

  AutomationFixture f;
  EXPECT_FALSE(FocusedTextHasPlaceholders(f.context, 8192));
  f.addFocusedField("note [x] here");
  EXPECT_TRUE(FocusedTextHasPlaceholders(f.context, 8192));
  // The closing bracket lies past the limit.
  EXPECT_FALSE(FocusedTextHasPlaceholders(f.context, 6));

  AutomationFixture password;
  testing::FakeElementSpec spec;
  spec.role = Role::PasswordText;
  password.addFocusedField("[secret]", spec);
  EXPECT_FALSE(FocusedTextHasPlaceholders(password.context, 8192));
}

}  // namespace
}  // namespace runner::text_automation
