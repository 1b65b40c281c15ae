// The bindings the app keeps: the defaults, the combination texts and
// identities, the stored names of keys and modifiers, and what the
// settings' conflict rule lets share a combination.
#include <gtest/gtest.h>

#include "app/hotkeys/hotkey_bindings.h"
#include "app/tests/hotkeys/fakes/hotkey_fakes.h"
#include "base/json.h"

namespace app {
namespace {

using test::bound;

using namespace uiruntime::keyids;

TEST(HotkeyBindings, DefaultsHaveCancelOffAndStartAndStopOnOneCombination) {
  const std::vector<HotkeyBinding> defaults = defaultHotkeyBindings();
  struct Row {
    HotkeyAction action;
    const char* combo;
    bool enabled;
  };
  const std::vector<Row> expected{
      {HotkeyAction::pressAndHold, "Ctrl + Space", true},       {HotkeyAction::startDareduziv, "Ctrl + Shift + D", true},
      {HotkeyAction::stopDareduziv, "Ctrl + Shift + D", true},  {HotkeyAction::contextualEdit, "Ctrl + Shift + E", true},
      {HotkeyAction::undoEdit, "Ctrl + Shift + Z", true},       {HotkeyAction::cancelDareduziv, "Ctrl + Shift + C", false},
      {HotkeyAction::flowMode, "Ctrl + Shift + F", true},       {HotkeyAction::nextField, "Tab", true},
      {HotkeyAction::previousField, "Shift + Tab", true},
  };
  ASSERT_EQ(defaults.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(defaults[i]->action, expected[i].action) << i;
    EXPECT_EQ(formatHotkeyCombo(defaults[i]).toStdString(), expected[i].combo) << i;
    EXPECT_EQ(defaults[i]->isEnabled, expected[i].enabled) << i;
  }
  EXPECT_EQ(keyComboId(defaults[1]), keyComboId(defaults[2]));
  // A fresh list every time: a copy changed is not the defaults changed.
  EXPECT_TRUE(defaultHotkeyBindings()[5]->isEnabled == false);
  EXPECT_EQ(hotkeyActionDisplayName(HotkeyAction::flowMode), "Autofill");
  EXPECT_EQ(hotkeyActionWireName(HotkeyAction::pressAndHold), "press_and_hold");
  EXPECT_EQ(hotkeyActionValueName(HotkeyAction::pressAndHold), "pressAndHold");
}

TEST(HotkeyBindings, CombinationTextsAndIdentities) {
  struct Case {
    std::vector<KeyId> modifiers;
    KeyId key;
    const char* text;
    const char* id;
  };
  const std::vector<Case> cases{
      // The fixed part order, not the order of the keys.
      {{kShiftLeft, kControl}, 'd', "Ctrl + Shift + D", "ctrl+shift+100"},
      {{kMetaRight, kAltLeft, kShift, kControlRight}, 'x', "Ctrl + Alt + Shift + Win + X", "alt+ctrl+meta+shift+120"},
      {{}, kTab, "Tab", "+4294967305"},
      {{kShift}, kTab, "Shift + Tab", "shift+4294967305"},
      {{kControl}, kNumpadAdd, "Ctrl + Numpad +", "ctrl+8589935147"},
      {{kControl}, kSpace, "Ctrl + Space", "ctrl+32"},
      // A key the catalogue does not know has no label.
      {{kControl}, 0x1000fffff, "Ctrl + Key", "ctrl+4296015871"},
  };
  for (const Case& c : cases) {
    const HotkeyBinding b = bound(HotkeyAction::startDareduziv, c.modifiers, c.key);
    EXPECT_EQ(formatHotkeyCombo(b).toStdString(), c.text);
    EXPECT_EQ(keyComboId(b).toStdString(), c.id);
  }
  EXPECT_EQ(uiruntime::keyLabel(kNumpadAdd), "Numpad Add");
}

TEST(HotkeyBindings, LeftRightAndGenericModifiersAreOneCombination) {
  const HotkeyBinding left = bound(HotkeyAction::startDareduziv, {kControlLeft}, 'k');
  const HotkeyBinding right = bound(HotkeyAction::flowMode, {kControlRight}, 'k');
  const HotkeyBinding generic = bound(HotkeyAction::undoEdit, {kControl}, 'k');
  EXPECT_TRUE(sameCombination(left, right));
  EXPECT_TRUE(sameCombination(left, generic));
  EXPECT_EQ(keyComboId(left), keyComboId(right));
  EXPECT_FALSE(sameCombination(left, bound(HotkeyAction::undoEdit, {kControl, kShift}, 'k')));
  EXPECT_FALSE(differsFromDefault(bound(HotkeyAction::pressAndHold, {kControlLeft}, kSpace)));
  EXPECT_TRUE(differsFromDefault(bound(HotkeyAction::pressAndHold, {kControlLeft}, kSpace, false)));
  EXPECT_TRUE(differsFromDefault(bound(HotkeyAction::pressAndHold, {kAlt}, kSpace)));
}

TEST(HotkeyBindings, StoredNamesOfKeysAndModifiers) {
  struct Parse {
    const char* name;
    std::optional<KeyId> key;
  };
  const std::vector<Parse> parses{
      {"PAGE_UP", kPageUp}, {"A", 'a'}, {"f12", kF1 + 11}, {"f13", kF1 + 12}, {"caps lock", kCapsLock},
      {" ", kSpace},        {"[", '['}, {"numpad_9", kNumpad9}, {"hyper", std::nullopt}, {"", std::nullopt},
  };
  for (const Parse& p : parses) EXPECT_EQ(uiruntime::parseHotkeyKeyName(QString::fromUtf8(p.name)), p.key) << p.name;

  const base::Json modifiers = base::Json::array({"Ctrl", "ALT", "hyper", 5, "ctrl", nullptr});
  EXPECT_EQ(parseModifierNames(modifiers), (std::vector<KeyId>{kControl, kAlt}));
  EXPECT_TRUE(parseModifierNames(base::Json("ctrl")).empty());
  EXPECT_EQ(storedModifierNames(bound(HotkeyAction::undoEdit, {kMetaLeft, kShiftRight, kControl}, 'z')),
            (std::vector<QString>{"ctrl", "shift", "meta"}));
}

TEST(HotkeyBindings, FacilityModifiersOfEachGroup) {
  using M = uiruntime::HotkeyModifier;
  const std::vector<std::pair<KeyId, std::optional<M>>> cases{
      {kControl, M::control}, {kControlRight, M::control}, {kAltLeft, M::alt}, {kShiftRight, M::shift},
      {kMeta, M::meta},       {kMetaLeft, M::meta},        {kTab, std::nullopt}, {'d', std::nullopt},
  };
  for (const auto& [key, modifier] : cases) EXPECT_EQ(toFacilityModifier(key), modifier) << key;
}

TEST(HotkeyBindings, ConflictRuleLetsOnlyStartAndStopShare) {
  std::vector<HotkeyBinding> bindings = defaultHotkeyBindings();
  const HotkeyBinding stopOnStart = bound(HotkeyAction::stopDareduziv, {kControl, kShift}, 'd');
  EXPECT_EQ(combinationConflict(stopOnStart, bindings), std::nullopt);
  const HotkeyBinding undoOnEdit = bound(HotkeyAction::undoEdit, {kControlLeft, kShift}, 'e');
  EXPECT_EQ(combinationConflict(undoOnEdit, bindings), "Ctrl + Shift + E is already used by Contextual Edit.");
  // A switched-off binding holds nothing.
  const HotkeyBinding undoOnCancel = bound(HotkeyAction::undoEdit, {kControl, kShift}, 'c');
  EXPECT_EQ(combinationConflict(undoOnCancel, bindings), std::nullopt);
}

}  // namespace
}  // namespace app
