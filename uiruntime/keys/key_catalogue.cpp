#include "uiruntime/keys/key_catalogue.h"

#include <algorithm>
#include <array>
#include <map>
#include <vector>

#include <X11/keysym.h>

namespace uiruntime {
namespace {

struct Row {
  KeyId id;
  const char* label;
  KeyKind kind;
  std::uint32_t keysym;
  int virtual_key;
  int qt_key;
};

// The keys outside the character and F-key ranges. Keysyms with no key of
// their own on X (the keypad parentheses) are 0, as are virtual-key codes a
// key lacks.
constexpr std::array kNamedRows{
    Row{keyids::kBackspace, "Backspace", KeyKind::named, XK_BackSpace, 0x08, Qt::Key_Backspace},
    Row{keyids::kTab, "Tab", KeyKind::named, XK_Tab, 0x09, Qt::Key_Tab},
    Row{keyids::kEnter, "Enter", KeyKind::named, XK_Return, 0x0D, Qt::Key_Return},
    Row{keyids::kEscape, "Escape", KeyKind::named, XK_Escape, 0x1B, Qt::Key_Escape},
    Row{keyids::kDelete, "Delete", KeyKind::named, XK_Delete, 0x2E, Qt::Key_Delete},
    Row{keyids::kCapsLock, "Caps Lock", KeyKind::named, XK_Caps_Lock, 0x14, Qt::Key_CapsLock},
    Row{keyids::kNumLock, "Num Lock", KeyKind::named, XK_Num_Lock, 0x90, Qt::Key_NumLock},
    Row{keyids::kScrollLock, "Scroll Lock", KeyKind::named, XK_Scroll_Lock, 0x91, Qt::Key_ScrollLock},
    Row{keyids::kArrowDown, "Arrow Down", KeyKind::named, XK_Down, 0x28, Qt::Key_Down},
    Row{keyids::kArrowLeft, "Arrow Left", KeyKind::named, XK_Left, 0x25, Qt::Key_Left},
    Row{keyids::kArrowRight, "Arrow Right", KeyKind::named, XK_Right, 0x27, Qt::Key_Right},
    Row{keyids::kArrowUp, "Arrow Up", KeyKind::named, XK_Up, 0x26, Qt::Key_Up},
    Row{keyids::kEnd, "End", KeyKind::named, XK_End, 0x23, Qt::Key_End},
    Row{keyids::kHome, "Home", KeyKind::named, XK_Home, 0x24, Qt::Key_Home},
    Row{keyids::kPageDown, "Page Down", KeyKind::named, XK_Next, 0x22, Qt::Key_PageDown},
    Row{keyids::kPageUp, "Page Up", KeyKind::named, XK_Prior, 0x21, Qt::Key_PageUp},
    Row{keyids::kInsert, "Insert", KeyKind::named, XK_Insert, 0x2D, Qt::Key_Insert},
    Row{keyids::kContextMenu, "Context Menu", KeyKind::named, XK_Menu, 0x5D, Qt::Key_Menu},
    Row{keyids::kPause, "Pause", KeyKind::named, XK_Pause, 0x13, Qt::Key_Pause},
    Row{keyids::kPrintScreen, "Print Screen", KeyKind::named, XK_Print, 0x2C, Qt::Key_Print},
    Row{keyids::kControlLeft, "Control Left", KeyKind::sided_modifier, XK_Control_L, 0xA2, Qt::Key_Control},
    Row{keyids::kControlRight, "Control Right", KeyKind::sided_modifier, XK_Control_R, 0xA3, Qt::Key_Control},
    Row{keyids::kShiftLeft, "Shift Left", KeyKind::sided_modifier, XK_Shift_L, 0xA0, Qt::Key_Shift},
    Row{keyids::kShiftRight, "Shift Right", KeyKind::sided_modifier, XK_Shift_R, 0xA1, Qt::Key_Shift},
    Row{keyids::kAltLeft, "Alt Left", KeyKind::sided_modifier, XK_Alt_L, 0xA4, Qt::Key_Alt},
    Row{keyids::kAltRight, "Alt Right", KeyKind::sided_modifier, XK_Alt_R, 0xA5, Qt::Key_Alt},
    Row{keyids::kMetaLeft, "Meta Left", KeyKind::sided_modifier, XK_Super_L, 0x5B, Qt::Key_Super_L},
    Row{keyids::kMetaRight, "Meta Right", KeyKind::sided_modifier, XK_Super_R, 0x5C, Qt::Key_Super_R},
    Row{keyids::kControl, "Control", KeyKind::modifier, XK_Control_L, 0x11, Qt::Key_Control},
    Row{keyids::kShift, "Shift", KeyKind::modifier, XK_Shift_L, 0x10, Qt::Key_Shift},
    Row{keyids::kAlt, "Alt", KeyKind::modifier, XK_Alt_L, 0x12, Qt::Key_Alt},
    Row{keyids::kMeta, "Meta", KeyKind::modifier, XK_Super_L, 0x5B, Qt::Key_Meta},
    Row{keyids::kNumpadEnter, "Numpad Enter", KeyKind::numpad, XK_KP_Enter, 0x0D, Qt::Key_Enter},
    Row{keyids::kNumpadParenLeft, "Numpad Paren Left", KeyKind::numpad, 0, 0, Qt::Key_ParenLeft},
    Row{keyids::kNumpadParenRight, "Numpad Paren Right", KeyKind::numpad, 0, 0, Qt::Key_ParenRight},
    Row{keyids::kNumpadMultiply, "Numpad Multiply", KeyKind::numpad, XK_KP_Multiply, 0x6A, Qt::Key_Asterisk},
    Row{keyids::kNumpadAdd, "Numpad Add", KeyKind::numpad, XK_KP_Add, 0x6B, Qt::Key_Plus},
    Row{keyids::kNumpadComma, "Numpad Comma", KeyKind::numpad, XK_KP_Separator, 0x6C, Qt::Key_Comma},
    Row{keyids::kNumpadSubtract, "Numpad Subtract", KeyKind::numpad, XK_KP_Subtract, 0x6D, Qt::Key_Minus},
    Row{keyids::kNumpadDecimal, "Numpad Decimal", KeyKind::numpad, XK_KP_Decimal, 0x6E, Qt::Key_Period},
    Row{keyids::kNumpadDivide, "Numpad Divide", KeyKind::numpad, XK_KP_Divide, 0x6F, Qt::Key_Slash},
    Row{keyids::kNumpadEqual, "Numpad Equal", KeyKind::numpad, XK_KP_Equal, 0, Qt::Key_Equal},
};

// Virtual-key codes of the punctuation keys that type their character
// without Shift on a US layout.
constexpr std::array<std::pair<char, int>, 11> kPunctuationKeys{{
    {';', 0xBA}, {'=', 0xBB}, {',', 0xBC}, {'-', 0xBD}, {'.', 0xBE}, {'/', 0xBF},
    {'`', 0xC0}, {'[', 0xDB}, {'\\', 0xDC}, {']', 0xDD}, {'\'', 0xDE},
}};

KnownKey characterKey(char32_t c) {
  KnownKey key;
  key.id = static_cast<KeyId>(c);
  key.kind = KeyKind::character;
  key.label = QString(QChar(static_cast<char16_t>(c))).toUpper();
  // Latin-1 keysyms are the code points.
  key.keysym = static_cast<std::uint32_t>(c);
  // Qt's key codes of the letters are the upper-case ones.
  key.qt_key = (c >= U'a' && c <= U'z') ? static_cast<int>(c - U'a' + U'A') : static_cast<int>(c);
  if (c == U' ') key.virtual_key = 0x20;
  if (c >= U'0' && c <= U'9') key.virtual_key = static_cast<int>(c);
  if (c >= U'a' && c <= U'z') key.virtual_key = static_cast<int>(c - U'a' + U'A');
  for (const auto& [ch, vk] : kPunctuationKeys) {
    if (static_cast<char32_t>(ch) == c) key.virtual_key = vk;
  }
  return key;
}

std::vector<KnownKey> buildCatalogue() {
  std::vector<KnownKey> keys;
  for (char32_t c = 32; c <= 64; ++c) keys.push_back(characterKey(c));
  for (char32_t c = 91; c <= 126; ++c) keys.push_back(characterKey(c));
  for (const Row& row : kNamedRows) {
    keys.push_back(KnownKey{row.id, QString::fromLatin1(row.label), row.kind, row.keysym, row.virtual_key, row.qt_key});
  }
  for (int n = 0; n < 24; ++n) {
    KnownKey key;
    key.id = keyids::kF1 + n;
    key.kind = KeyKind::named;
    key.label = QStringLiteral("F%1").arg(n + 1);
    key.keysym = XK_F1 + static_cast<std::uint32_t>(n);
    key.virtual_key = 0x70 + n;
    key.qt_key = Qt::Key_F1 + n;
    keys.push_back(key);
  }
  for (int digit = 0; digit <= 9; ++digit) {
    KnownKey key;
    key.id = keyids::kNumpad0 + digit;
    key.kind = KeyKind::numpad;
    key.label = QStringLiteral("Numpad %1").arg(digit);
    key.keysym = XK_KP_0 + static_cast<std::uint32_t>(digit);
    key.virtual_key = 0x60 + digit;
    key.qt_key = Qt::Key_0 + digit;
    keys.push_back(key);
  }
  std::sort(keys.begin(), keys.end(), [](const KnownKey& a, const KnownKey& b) { return a.id < b.id; });
  return keys;
}

const std::vector<KnownKey>& catalogue() {
  static const std::vector<KnownKey> keys = buildCatalogue();
  return keys;
}

// The stored names of the keys that have one; the reverse lookup is built
// from the same rows.
std::vector<std::pair<QString, KeyId>> buildStoredNames() {
  std::vector<std::pair<QString, KeyId>> names{
      {QStringLiteral("space"), keyids::kSpace},
      {QStringLiteral("tab"), keyids::kTab},
      {QStringLiteral("enter"), keyids::kEnter},
      {QStringLiteral("escape"), keyids::kEscape},
      {QStringLiteral("backspace"), keyids::kBackspace},
      {QStringLiteral("delete"), keyids::kDelete},
      {QStringLiteral("insert"), keyids::kInsert},
      {QStringLiteral("home"), keyids::kHome},
      {QStringLiteral("end"), keyids::kEnd},
      {QStringLiteral("page_up"), keyids::kPageUp},
      {QStringLiteral("page_down"), keyids::kPageDown},
      {QStringLiteral("arrow_up"), keyids::kArrowUp},
      {QStringLiteral("arrow_down"), keyids::kArrowDown},
      {QStringLiteral("arrow_left"), keyids::kArrowLeft},
      {QStringLiteral("arrow_right"), keyids::kArrowRight},
      {QStringLiteral("numpad_add"), keyids::kNumpadAdd},
      {QStringLiteral("numpad_subtract"), keyids::kNumpadSubtract},
      {QStringLiteral("numpad_multiply"), keyids::kNumpadMultiply},
      {QStringLiteral("numpad_divide"), keyids::kNumpadDivide},
      {QStringLiteral("numpad_decimal"), keyids::kNumpadDecimal},
      {QStringLiteral("numpad_enter"), keyids::kNumpadEnter},
  };
  for (int digit = 0; digit <= 9; ++digit) names.emplace_back(QStringLiteral("numpad_%1").arg(digit), keyids::kNumpad0 + digit);
  for (int n = 1; n <= 12; ++n) names.emplace_back(QStringLiteral("f%1").arg(n), keyids::kF1 + n - 1);
  return names;
}

struct NameTables {
  std::map<QString, KeyId> by_name;
  std::map<KeyId, QString> by_key;
  // Every known key under its label in lower case, the one-character labels
  // included: whatever hotkeyKeyName writes from a label is found here.
  std::map<QString, KeyId> by_label;
};

const NameTables& nameTables() {
  static const NameTables tables = [] {
    NameTables t;
    for (const auto& [name, id] : buildStoredNames()) {
      t.by_name.emplace(name, id);
      t.by_key.emplace(id, name);
    }
    for (const KnownKey& key : catalogue()) {
      if (!key.label.trimmed().isEmpty() || key.label.size() == 1) t.by_label.emplace(key.label.toLower(), key.id);
    }
    return t;
  }();
  return tables;
}

const KnownKey* findKey(bool (*accept)(const KnownKey&), int qt_key) {
  for (const KnownKey& key : catalogue()) {
    if (key.qt_key == qt_key && accept(key)) return &key;
  }
  return nullptr;
}

}  // namespace

std::span<const KnownKey> keyCatalogue() { return catalogue(); }

const KnownKey* knownKey(KeyId id) {
  const auto& keys = catalogue();
  const auto it = std::lower_bound(keys.begin(), keys.end(), id, [](const KnownKey& k, KeyId v) { return k.id < v; });
  return (it != keys.end() && it->id == id) ? &*it : nullptr;
}

QString keyLabel(KeyId id) {
  const KnownKey* key = knownKey(id);
  return key != nullptr ? key->label : QString();
}

QString keyDisplayName(KeyId id) {
  static const std::map<KeyId, QString> kDisplay{
      {keyids::kSpace, QStringLiteral("Space")},
      {keyids::kEscape, QStringLiteral("Esc")},
      {keyids::kEnter, QStringLiteral("Enter")},
      {keyids::kTab, QStringLiteral("Tab")},
      {keyids::kBackspace, QStringLiteral("Backspace")},
      {keyids::kDelete, QStringLiteral("Delete")},
      {keyids::kNumpadAdd, QStringLiteral("Numpad +")},
      {keyids::kNumpadSubtract, QStringLiteral("Numpad -")},
      {keyids::kNumpadMultiply, QStringLiteral("Numpad *")},
      {keyids::kNumpadDivide, QStringLiteral("Numpad /")},
      {keyids::kNumpadDecimal, QStringLiteral("Numpad .")},
      {keyids::kNumpadEnter, QStringLiteral("Numpad Enter")},
  };
  if (const auto it = kDisplay.find(id); it != kDisplay.end()) return it->second;
  const QString label = keyLabel(id);
  return label.trimmed().isEmpty() ? QStringLiteral("Key") : label;
}

std::optional<QString> hotkeyKeyName(KeyId id) {
  const NameTables& t = nameTables();
  if (const auto it = t.by_key.find(id); it != t.by_key.end()) return it->second;
  const QString label = keyLabel(id);
  if (label.trimmed().isEmpty()) return std::nullopt;
  return label.toLower();
}

std::optional<KeyId> parseHotkeyKeyName(const QString& name) {
  const QString lower = name.toLower();
  const NameTables& t = nameTables();
  if (const auto it = t.by_name.find(lower); it != t.by_name.end()) return it->second;
  if (const auto it = t.by_label.find(lower); it != t.by_label.end()) return it->second;
  return std::nullopt;
}

std::optional<KeyId> keyIdForQtKeyEvent(int qt_key, Qt::KeyboardModifiers modifiers, std::uint32_t native_keysym) {
  // Qt names the Windows key Meta or Super depending on the keymap.
  const int group_key = (qt_key == Qt::Key_Super_L || qt_key == Qt::Key_Super_R) ? Qt::Key_Meta : qt_key;
  if (const KnownKey* generic = findKey([](const KnownKey& k) { return k.kind == KeyKind::modifier; }, group_key)) {
    for (const KnownKey& key : catalogue()) {
      if (key.kind != KeyKind::sided_modifier || key.keysym != native_keysym || native_keysym == 0) continue;
      const int key_group = (key.qt_key == Qt::Key_Super_L || key.qt_key == Qt::Key_Super_R) ? Qt::Key_Meta : key.qt_key;
      if (key_group == group_key) return key.id;
    }
    if (qt_key == Qt::Key_Super_L) return keyids::kMetaLeft;
    if (qt_key == Qt::Key_Super_R) return keyids::kMetaRight;
    return generic->id;
  }
  if (modifiers.testFlag(Qt::KeypadModifier) || qt_key == Qt::Key_Enter) {
    if (const KnownKey* key = findKey([](const KnownKey& k) { return k.kind == KeyKind::numpad; }, qt_key)) return key->id;
  }
  const KnownKey* key = findKey(
      [](const KnownKey& k) { return k.kind == KeyKind::character || k.kind == KeyKind::named; }, qt_key);
  if (key == nullptr) return std::nullopt;
  return key->id;
}

}  // namespace uiruntime
