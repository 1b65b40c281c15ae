#pragma once
// What a dictation reads of the signed-in account and of this run: the
// stored login, the account's flags, the build's channel, the speech mode
// of a session (the app's evaluation flags, the stored switch, the token
// it acts with) and the update client's reads. The setting toggles are
// ToggleDictationSettings' over it; here every setting is off.
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "app/dictation/dictation_seams.h"
#include "app/engine_link/stt_mode.h"

namespace app {

struct AccountDictationSettingsDeps {
  std::function<bool()> hasStoredLogin;
  // What a session's speech-mode choice reads besides its flags; empty:
  // nothing (no evaluation flags, no stored switch, no token).
  std::function<SessionSttInputs()> sttInputs = {};
  CurrentSttMode& currentMode;
  // The build's channel ("dogfood", "dev" or "production").
  std::string buildChannel = "dev";
  std::function<std::optional<FeatureFlag>()> featureFlags = {};
  std::function<std::optional<UpdateDecisionState>()> lastUpdateDecision = {};
  std::function<bool()> updateStaging = {};
};

class AccountDictationSettings final : public DictationSettings {
 public:
  explicit AccountDictationSettings(AccountDictationSettingsDeps deps) : deps_(std::move(deps)) {}
  bool hasStoredLogin() const override { return deps_.hasStoredLogin(); }
  std::optional<FeatureFlag> featureFlags() const override {
    return deps_.featureFlags ? deps_.featureFlags() : std::nullopt;
  }
  bool noAutoPunctuation() const override { return false; }
  bool cernerSectionDemo() const override { return false; }
  std::string buildChannel() const override { return deps_.buildChannel; }
  QCoro::Task<SttModeChoice> resolveSessionSttMode(std::optional<FeatureFlag> flags) override;
  void setCurrentSttMode(const std::string& mode) override { deps_.currentMode.set(mode); }
  QCoro::Task<Outcome<Unit>> disableNoAutoPunctuation() override { co_return Unit{}; }
  std::optional<UpdateDecisionState> lastUpdateDecision() const override {
    return deps_.lastUpdateDecision ? deps_.lastUpdateDecision() : std::nullopt;
  }
  bool updateStaging() const override { return deps_.updateStaging && deps_.updateStaging(); }

 private:
  AccountDictationSettingsDeps deps_;
};

}  // namespace app
