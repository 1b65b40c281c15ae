#pragma once
// Key combinations: modifier keys plus one main key. The left, right and
// generic keys of a modifier group are one modifier wherever combinations
// are compared, shown or registered.
#include <optional>
#include <set>
#include <span>

#include <QString>

#include "uiruntime/keys/key_catalogue.h"

namespace uiruntime {

// The stored names of the modifier groups, in the order combinations show
// them.
enum class ModifierGroup { ctrl, alt, shift, meta };

// The group of a modifier key (generic, left or right); none for others.
std::optional<ModifierGroup> modifierGroupOf(KeyId id);
// "ctrl", "alt", "shift", "meta".
QString modifierGroupName(ModifierGroup group);
// The group's own (generic) key identifier.
KeyId modifierGroupKey(ModifierGroup group);

// The groups present among the keys; keys outside every group are ignored.
std::set<ModifierGroup> modifierNames(std::span<const KeyId> modifiers);

// "Ctrl + Shift + D": the groups in fixed order whatever order the keys
// come in, then the main key's display name.
QString formatHotkeyCombo(std::span<const KeyId> modifiers, KeyId key);

// "ctrl+shift+100": the group names sorted, then the main key's identifier;
// "+4294967305" without modifiers. One identity, one system-wide hotkey.
QString keyComboId(std::span<const KeyId> modifiers, KeyId key);

}  // namespace uiruntime
