#pragma once
// The user's actions for the buttons of each handheld-microphone family
// (HandheldMicButtonConfig, tag "HandheldMicButtonConfig"), the answer to
// which family a PowerMic of product 0x1001 is (PreferredLegacyPowerMic),
// and the flag the customisation screen raises while it is open
// (MicCustomizationActive). The configuration lives in the device's local
// preferences as "handheld_mic_button_config_v2" and, where it differs from
// the defaults, in the account's server preference "dareduziv_mic_configs";
// a server copy in the preference cache wins at start-up.
//
// Everything runs on the UI thread. A save changes the state at once;
// nothing reverts it when a write fails. No failure throws to the caller:
// each is logged and handed to the caller's error callback as a text the
// user reads.
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include <qcoro/qcorotask.h>

#include "app/core/failures/failures.h"
#include "app/hotkeys/handheld/handheld_mic_catalog.h"
#include "uiruntime/plugins/listeners.h"

namespace app {

class DetachedTasks;
class LoggingService;
class PreferencesLocalDS;
class PreferencesRepository;
class SecureStorage;

inline constexpr std::string_view kHandheldConfigKey = "handheld_mic_button_config_v2";
inline constexpr std::string_view kHandheldServerPreference = "dareduziv_mic_configs";
inline constexpr std::string_view kPreferredLegacyKey = "handheld_mic_0x1001_preferred_category";

// The device's local preference texts.
class LocalPreferenceTexts {
 public:
  virtual ~LocalPreferenceTexts() = default;
  // Throws when the store cannot be read.
  virtual std::optional<std::string> read(std::string_view key) = 0;
  virtual QCoro::Task<Outcome<Unit>> write(std::string key, std::string value) = 0;
};

// Over the app's credential store, where the device's other local choices
// (the microphone) are kept too.
class SecureStoragePreferenceTexts final : public LocalPreferenceTexts {
 public:
  explicit SecureStoragePreferenceTexts(SecureStorage& storage) : storage_(storage) {}
  std::optional<std::string> read(std::string_view key) override;
  QCoro::Task<Outcome<Unit>> write(std::string key, std::string value) override;

 private:
  SecureStorage& storage_;
};

// Category value name to its action list; other stored keys ride along.
using HandheldConfigMap = std::map<std::string, HandheldActionList, std::less<>>;

using HandheldErrorCallback = std::function<void(const std::string& userText)>;

struct HandheldMicButtonConfigDeps {
  LocalPreferenceTexts& local;
  PreferencesLocalDS& cachedServer;
  // None: nothing is pushed.
  PreferencesRepository* repo = nullptr;
  DetachedTasks& detached;
  LoggingService& logging;
};

class HandheldMicButtonConfig {
 public:
  static HandheldConfigMap defaults();
  static HandheldConfigMap withActions(HandheldConfigMap config, HandheldMicDeviceCategory category,
                                       HandheldActionList actions);
  // Entries that differ from the default list of their key.
  static HandheldConfigMap nonDefaultEntries(const HandheldConfigMap& config);

  // The initial value is loaded at construction.
  explicit HandheldMicButtonConfig(HandheldMicButtonConfigDeps deps);

  const HandheldConfigMap& value() const { return value_; }
  std::optional<HandheldActionList> actionsFor(HandheldMicDeviceCategory category) const;

  QCoro::Task<> save(HandheldMicDeviceCategory category, HandheldActionList actions, HandheldErrorCallback onError);
  QCoro::Task<> pushToServer(HandheldErrorCallback onError);

  uiruntime::ListenerId listen(std::function<void(const HandheldConfigMap&)> listener) {
    return listeners_.add(std::move(listener));
  }
  void cancelListener(uiruntime::ListenerId id) { listeners_.remove(id); }

 private:
  HandheldConfigMap load();
  std::optional<HandheldConfigMap> loadLocal();
  void cacheLocally(const HandheldConfigMap& config);

  HandheldMicButtonConfigDeps deps_;
  HandheldConfigMap value_;
  uiruntime::Listeners<HandheldConfigMap> listeners_;
};

// The JSON text of a configuration.
std::string encodeHandheldConfig(const HandheldConfigMap& config);

class PreferredLegacyPowerMic {
 public:
  // None: no store, the state starts as none and writes nothing.
  PreferredLegacyPowerMic(LocalPreferenceTexts* local, LoggingService& logging);

  std::optional<HandheldMicDeviceCategory> value() const { return value_; }
  // False for another category than PowerMic II or III, and when the write
  // failed (the state keeps the new value).
  QCoro::Task<bool> setPreferred(HandheldMicDeviceCategory category, HandheldErrorCallback onError);

 private:
  LocalPreferenceTexts* local_;
  LoggingService& logging_;
  std::optional<HandheldMicDeviceCategory> value_;
};

// True while the customisation screen is open.
class MicCustomizationActive {
 public:
  bool value() const { return value_; }
  void set(bool active) {
    if (value_ == active) return;
    value_ = active;
    listeners_.notify(value_);
  }
  uiruntime::ListenerId listen(std::function<void(const bool&)> listener) { return listeners_.add(std::move(listener)); }
  void cancelListener(uiruntime::ListenerId id) { listeners_.remove(id); }

 private:
  bool value_ = false;
  uiruntime::Listeners<bool> listeners_;
};

}  // namespace app
