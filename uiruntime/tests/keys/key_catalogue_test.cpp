/*
 * Checks the key catalogue and the hotkey names and combinations built on it. Rows of identifiers,
 * names or Qt events go through the lookups, and the results are compared with fixed values, so a
 * changed number, label or name shows up as a failure. The later tests write names and parse them
 * back, then join modifiers and a key into shown text and into an identity. The tests change no
 * shared state, so they can run in any order.
 */
#include "uiruntime/keys/key_catalogue.h"

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include <QString>
#include <gtest/gtest.h>

#include "uiruntime/keys/hotkey_combo.h"

namespace {

using uiruntime::KeyId;
namespace keyids = uiruntime::keyids;

// The identifiers are stored in bindings: each named key keeps its number
// and label for good.
struct GoldenKey {
  // These values lie above 2^32 (Backspace is 2^32 + 8), so KeyId has to be wider than 32 bits.
  KeyId id;
  const char* label;
};

// Written as literal numbers, so an edit to a keyids constant cannot move the expected value along
// with the code.
constexpr GoldenKey kGoldenKeys[] = {
    {4294967304, "Backspace"},     {4294967305, "Tab"},           {4294967309, "Enter"},
    {4294967323, "Escape"},        {4294967423, "Delete"},        {4294968327, "Insert"},
    {4294968070, "Home"},          {4294968069, "End"},           {4294968072, "Page Up"},
    {4294968071, "Page Down"},     {4294968068, "Arrow Up"},      {4294968065, "Arrow Down"},
    {4294968066, "Arrow Left"},    {4294968067, "Arrow Right"},   {4294967556, "Caps Lock"},
    {4294967562, "Num Lock"},      {4294967564, "Scroll Lock"},   {4294968585, "Pause"},
    {4294968840, "Print Screen"},  {4294968581, "Context Menu"},  {4294969345, "F1"},
    {4294969356, "F12"},           {4294969357, "F13"},           {4294969368, "F24"},
    {8589935088, "Control"},       {8589934848, "Control Left"},  {8589934849, "Control Right"},
    {8589935092, "Alt"},           {8589934852, "Alt Left"},      {8589934853, "Alt Right"},
    {8589935090, "Shift"},         {8589934850, "Shift Left"},    {8589934851, "Shift Right"},
    {8589935094, "Meta"},          {8589934854, "Meta Left"},     {8589934855, "Meta Right"},
    {8589935152, "Numpad 0"},      {8589935153, "Numpad 1"},      {8589935161, "Numpad 9"},
    {8589935147, "Numpad Add"},    {8589935149, "Numpad Subtract"}, {8589935146, "Numpad Multiply"},
    {8589935151, "Numpad Divide"}, {8589935150, "Numpad Decimal"}, {8589935117, "Numpad Enter"},
    {8589935148, "Numpad Comma"},  {8589935165, "Numpad Equal"},  {8589935144, "Numpad Paren Left"},
    {8589935145, "Numpad Paren Right"},
};

TEST(KeyCatalogue, NamedKeysKeepTheirIdentifiersAndLabels) {
  for (const GoldenKey& golden : kGoldenKeys) {
    SCOPED_TRACE(golden.label);
    // Fatal on a missing key: an unknown identifier has no label worth comparing.
    ASSERT_NE(uiruntime::knownKey(golden.id), nullptr);
    EXPECT_EQ(uiruntime::keyLabel(golden.id), QString::fromLatin1(golden.label));
  }
  // The table above holds only some keys of each run; these loops cover the rest. F1 to F24 are
  // consecutive, so 4294969344 + 24 gives 4294969368, F24, and the numpad digits follow on from
  // 8589935152 in the same way.
  for (int n = 1; n <= 24; ++n) {
    EXPECT_EQ(uiruntime::keyLabel(4294969344 + n), QStringLiteral("F%1").arg(n));
  }
  for (int digit = 0; digit <= 9; ++digit) {
    EXPECT_EQ(uiruntime::keyLabel(8589935152 + digit), QStringLiteral("Numpad %1").arg(digit));
  }
}

// Walks printable ASCII, 32 to 126. A letter is identified by its lower-case code point and shown
// in upper case: 100 is labelled D, while 68 has no entry.
TEST(KeyCatalogue, CharacterKeysAreTheirCodePointsWithUpperCaseLabels) {
  for (KeyId id = 32; id <= 126; ++id) {
    SCOPED_TRACE(id);
    if (id >= 65 && id <= 90) {
      EXPECT_EQ(uiruntime::knownKey(id), nullptr) << "upper-case letters have no identifier of their own";
      continue;
    }
    ASSERT_NE(uiruntime::knownKey(id), nullptr);
    EXPECT_EQ(uiruntime::keyLabel(id), QString(QChar(static_cast<char16_t>(id))).toUpper());
  }
  EXPECT_EQ(uiruntime::keyLabel(100), QStringLiteral("D"));
  EXPECT_EQ(uiruntime::keyLabel(91), QStringLiteral("["));
  EXPECT_EQ(uiruntime::keyLabel(32), QStringLiteral(" "));
  // The numbers just outside both runs must stay unknown: 31 and 127 around the characters, and
  // 4294969344 + 25 after F24.
  EXPECT_EQ(uiruntime::knownKey(31), nullptr);
  EXPECT_EQ(uiruntime::knownKey(127), nullptr);
  EXPECT_EQ(uiruntime::knownKey(4294969369), nullptr) << "F25";
  EXPECT_EQ(uiruntime::keyLabel(4294969369), QString());
}

// What the X grab and the native field-navigation keys need of each key.
struct NativeRow {
  KeyId id;
  // Either code is 0 where the key has none: 33 has a keysym but no virtual key, and Numpad Paren
  // Left has neither.
  std::uint32_t keysym;
  int virtual_key;
};

// For the letter 97 the keysym is the lower-case 0x61 but the virtual key is the upper-case 0x41.
// Enter and Numpad Enter share virtual key 0x0D, so only the keysym tells them apart.
TEST(KeyCatalogue, KeysCarryTheirKeysymAndVirtualKeyCode) {
  constexpr NativeRow kRows[] = {
      {32, 0x20, 0x20},                          {97, 0x61, 0x41},
      {122, 0x7a, 0x5A},                         {48, 0x30, 0x30},
      {91, 0x5b, 0xDB},                          {59, 0x3b, 0xBA},
      {33, 0x21, 0},                             {keyids::kTab, 0xff09, 0x09},
      {keyids::kEnter, 0xff0d, 0x0D},            {keyids::kPageUp, 0xff55, 0x21},
      {keyids::kDelete, 0xffff, 0x2E},           {keyids::kF1, 0xffbe, 0x70},
      {keyids::kF24, 0xffd5, 0x87},              {keyids::kControlRight, 0xffe4, 0xA3},
      {keyids::kMetaLeft, 0xffeb, 0x5B},         {keyids::kNumpad0 + 7, 0xffb7, 0x67},
      {keyids::kNumpadAdd, 0xffab, 0x6B},        {keyids::kNumpadEnter, 0xff8d, 0x0D},
      {keyids::kNumpadParenLeft, 0, 0},          {keyids::kCapsLock, 0xffe5, 0x14},
      {keyids::kPrintScreen, 0xff61, 0x2C},      {keyids::kContextMenu, 0xff67, 0x5D},
  };
  for (const NativeRow& row : kRows) {
    SCOPED_TRACE(row.id);
    const uiruntime::KnownKey* key = uiruntime::knownKey(row.id);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->keysym, row.keysym);
    EXPECT_EQ(key->virtual_key, row.virtual_key);
  }
}

