#pragma once
// The on/off settings that shape dictation, each a state holder that
// screens and services watch:
// - speak your own punctuation (`NoAutoPunctuation`): the account
//   preference, else the device copy, else off; an "on" only the device
//   knows (from an older version) is moved to the account once;
// - automatic clean-up (`BackgroundEditEnabled`): the account preference,
//   trusted only once the cache was filled for the signed-in account;
// - the scratchpad (`ScratchpadEnabled`, on unless the account says off)
//   and its Always On (`ScratchpadAlwaysOn`, the cached record itself, so
//   that its lock and visibility come along);
// - the Cerner scratchpad demo (`CernerScratchpadDemoSetting`), kept on
//   this device only.
// The account-backed ones move at once and move back when the account
// refuses (applyOptimisticSetting); each follows the cache's changes.
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <qcoro/qcorotask.h>

#include "app/account/settings/optimistic_setting.h"
#include "app/account/signin/developer_tools.h"
#include "app/core/failures/failures.h"
#include "app/hotkeys/orchestrator_seams.h"
#include "app/postedit/account_background_edit_setting.h"
#include "app/store/records/preference_records.h"
#include "uiruntime/plugins/listeners.h"

namespace app {

class DetachedTasks;
class LocalPreferences;
class LoggingService;
class PreferencesLocalDataSource;
class PreferencesRepository;

// The post-edit service reads the same account preference.
inline constexpr std::string_view kBackgroundEditPreference = AccountBackgroundEditSetting::kPreference;
inline constexpr std::string_view kScratchpadEnabledPreference = "scratchpad_enabled";
inline constexpr std::string_view kScratchpadAlwaysOnPreference = "scratchpad_always_on";
inline constexpr std::string_view kNoAutoPunctuationDeviceKey = "no_auto_punctuation_v1";
inline constexpr std::string_view kNoAutoPunctuationPromotedKey = "no_auto_punctuation_v1_promoted";
inline constexpr std::string_view kCernerDemoDeviceKey = "cerner_scratchpad_demo_enabled";

inline constexpr std::string_view kSettingsExclusionMessage =
    "Speak your own punctuation and background clean-up cannot be enabled at the same time.";

using SettingErrorCallback = std::function<void(const std::string&)>;

// What the settings stand on; each store may be none, and the setting then
// does without it.
struct SettingStores {
  LocalPreferences* device = nullptr;
  PreferencesLocalDataSource* cache = nullptr;
  PreferencesRepository* repository = nullptr;
  LoggingService& logging;
};

// The cached preference `name` as a boolean: none when it is not cached,
// when it holds another type (a warning with the raw value) or when the
// cache cannot be read (a warning).
std::optional<bool> cachedBooleanPreference(PreferencesLocalDataSource& cache, std::string_view name,
                                            LoggingService& logging, std::string_view tag);

// Reads and writes of speak-your-own-punctuation.
class NoAutoPunctuationSetting {
 public:
  explicit NoAutoPunctuationSetting(SettingStores stores) : stores_(stores) {}

  // The account's value (copied to the device), else the device's.
  std::optional<bool> resolve();
  std::optional<bool> readAccountSnapshot();
  std::optional<bool> readDeviceCache();
  bool writeDeviceCache(bool value);
  bool isPromoted();
  void markPromoted();
  // Succeeds in every branch but a failed save.
  QCoro::Task<Outcome<Unit>> promoteDeviceValue();
  // The device copy, then the account.
  QCoro::Task<Outcome<Unit>> save(bool value);

  PreferencesLocalDataSource* cache() const { return stores_.cache; }

 private:
  SettingStores stores_;
};

class BackgroundEditPreference {
 public:
  explicit BackgroundEditPreference(SettingStores stores) : stores_(stores) {}

  // None without a cache; false before the cache was filled for the
  // signed-in account in this run; else the account's value, false when it
  // has none.
  std::optional<bool> readAccountSnapshot();
  QCoro::Task<Outcome<Unit>> save(bool value);

  PreferencesLocalDataSource* cache() const { return stores_.cache; }

 private:
  SettingStores stores_;
};

// A boolean holder: its value, its listeners, the cache listener it keeps
// and whether it is still there for a late save outcome.
class BooleanSettingHolder : public ObservedSetting<bool> {
 public:
  ~BooleanSettingHolder() override;

  bool value() const override { return state_; }
  uiruntime::ListenerId listen(std::function<void(const bool&)> listener) override {
    return listeners_.add(std::move(listener));
  }
  void cancel(uiruntime::ListenerId id) override { listeners_.remove(id); }

