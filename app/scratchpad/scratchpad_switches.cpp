#include "app/scratchpad/scratchpad_switches.h"

namespace app {

bool forcedEhrScratchpad(const ScratchpadSwitchInputs& inputs) {
  if (inputs.ehrScratchpadFlag) return true;
  return inputs.chartDemoSwitch && inputs.developerFlag;
}

bool alwaysOnScratchpad(const ScratchpadSwitchInputs& inputs) {
  return inputs.scratchpadEnabled && inputs.alwaysOn.value_or(false);
}

bool ehrScratchpadSwitch(const ScratchpadSwitchInputs& inputs) {
  return forcedEhrScratchpad(inputs) || alwaysOnScratchpad(inputs);
}

std::string scratchpadTipPrefKey(std::string_view noticeKey, const std::optional<std::string>& accountId) {
  std::string key = "scratchpad_tip_";
  key += accountId && !accountId->empty() ? *accountId : std::string("device");
  key += '_';
  key += noticeKey;
  return key;
}

}  // namespace app