// Escape shows the table's Esc instead of its label, and 32 shows Space instead of a blank. Caps
// Lock falls through to its label, and an unknown identifier, 0 included, ends at Key.
TEST(KeyCatalogue, DisplayNamesUseTheTableThenTheLabelThenKey) {
  const struct {
    KeyId id;
    const char* shown;
  } kRows[] = {
      {32, "Space"},
      {keyids::kEscape, "Esc"},
      {keyids::kNumpadAdd, "Numpad +"},
      {keyids::kNumpadEnter, "Numpad Enter"},
      {keyids::kNumpad0 + 1, "Numpad 1"},
      {100, "D"},
      {keyids::kCapsLock, "Caps Lock"},
      {4294969369, "Key"},
      {0, "Key"},
  };
  for (const auto& row : kRows) EXPECT_EQ(uiruntime::keyDisplayName(row.id), QString::fromLatin1(row.shown)) << row.id;
}

// Letter case is ignored but the spelling is not: PAGE_UP parses, pageup does not. Stored names
// and labels are both accepted, so "space" and a single blank both give 32.
TEST(HotkeyKeyNames, StoredNamesParseCaseInsensitively) {
  const struct {
    const char* name;
    std::optional<KeyId> key;
  } kRows[] = {
      {"space", 32},
      {" ", 32},
      {"PAGE_UP", keyids::kPageUp},
      {"A", 97},
      {"d", 100},
      {"[", 91},
      {"numpad_9", keyids::kNumpad9},
      {"Numpad_Enter", keyids::kNumpadEnter},
      {"f12", 4294969356},
      // Names written from a label come back too (they used not to).
      {"f13", 4294969357},
      {"caps lock", keyids::kCapsLock},
      {"Control Left", keyids::kControlLeft},
      {"f25", std::nullopt},
      {"pageup", std::nullopt},
      {"", std::nullopt},
      {"dd", std::nullopt},
  };
  for (const auto& row : kRows) {
    EXPECT_EQ(uiruntime::parseHotkeyKeyName(QString::fromLatin1(row.name)), row.key) << row.name;
  }
}

