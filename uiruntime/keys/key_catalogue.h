#pragma once
// The UI runtime's logical keys. A key identifier is stored (bindings keep
// it), so the numbers never change: below 2^32 a key that types one
// character (its lower-case code point), 2^32 plus a code the other named
// keys, 2 x 2^32 plus a code the modifier and numeric-keypad keys. Each
// known key carries its label, the X keysym that makes it, the Windows
// virtual-key code of the same key and the Qt key code Qt reports for it.
#include <cstdint>
#include <optional>
#include <span>

#include <QString>
#include <Qt>

namespace uiruntime {

using KeyId = std::int64_t;

enum class KeyKind {
  character,
  named,
  // Control, Alt, Shift, Meta: the group's own identifier.
  modifier,
  // The left or right key of a modifier group.
  sided_modifier,
  numpad,
};

struct KnownKey {
  KeyId id = 0;
  // The runtime's name ("Arrow Down", "Numpad 1"); the upper-case character
  // for a character key, a blank for Space.
  QString label;
  KeyKind kind = KeyKind::named;
  // 0: no keysym makes this key.
  std::uint32_t keysym = 0;
  // 0: the key has no virtual-key code of its own.
  int virtual_key = 0;
  // Qt::Key_unknown: Qt reports no key code for it.
  int qt_key = Qt::Key_unknown;
};

namespace keyids {
inline constexpr KeyId kSpace = 32;
inline constexpr KeyId kBackspace = 0x100000008;
inline constexpr KeyId kTab = 0x100000009;
inline constexpr KeyId kEnter = 0x10000000d;
inline constexpr KeyId kEscape = 0x10000001b;
inline constexpr KeyId kDelete = 0x10000007f;
inline constexpr KeyId kCapsLock = 0x100000104;
inline constexpr KeyId kNumLock = 0x10000010a;
inline constexpr KeyId kScrollLock = 0x10000010c;
inline constexpr KeyId kArrowDown = 0x100000301;
inline constexpr KeyId kArrowLeft = 0x100000302;
inline constexpr KeyId kArrowRight = 0x100000303;
inline constexpr KeyId kArrowUp = 0x100000304;
inline constexpr KeyId kEnd = 0x100000305;
inline constexpr KeyId kHome = 0x100000306;
inline constexpr KeyId kPageDown = 0x100000307;
inline constexpr KeyId kPageUp = 0x100000308;
inline constexpr KeyId kInsert = 0x100000407;
inline constexpr KeyId kContextMenu = 0x100000505;
inline constexpr KeyId kPause = 0x100000509;
inline constexpr KeyId kPrintScreen = 0x100000608;
inline constexpr KeyId kF1 = 0x100000801;
inline constexpr KeyId kF24 = 0x100000818;
inline constexpr KeyId kControlLeft = 0x200000100;
inline constexpr KeyId kControlRight = 0x200000101;
inline constexpr KeyId kShiftLeft = 0x200000102;
inline constexpr KeyId kShiftRight = 0x200000103;
inline constexpr KeyId kAltLeft = 0x200000104;
inline constexpr KeyId kAltRight = 0x200000105;
inline constexpr KeyId kMetaLeft = 0x200000106;
inline constexpr KeyId kMetaRight = 0x200000107;
inline constexpr KeyId kControl = 0x2000001f0;
inline constexpr KeyId kShift = 0x2000001f2;
inline constexpr KeyId kAlt = 0x2000001f4;
inline constexpr KeyId kMeta = 0x2000001f6;
inline constexpr KeyId kNumpadEnter = 0x20000020d;
inline constexpr KeyId kNumpadParenLeft = 0x200000228;
inline constexpr KeyId kNumpadParenRight = 0x200000229;
inline constexpr KeyId kNumpadMultiply = 0x20000022a;
inline constexpr KeyId kNumpadAdd = 0x20000022b;
inline constexpr KeyId kNumpadComma = 0x20000022c;
inline constexpr KeyId kNumpadSubtract = 0x20000022d;
inline constexpr KeyId kNumpadDecimal = 0x20000022e;
inline constexpr KeyId kNumpadDivide = 0x20000022f;
inline constexpr KeyId kNumpad0 = 0x200000230;
inline constexpr KeyId kNumpad9 = 0x200000239;
inline constexpr KeyId kNumpadEqual = 0x20000023d;
}  // namespace keyids

// Every known key, in identifier order.
std::span<const KnownKey> keyCatalogue();

// The key of an identifier, or nullptr for one the runtime does not know.
const KnownKey* knownKey(KeyId id);

// The key's label; empty for an unknown identifier.
QString keyLabel(KeyId id);

// The text a combination shows for its main key: the display table, else
// the label when it is not blank, else "Key".
QString keyDisplayName(KeyId id);

// The name under which the server preference stores the key; none when the
// key has neither a stored name nor a label.
std::optional<QString> hotkeyKeyName(KeyId id);

// The key of a stored name (case-insensitive); every name hotkeyKeyName
// writes parses back to its key.
std::optional<KeyId> parseHotkeyKeyName(const QString& name);

// The key of a Qt key event: modifiers by the native keysym (left or right
// key; the group's own key when the keysym says neither), keypad keys by
// Qt::KeypadModifier. None for a key the catalogue lacks.
std::optional<KeyId> keyIdForQtKeyEvent(int qt_key, Qt::KeyboardModifiers modifiers, std::uint32_t native_keysym);

}  // namespace uiruntime
