#include "uiruntime/keys/hotkey_combo.h"

#include <algorithm>
#include <array>
#include <vector>

#include <QStringList>

namespace uiruntime {
namespace {

struct Group {
  ModifierGroup group;
  const char* name;
  const char* shown;
  std::array<KeyId, 3> keys;  // generic, left, right
};

constexpr std::array<Group, 4> kGroups{{
    {ModifierGroup::ctrl, "ctrl", "Ctrl", {keyids::kControl, keyids::kControlLeft, keyids::kControlRight}},
    {ModifierGroup::alt, "alt", "Alt", {keyids::kAlt, keyids::kAltLeft, keyids::kAltRight}},
    {ModifierGroup::shift, "shift", "Shift", {keyids::kShift, keyids::kShiftLeft, keyids::kShiftRight}},
    {ModifierGroup::meta, "meta", "Win", {keyids::kMeta, keyids::kMetaLeft, keyids::kMetaRight}},
}};

const Group& groupRow(ModifierGroup group) { return kGroups[static_cast<std::size_t>(group)]; }

}  // namespace

std::optional<ModifierGroup> modifierGroupOf(KeyId id) {
  for (const Group& g : kGroups) {
    if (std::find(g.keys.begin(), g.keys.end(), id) != g.keys.end()) return g.group;
  }
  return std::nullopt;
}

QString modifierGroupName(ModifierGroup group) { return QString::fromLatin1(groupRow(group).name); }

KeyId modifierGroupKey(ModifierGroup group) { return groupRow(group).keys[0]; }

std::set<ModifierGroup> modifierNames(std::span<const KeyId> modifiers) {
  std::set<ModifierGroup> groups;
  for (KeyId id : modifiers) {
    if (const auto group = modifierGroupOf(id)) groups.insert(*group);
  }
  return groups;
}

QString formatHotkeyCombo(std::span<const KeyId> modifiers, KeyId key) {
  const std::set<ModifierGroup> groups = modifierNames(modifiers);
  QStringList parts;
  for (const Group& g : kGroups) {
    if (groups.count(g.group) != 0) parts << QString::fromLatin1(g.shown);
  }
  parts << keyDisplayName(key);
  return parts.join(QStringLiteral(" + "));
}

QString keyComboId(std::span<const KeyId> modifiers, KeyId key) {
  QStringList names;
  for (ModifierGroup group : modifierNames(modifiers)) names << modifierGroupName(group);
  names.sort();
  QString id = names.join(QLatin1Char('+'));
  id += QLatin1Char('+');
  id += QString::number(key);
  return id;
}

}  // namespace uiruntime
