#pragma once
// How the Record button starts dictation: the account preference
// "mic_start_triggers" when it holds a known wire text, else the device
// copy "mic_start_triggers_v1", else both. A change shows at once, follows
// into the device copy and goes back (with the device copy) when the
// account refuses it.
#include <memory>
#include <optional>
#include <string>

#include "app/hotkeys/orchestrator_seams.h"
#include "app/store/enums/hotkey_enums.h"

namespace app {

class DetachedTasks;
class LocalPreferences;
class LoggingService;
class PreferencesLocalDataSource;
class PreferencesRepository;

inline constexpr std::string_view kMicStartTriggersPreference = "mic_start_triggers";
inline constexpr std::string_view kMicStartTriggersDeviceKey = "mic_start_triggers_v1";

struct MicStartTriggersDeps {
  // Each may be none: the setting then does without it.
  LocalPreferences* device = nullptr;
  PreferencesLocalDataSource* cache = nullptr;
  PreferencesRepository* repository = nullptr;
  LoggingService& logging;
  DetachedTasks& tasks;
};

class MicStartTriggersSetting final : public MicStartTriggerSetting {
 public:
  explicit MicStartTriggersSetting(MicStartTriggersDeps deps);
  ~MicStartTriggersSetting() override;

  MicStartTriggers value() const override { return state_; }
  uiruntime::ListenerId listen(std::function<void(const MicStartTriggers&)> listener) override {
    return listeners_.add(std::move(listener));
  }
  void cancel(uiruntime::ListenerId id) override { listeners_.remove(id); }

  MicStartTriggers build();
  void set(MicStartTriggers value, std::function<void(const std::string&)> onError);
  MicStartTriggers resolve();
  std::optional<MicStartTriggers> readDeviceCache();
  void writeDeviceCache(MicStartTriggers value);

 private:
  void setState(MicStartTriggers value);
  void stopListening();

  MicStartTriggersDeps deps_;
  MicStartTriggers state_ = MicStartTriggers::both;
  std::optional<uiruntime::ListenerId> cacheListener_;
  uiruntime::Listeners<MicStartTriggers> listeners_;
  std::shared_ptr<bool> mounted_ = std::make_shared<bool>(true);
};

}  // namespace app
