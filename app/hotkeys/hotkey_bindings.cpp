/*
 * Builds the default bindings and answers questions about bindings by comparing them through
 * modifier groups instead of single key ids. Changes are made by copying a binding's fields,
 * altering one and building a new binding, so the one passed in stays as it was. The default list
 * is the common source for the fallback, the default of an action and the test for user changes.
 * Storage goes through the modifier names: parsing yields the generic key of each group, and
 * writing yields the group names.
 */
#include "app/hotkeys/hotkey_bindings.h"

#include <algorithm>
#include <array>

#include "base/json.h"

namespace app {

namespace {

using namespace uiruntime::keyids;

HotkeyBinding binding(HotkeyAction action, std::vector<KeyId> modifiers, KeyId key, bool enabled) {
  return HotkeyBinding({.action = action, .modifiers = Set<KeyId>(std::move(modifiers)), .key = key, .isEnabled = enabled});
}

}  // namespace

std::vector<HotkeyBinding> defaultHotkeyBindings() {
  std::vector<HotkeyBinding> out;
  out.reserve(9);
  // Must stay first: fallbackHotkeyBinding takes the front of this list.
  out.push_back(binding(HotkeyAction::pressAndHold, {kControl}, kSpace, true));
  // A letter's key id is its lower-case character code: 'd' is 100, so this binding's keyComboId
  // is "ctrl+shift+100". Start and stop share the combination on purpose, which
  // combinationConflict allows.
  out.push_back(binding(HotkeyAction::startDareduziv, {kControl, kShift}, 'd', true));
  out.push_back(binding(HotkeyAction::stopDareduziv, {kControl, kShift}, 'd', true));
  out.push_back(binding(HotkeyAction::contextualEdit, {kControl, kShift}, 'e', true));
  out.push_back(binding(HotkeyAction::undoEdit, {kControl, kShift}, 'z', true));
  // Off by default, so combinationConflict passes over it and another action may take Ctrl + Shift
  // + C.
  out.push_back(binding(HotkeyAction::cancelDareduziv, {kControl, kShift}, 'c', false));
  out.push_back(binding(HotkeyAction::flowMode, {kControl, kShift}, 'f', true));
  out.push_back(binding(HotkeyAction::nextField, {}, kTab, true));
  out.push_back(binding(HotkeyAction::previousField, {kShift}, kTab, true));
  return out;
}

HotkeyBinding fallbackHotkeyBinding() { return defaultHotkeyBindings().front(); }

HotkeyBinding defaultBindingFor(HotkeyAction action) {
  for (HotkeyBinding& b : defaultHotkeyBindings()) {
    if (b->action == action) return b;
  }
  // For an action without a default the result belongs to press and hold, so its action differs
  // from the one asked for.
  return fallbackHotkeyBinding();
}

std::string_view hotkeyActionWireName(HotkeyAction action) { return wireText(action); }

// These texts are for the user and cannot be derived from the member names: flowMode reads
// "Autofill".
QString hotkeyActionDisplayName(HotkeyAction action) {
  switch (action) {
    case HotkeyAction::startDareduziv: return QStringLiteral("Start Dareduziv");
    case HotkeyAction::stopDareduziv: return QStringLiteral("Stop Dareduziv");
    case HotkeyAction::pressAndHold: return QStringLiteral("Press & Hold");
    case HotkeyAction::cancelDareduziv: return QStringLiteral("Cancel Dareduziv");
    case HotkeyAction::contextualEdit: return QStringLiteral("Contextual Edit");
    case HotkeyAction::undoEdit: return QStringLiteral("Undo Edit");
    case HotkeyAction::flowMode: return QStringLiteral("Autofill");
    case HotkeyAction::nextField: return QStringLiteral("Next Field");
    case HotkeyAction::previousField: return QStringLiteral("Previous Field");
  }
  return {};
}

std::string_view hotkeyActionValueName(HotkeyAction action) { return memberName(action); }

bool isFieldNavigationAction(HotkeyAction action) {
  return action == HotkeyAction::nextField || action == HotkeyAction::previousField;
}

HotkeyBinding withModifiers(const HotkeyBinding& b, std::vector<KeyId> modifiers) {
  HotkeyBindingFields f = b.fields();
  f.modifiers = Set<KeyId>(std::move(modifiers));
  return HotkeyBinding(std::move(f));
}

HotkeyBinding withKey(const HotkeyBinding& b, KeyId key) {
  HotkeyBindingFields f = b.fields();
  f.key = key;
  return HotkeyBinding(std::move(f));
}

HotkeyBinding withEnabled(const HotkeyBinding& b, bool enabled) {
  HotkeyBindingFields f = b.fields();
  f.isEnabled = enabled;
  return HotkeyBinding(std::move(f));
}

std::vector<KeyId> modifierKeys(const HotkeyBinding& b) { return {b->modifiers.begin(), b->modifiers.end()}; }

std::set<uiruntime::ModifierGroup> modifierNames(const HotkeyBinding& b) {
  return uiruntime::modifierNames(b->modifiers.view());
}

// The groups are compared as sets, so the order of the keys does not matter, and left Control with
// Shift and D equals Shift with generic Control and D.
bool sameCombination(const HotkeyBinding& a, const HotkeyBinding& b) {
  return a->key == b->key && modifierNames(a) == modifierNames(b);
}

QString formatHotkeyCombo(const HotkeyBinding& b) { return uiruntime::formatHotkeyCombo(b->modifiers.view(), b->key); }

QString keyComboId(const HotkeyBinding& b) { return uiruntime::keyComboId(b->modifiers.view(), b->key); }

bool differsFromDefault(const HotkeyBinding& b) {
  for (const HotkeyBinding& d : defaultHotkeyBindings()) {
    if (d->action == b->action) return d->isEnabled != b->isEnabled || !sameCombination(d, b);
  }
  // An action missing from the defaults counts as changed.
  return true;
}

std::optional<QString> combinationConflict(const HotkeyBinding& candidate, std::span<const HotkeyBinding> bindings) {
  const auto startOrStop = [](HotkeyAction a) {
    return a == HotkeyAction::startDareduziv || a == HotkeyAction::stopDareduziv;
  };
  for (const HotkeyBinding& other : bindings) {
    // The candidate's own earlier entry is skipped by its action, so the list may still hold it.
    // The candidate's enabled flag is not looked at: a disabled one can be in conflict too.
    if (other->action == candidate->action || !other->isEnabled || !sameCombination(other, candidate)) continue;
    if (startOrStop(other->action) && startOrStop(candidate->action)) continue;
    // The first match in list order is the one named. Contextual edit moved to Ctrl + Shift + D is
    // told about "Start Dareduziv" when the defaults are searched.
    return formatHotkeyCombo(candidate) + QStringLiteral(" is already used by ") +
           hotkeyActionDisplayName(other->action) + QStringLiteral(".");
  }
  return std::nullopt;
}

std::vector<KeyId> parseModifierNames(const base::Json& values) {
  std::vector<KeyId> out;
  if (!values.is_array()) return out;
  static constexpr std::array groups{uiruntime::ModifierGroup::ctrl, uiruntime::ModifierGroup::alt,
                                     uiruntime::ModifierGroup::shift, uiruntime::ModifierGroup::meta};
  for (const base::Json& value : values) {
    if (!value.is_string()) continue;
    const QString name = QString::fromStdString(value.get<std::string>()).toLower();
    for (uiruntime::ModifierGroup group : groups) {
      if (name != uiruntime::modifierGroupName(group)) continue;
      const KeyId key = uiruntime::modifierGroupKey(group);
      // Keeps the first occurrence: the values "Shift", "CTRL", "shift" give the shift key and
      // then the control key.
      if (std::find(out.begin(), out.end(), key) == out.end()) out.push_back(key);
    }
  }
  return out;
}

std::vector<QString> storedModifierNames(const HotkeyBinding& b) {
  std::vector<QString> out;
  // The set iterates in the order of the enum, so the order in which the keys were chosen does not
  // show in the stored names.
  for (uiruntime::ModifierGroup group : modifierNames(b)) out.push_back(uiruntime::modifierGroupName(group));
  return out;
}

std::optional<uiruntime::HotkeyModifier> toFacilityModifier(KeyId key) {
  // Going through the group maps left, right and generic keys alike, and turns away a key that
  // belongs to no group.
  const std::optional<uiruntime::ModifierGroup> group = uiruntime::modifierGroupOf(key);
  if (!group) return std::nullopt;
  switch (*group) {
    case uiruntime::ModifierGroup::ctrl: return uiruntime::HotkeyModifier::control;
    case uiruntime::ModifierGroup::alt: return uiruntime::HotkeyModifier::alt;
    case uiruntime::ModifierGroup::shift: return uiruntime::HotkeyModifier::shift;
    case uiruntime::ModifierGroup::meta: return uiruntime::HotkeyModifier::meta;
  }
  return std::nullopt;
}

}  // namespace app