 protected:
  explicit BooleanSettingHolder(PreferencesLocalDataSource* cache) : cache_(cache) {}
  void setState(bool value);
  // Replaces the cache listener; nothing without a cache.
  void followCache(std::function<void()> onChange);
  void stopFollowing();
  std::function<bool()> mountedCheck() const {
    return [mounted = mounted_] { return *mounted; };
  }
  // A change of this holder's state from its current value, rolled back
  // while it is still there.
  OptimisticChange<bool> changeTo(bool value, SettingErrorCallback onError,
                                  std::function<QCoro::Task<Outcome<Unit>>()> save,
                                  std::function<void(std::exception_ptr)> onUnexpectedError = {});

  PreferencesLocalDataSource* cache_;
  bool state_ = false;

 private:
  std::optional<uiruntime::ListenerId> cacheListener_;
  uiruntime::Listeners<bool> listeners_;
  std::shared_ptr<bool> mounted_ = std::make_shared<bool>(true);
};

class NoAutoPunctuation final : public BooleanSettingHolder {
 public:
  NoAutoPunctuation(NoAutoPunctuationSetting& setting, DetachedTasks& tasks, LoggingService& logging);

  void build();
  void setEnabled(bool enabled, SettingErrorCallback onError);
  // The same change, waited for: the error text, none when it was saved.
  QCoro::Task<std::optional<std::string>> change(bool enabled);
  QCoro::Task<> promoteThenRefresh();

 private:
  OptimisticChange<bool> punctuationChange(bool enabled, SettingErrorCallback onError);

  NoAutoPunctuationSetting& setting_;
  DetachedTasks& tasks_;
  LoggingService& logging_;
};

class BackgroundEditEnabled final : public BooleanSettingHolder {
 public:
  BackgroundEditEnabled(BackgroundEditPreference& setting, DetachedTasks& tasks, LoggingService& logging);

  void build();
  void setEnabled(bool enabled, SettingErrorCallback onError);

 private:
  BackgroundEditPreference& setting_;
  DetachedTasks& tasks_;
  LoggingService& logging_;
};

class ScratchpadEnabled final : public BooleanSettingHolder {
 public:
  ScratchpadEnabled(SettingStores stores, DetachedTasks& tasks);

  void build();
  // The cached value, on when there is none.
  bool resolve();
  void setEnabled(bool enabled, SettingErrorCallback onError);

 private:
  SettingStores stores_;
  DetachedTasks& tasks_;
};

class ScratchpadAlwaysOn final {
 public:
  ScratchpadAlwaysOn(SettingStores stores, DetachedTasks& tasks);
  ~ScratchpadAlwaysOn();

  // The cached record, none without a cache or without the entry.
  const std::optional<Preference>& value() const { return state_; }
  // True only when the record holds exactly true.
  bool alwaysOn() const;
  bool saving() const { return saving_; }
  std::uint64_t generation() const { return generation_; }
  uiruntime::ListenerId listen(std::function<void(const std::optional<Preference>&)> listener) {
    return listeners_.add(std::move(listener));
  }
  void cancel(uiruntime::ListenerId id) { listeners_.remove(id); }

  void build();
  // Refused while a change is saving, without a record, for the value it
  // has, and when the record is locked, hidden or not editable.
  void setValue(bool value, SettingErrorCallback onError);

 private:
  std::optional<Preference> cachedRecord() const;
  void setState(std::optional<Preference> record);
  QCoro::Task<> save(Preference previous, bool value, std::uint64_t generation, SettingErrorCallback onError);

  SettingStores stores_;
  DetachedTasks& tasks_;
  std::optional<Preference> state_;
  bool saving_ = false;
  std::uint64_t generation_ = 0;
  std::optional<uiruntime::ListenerId> cacheListener_;
  uiruntime::Listeners<std::optional<Preference>> listeners_;
  std::shared_ptr<bool> mounted_ = std::make_shared<bool>(true);
};

// Device only: the state takes a new value only once it is stored.
class CernerScratchpadDemoSetting final : public BooleanSettingHolder, public DemoSettingStore {
 public:
  CernerScratchpadDemoSetting(LocalPreferences* device, LoggingService& logging);

  void build();
  bool setEnabled(bool enabled);

  bool cernerDemoEnabled() const override { return value(); }
  QCoro::Task<Outcome<Unit>> setCernerDemoEnabled(bool enabled) override;

 private:
  LocalPreferences* device_;
  LoggingService& logging_;
};

// What the account page shows beside a switch.
struct SettingNotices {
  std::function<void(const std::string& title, const std::string& message)> info;
  SettingErrorCallback error;
};

// The two switches that cannot both be on: turning one on while the other
// is on turns the other off first, with a notice; turning either off
// touches only that one.
void switchAutomaticCleanUp(bool enabled, NoAutoPunctuation& punctuation, BackgroundEditEnabled& cleanUp,
                            const SettingNotices& notices);
void switchOwnPunctuation(bool enabled, NoAutoPunctuation& punctuation, BackgroundEditEnabled& cleanUp,
                          const SettingNotices& notices);

}  // namespace app