// A stored name wins over the label, so 32 is written as "space". Without one the label is
// lowered, so F13 becomes "f13".
TEST(HotkeyKeyNames, WritesStoredNamesThenLowerCaseLabels) {
  EXPECT_EQ(uiruntime::hotkeyKeyName(keyids::kPageUp), QStringLiteral("page_up"));
  EXPECT_EQ(uiruntime::hotkeyKeyName(32), QStringLiteral("space"));
  EXPECT_EQ(uiruntime::hotkeyKeyName(100), QStringLiteral("d"));
  EXPECT_EQ(uiruntime::hotkeyKeyName(47), QStringLiteral("/"));
  EXPECT_EQ(uiruntime::hotkeyKeyName(keyids::kCapsLock), QStringLiteral("caps lock"));
  EXPECT_EQ(uiruntime::hotkeyKeyName(4294969357), QStringLiteral("f13"));
  // Unlike keyDisplayName, which shows Key for this identifier, the stored form has no fallback.
  EXPECT_EQ(uiruntime::hotkeyKeyName(4294969369), std::nullopt);
}

// Runs over the catalogue itself, so a newly added key is covered without an edit here.
TEST(HotkeyKeyNames, EveryKeyOfTheCatalogueRoundTrips) {
  std::set<QString> names;
  for (const uiruntime::KnownKey& key : uiruntime::keyCatalogue()) {
    const std::optional<QString> name = uiruntime::hotkeyKeyName(key.id);
    ASSERT_TRUE(name.has_value()) << key.id;
    EXPECT_EQ(uiruntime::parseHotkeyKeyName(*name), key.id) << name->toStdString();
    // insert reports false for a name already in the set, which points straight at the clash.
    EXPECT_TRUE(names.insert(*name).second) << "two keys share " << name->toStdString();
  }
}

// The Qt key alone does not settle the identifier: Qt::Key_1 is both 49 on the digit row and
// Numpad 1 on the keypad, and Qt::Key_Control does not tell left from right.
struct QtEventRow {
  const char* what;
  int qt_key;
  Qt::KeyboardModifiers modifiers;
  // 0 when the event carries no keysym; Control then maps to the sideless kControl.
  std::uint32_t keysym;
  std::optional<KeyId> id;
};

