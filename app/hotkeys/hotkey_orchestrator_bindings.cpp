#include <algorithm>
#include <vector>

#include "app/hotkeys/hotkey_orchestrator.h"
#include "uiruntime/keys/hotkey_combo.h"

namespace app {

HotkeyBinding labelBinding(const List<HotkeyBinding>& bindings) {
  const auto start = std::find_if(bindings.begin(), bindings.end(), [](const HotkeyBinding& binding) {
    return binding->isEnabled && binding->action == HotkeyAction::startDareduziv;
  });
  if (start != bindings.end()) return *start;
  const auto enabled =
      std::find_if(bindings.begin(), bindings.end(), [](const HotkeyBinding& binding) { return binding->isEnabled; });
  if (enabled != bindings.end()) return *enabled;
  return defaultHotkeyBindings().at(0);
}

HotkeyBinding pressAndHoldBindingOf(const List<HotkeyBinding>& bindings) {
  const auto hold = std::find_if(bindings.begin(), bindings.end(), [](const HotkeyBinding& binding) {
    return binding->isEnabled && binding->action == HotkeyAction::pressAndHold;
  });
  if (hold != bindings.end()) return *hold;
  return defaultHotkeyBindings().at(0);
}

std::string comboLabel(const HotkeyBinding& binding) {
  const std::vector<std::int64_t> modifiers(binding->modifiers.begin(), binding->modifiers.end());
  return uiruntime::formatHotkeyCombo(modifiers, binding->key).toStdString();
}

}  // namespace app
