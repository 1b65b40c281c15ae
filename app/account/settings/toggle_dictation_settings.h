#pragma once
// What a dictation reads of the setting toggles: speak-your-own-punctuation
// only with the account's feature for it, the Cerner section demo only for
// a developer account; everything else is the wrapped settings' answer.
#include "app/dictation/dictation_seams.h"
#include "app/hotkeys/orchestrator_seams.h"

namespace app {

class NoAutoPunctuation;
class ScratchpadAlwaysOn;

struct DictationSettingToggles {
  // None: off.
  NoAutoPunctuation* punctuation = nullptr;
  const ObservedSetting<bool>* cernerDemo = nullptr;
  // The account's scratchpad switches as the account page shows them.
  const ObservedSetting<bool>* scratchpadEnabled = nullptr;
  const ScratchpadAlwaysOn* scratchpadAlwaysOn = nullptr;
};

class ToggleDictationSettings final : public DictationSettings {
 public:
  ToggleDictationSettings(DictationSettings& rest, DictationSettingToggles toggles)
      : rest_(rest), toggles_(toggles) {}

  bool hasStoredLogin() const override { return rest_.hasStoredLogin(); }
  std::optional<FeatureFlag> featureFlags() const override { return rest_.featureFlags(); }
  bool noAutoPunctuation() const override;
  bool cernerSectionDemo() const override;
  std::string buildChannel() const override { return rest_.buildChannel(); }
  QCoro::Task<SttModeChoice> resolveSessionSttMode(std::optional<FeatureFlag> flags) override {
    return rest_.resolveSessionSttMode(std::move(flags));
  }
  void setCurrentSttMode(const std::string& mode) override { rest_.setCurrentSttMode(mode); }
  // Switches it off as the account page would, the failure's text kept.
  QCoro::Task<Outcome<Unit>> disableNoAutoPunctuation() override;
  std::optional<UpdateDecisionState> lastUpdateDecision() const override { return rest_.lastUpdateDecision(); }
  bool updateStaging() const override { return rest_.updateStaging(); }

 private:
  DictationSettings& rest_;
  DictationSettingToggles toggles_;
};

}  // namespace app