// Shift does not change the key: keysym 0x44 with Qt::Key_D still gives 100. Keypad digits, plus
// and Enter map to numpad keys, yet End from the keypad maps to the ordinary kEnd.
TEST(KeyCatalogue, QtKeyEventsMapToTheirKeys) {
  const QtEventRow kRows[] = {
      {"letter", Qt::Key_D, Qt::ControlModifier, 0x64, 100},
      {"shifted letter", Qt::Key_D, Qt::ShiftModifier, 0x44, 100},
      {"digit row", Qt::Key_1, Qt::NoModifier, 0x31, 49},
      {"keypad digit", Qt::Key_1, Qt::KeypadModifier, 0xffb1, keyids::kNumpad0 + 1},
      {"keypad add", Qt::Key_Plus, Qt::KeypadModifier, 0xffab, keyids::kNumpadAdd},
      {"plus on the main block", Qt::Key_Plus, Qt::ShiftModifier, 0x2b, 43},
      {"keypad enter", Qt::Key_Enter, Qt::KeypadModifier, 0xff8d, keyids::kNumpadEnter},
      {"return", Qt::Key_Return, Qt::NoModifier, 0xff0d, keyids::kEnter},
      {"keypad End with Num Lock off", Qt::Key_End, Qt::KeypadModifier, 0xff9c, keyids::kEnd},
      {"left control", Qt::Key_Control, Qt::ControlModifier, 0xffe3, keyids::kControlLeft},
      {"right control", Qt::Key_Control, Qt::ControlModifier, 0xffe4, keyids::kControlRight},
      {"control without keysym", Qt::Key_Control, Qt::ControlModifier, 0, keyids::kControl},
      {"right shift", Qt::Key_Shift, Qt::ShiftModifier, 0xffe2, keyids::kShiftRight},
      {"right alt", Qt::Key_Alt, Qt::AltModifier, 0xffea, keyids::kAltRight},
      {"left super", Qt::Key_Super_L, Qt::MetaModifier, 0xffeb, keyids::kMetaLeft},
      {"meta keysym right", Qt::Key_Meta, Qt::MetaModifier, 0xffec, keyids::kMetaRight},
      {"F13", Qt::Key_F13, Qt::NoModifier, 0xffca, 4294969357},
      {"tab", Qt::Key_Tab, Qt::NoModifier, 0xff09, keyids::kTab},
      {"caps lock", Qt::Key_CapsLock, Qt::NoModifier, 0xffe5, keyids::kCapsLock},
      {"unknown", Qt::Key_VolumeUp, Qt::NoModifier, 0x1008ff13, std::nullopt},
  };
  for (const QtEventRow& row : kRows) {
    EXPECT_EQ(uiruntime::keyIdForQtKeyEvent(row.qt_key, row.modifiers, row.keysym), row.id) << row.what;
  }
}

// The order of the list does not count: Shift before Control still reads Ctrl + Shift + D. Left,
// right and sideless identifiers show the same group name.
TEST(HotkeyCombo, TextShowsGroupsInFixedOrder) {
  const std::vector<KeyId> shift_then_ctrl{keyids::kShiftLeft, keyids::kControl};
  EXPECT_EQ(uiruntime::formatHotkeyCombo(shift_then_ctrl, 100), QStringLiteral("Ctrl + Shift + D"));
  const std::vector<KeyId> all{keyids::kMetaRight, keyids::kShift, keyids::kAltLeft, keyids::kControlRight};
  EXPECT_EQ(uiruntime::formatHotkeyCombo(all, keyids::kNumpadAdd), QStringLiteral("Ctrl + Alt + Shift + Win + Numpad +"));
  EXPECT_EQ(uiruntime::formatHotkeyCombo({}, keyids::kTab), QStringLiteral("Tab"));
  // A listed key that is no modifier is left out, and the unknown main key shows as Key.
  const std::vector<KeyId> not_a_modifier{100};
  EXPECT_EQ(uiruntime::formatHotkeyCombo(not_a_modifier, 4294969369), QStringLiteral("Key"));
}

// The identity is the group names in alphabetical order, then the key's decimal number, joined by
// plus signs. Meta is "meta" here but Win in the shown text, and the two orders differ.
TEST(HotkeyCombo, IdentitySortsGroupNamesAndSharesSides) {
  const std::vector<KeyId> shift{keyids::kShift};
  // The plus sign before the number stays even when there is no modifier.
  EXPECT_EQ(uiruntime::keyComboId({}, keyids::kTab), QStringLiteral("+4294967305"));
  EXPECT_EQ(uiruntime::keyComboId(shift, keyids::kTab), QStringLiteral("shift+4294967305"));
  const std::vector<KeyId> ctrl_shift{keyids::kControl, keyids::kShift};
  EXPECT_EQ(uiruntime::keyComboId(ctrl_shift, 100), QStringLiteral("ctrl+shift+100"));
  const std::vector<KeyId> left{keyids::kControlLeft, keyids::kShiftRight};
  // Control is listed twice, by its right side and without a side, but counts once: both lists
  // give ctrl+shift+100.
  const std::vector<KeyId> right{keyids::kShiftLeft, keyids::kControlRight, keyids::kControl};
  EXPECT_EQ(uiruntime::keyComboId(left, 100), uiruntime::keyComboId(right, 100));
  const std::vector<KeyId> all{keyids::kShift, keyids::kMeta, keyids::kControl, keyids::kAlt};
  EXPECT_EQ(uiruntime::keyComboId(all, 32), QStringLiteral("alt+ctrl+meta+shift+32"));
}

}  // namespace
