#pragma once
// The scratchpad's derived switches and the key a pad notice is remembered
// under. Pure.
#include <optional>
#include <string>
#include <string_view>

namespace app {

// The inputs the switches are derived from, each as last read.
struct ScratchpadSwitchInputs {
  // The account's feature flags `ehrScratchpadEnabled` and
  // `developerEnabled`.
  bool ehrScratchpadFlag = false;
  bool developerFlag = false;
  // The chart demo's switch `cerner_scratchpad_demo_enabled`.
  bool chartDemoSwitch = false;
  // The settings `scratchpad_enabled` and `scratchpad_always_on` (none
  // while not known).
  bool scratchpadEnabled = false;
  std::optional<bool> alwaysOn;
};

// The flag, or without it the chart demo with the developer flag.
bool forcedEhrScratchpad(const ScratchpadSwitchInputs& inputs);
// The scratchpad setting with a known Always On.
bool alwaysOnScratchpad(const ScratchpadSwitchInputs& inputs);
bool ehrScratchpadSwitch(const ScratchpadSwitchInputs& inputs);

// "scratchpad_tip_<account id>_<notice key>", "device" for the account
// when none is signed in.
std::string scratchpadTipPrefKey(std::string_view noticeKey, const std::optional<std::string>& accountId);

}  // namespace app
