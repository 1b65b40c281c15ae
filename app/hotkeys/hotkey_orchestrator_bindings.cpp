#include <algorithm>
#include <vector>

#include "app/hotkeys/hotkey_orchestrator.h"
#include "uiruntime/keys/hotkey_combo.h"

namespace app {

HotkeyBinding labelBinding(const std::vector<HotkeyBinding>& bindings) {
  const auto start = std::find_if(bindings.begin(), bindings.end(), [](const HotkeyBinding& binding) {
    return binding->isEnabled && binding->action == HotkeyAction::startDareduziv;
  });
  if (start != bindings.end()) return *start;
  const auto enabled =
      std::find_if(bindings.begin(), bindings.end(), [](const HotkeyBinding& binding) { return binding->isEnabled; });
  if (enabled != bindings.end()) return *enabled;
  return fallbackHotkeyBinding();
}

HotkeyBinding pressAndHoldBindingOf(const std::vector<HotkeyBinding>& bindings) {
  const auto hold = std::find_if(bindings.begin(), bindings.end(), [](const HotkeyBinding& binding) {
    return binding->isEnabled && binding->action == HotkeyAction::pressAndHold;
  });
  if (hold != bindings.end()) return *hold;
  return fallbackHotkeyBinding();
}

std::string comboLabel(const HotkeyBinding& binding) {
  return formatHotkeyCombo(binding).toStdString();
}

}  // namespace app
