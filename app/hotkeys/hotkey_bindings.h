#pragma once
// The hotkey bindings as the app keeps them: the nine defaults, the texts
// of each action, copies with one part changed, and the combination helpers
// of the key catalogue applied to a binding. Left, right and generic keys
// of a modifier group are one modifier wherever two bindings are compared.
#include <optional>
#include <set>
#include <span>
#include <string_view>
#include <vector>

#include <QString>

#include "app/store/records/hotkey_records.h"
#include "base/json_fwd.h"
#include "uiruntime/keys/hotkey_combo.h"
#include "uiruntime/keys/key_catalogue.h"
#include "uiruntime/plugins/hotkeys/global_hotkeys.h"

namespace app {

using uiruntime::KeyId;

// A fresh list on every call, in the fixed order: press and hold, start,
// stop, contextual edit, undo edit, cancel (off), autofill, next field,
// previous field.
std::vector<HotkeyBinding> defaultHotkeyBindings();
// The first default (press and hold, Ctrl + Space): the binding a caller
// falls back on when it finds none.
HotkeyBinding fallbackHotkeyBinding();
// The default of the action.
HotkeyBinding defaultBindingFor(HotkeyAction action);

// "start_dareduziv": the action's member in the server preference.
std::string_view hotkeyActionWireName(HotkeyAction action);
// "Start Dareduziv", "Press & Hold", "Autofill", ...
QString hotkeyActionDisplayName(HotkeyAction action);
// "startDareduziv": the name the local store keeps.
std::string_view hotkeyActionValueName(HotkeyAction action);
// The field-navigation actions, never registered as global hotkeys.
bool isFieldNavigationAction(HotkeyAction action);

HotkeyBinding withModifiers(const HotkeyBinding& binding, std::vector<KeyId> modifiers);
HotkeyBinding withKey(const HotkeyBinding& binding, KeyId key);
HotkeyBinding withEnabled(const HotkeyBinding& binding, bool enabled);

std::vector<KeyId> modifierKeys(const HotkeyBinding& binding);
std::set<uiruntime::ModifierGroup> modifierNames(const HotkeyBinding& binding);
// The same main key and the same modifier groups.
bool sameCombination(const HotkeyBinding& a, const HotkeyBinding& b);
// "Ctrl + Shift + D".
QString formatHotkeyCombo(const HotkeyBinding& binding);
// "ctrl+shift+100".
QString keyComboId(const HotkeyBinding& binding);
// The enabled flag, the key or the modifier groups differ from the
// action's default.
bool differsFromDefault(const HotkeyBinding& binding);

// The settings' conflict rule: another action's enabled binding with the
// same combination takes it, except that start and stop may share one. The
// message names the other action ("Ctrl + Shift + E is already used by
// Contextual Edit."); none when the combination is free.
std::optional<QString> combinationConflict(const HotkeyBinding& candidate, std::span<const HotkeyBinding> bindings);

// The generic keys of the modifier names among the values ("ctrl", "alt",
// "shift", "meta", any case), in order, without repeats; other values are
// ignored. A value that is not an array gives none.
std::vector<KeyId> parseModifierNames(const base::Json& values);
// The binding's modifier names in the stored order: ctrl, alt, shift, meta.
std::vector<QString> storedModifierNames(const HotkeyBinding& binding);

// The global-hotkey modifier of a Control, Alt, Shift or Windows key
// (generic, left or right); none for any other key.
std::optional<uiruntime::HotkeyModifier> toFacilityModifier(KeyId key);

}  // namespace app
