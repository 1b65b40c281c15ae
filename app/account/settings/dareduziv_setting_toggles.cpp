#include "app/account/settings/dareduziv_setting_toggles.h"

#include <exception>
#include <utility>

#include "app/account/preference_readouts.h"
#include "app/account/settings/preference_seams.h"
#include "app/account/settings/preferences_local_data_source.h"
#include "app/core/logging/logging_service.h"
#include "app/core/preferences/local_preferences.h"
#include "app/core/time/detached_tasks.h"
#include "base/failure.h"

namespace app {

namespace {

constexpr std::string_view kPunctuationSettingTag = "NoAutoPunctuationSetting";
constexpr std::string_view kBackgroundEditSettingTag = "BackgroundEditSetting";

constexpr std::string_view kPunctuationDeviceFailure = "Couldn't save the punctuation setting on this device.";
constexpr std::string_view kPunctuationAccountFailure = "Couldn't sync the punctuation setting to your account.";
constexpr std::string_view kCleanUpSignedOut = "Sign in to change automatic clean-up.";
constexpr std::string_view kCleanUpAccountFailure = "Couldn't sync the auto-editing setting to your account.";
constexpr std::string_view kScratchpadNoRepository = "Couldn't sync the scratchpad setting to your account.";

LogDetails details(std::string_view code, std::string_view source, std::string_view entity,
                   std::exception_ptr error = nullptr) {
  return LogDetails{.code = std::string(code),
                    .context = {},
                    .data = {{"source", LogValue(std::string(source))}, {"entity", LogValue(std::string(entity))}},
                    .error = error,
                    .stackTrace = {}};
}

std::optional<bool> readBooleanKey(LocalPreferences& device, std::string_view key) {
  const std::optional<base::Json> stored = device.read(key);
  if (!stored || !stored->is_boolean()) return std::nullopt;
  return stored->get<bool>();
}

// Pushes one preference (the cache takes it at once); a refusal is logged
// and answered with the setting's own text.
QCoro::Task<Outcome<Unit>> pushBoolean(PreferencesRepository& repository, std::string_view name, bool value,
                                       LoggingService& logging, std::string_view tag, std::string_view entity,
                                       std::string_view failureText) {
  QCoro::Task<Outcome<Unit>> pushing = repository.updatePreference(std::string(name), base::Json(value), true);
  const Outcome<Unit> pushed = co_await std::move(pushing);
  if (pushed.ok()) co_return Unit{};
  logging.warning("Account write for " + std::string(name) + " failed: " + toUtf8(pushed.failure().message()), tag,
                  details("prefs_save_failed", "remote", entity));
  co_return makeFailure<UnknownFailure>(failureText);
}

std::function<void(std::exception_ptr)> unexpectedErrorLogger(LoggingService& logging, std::string_view what,
                                                              std::string_view tag) {
  return [&logging, what = std::string(what), tag = std::string(tag)](std::exception_ptr error) {
    logging.error("Unexpected error saving " + what + " setting: " + base::failure_message(error), tag,
                  LogDetails{.code = {}, .context = {}, .data = {}, .error = error, .stackTrace = {}});
  };
}

}  // namespace

std::optional<bool> cachedBooleanPreference(PreferencesLocalDataSource& cache, std::string_view name) {
  const std::optional<Preference> cached = findPreference(cache.readPreferences(), name);
  if (!cached) return std::nullopt;
  // A value of another kind counts as none.
  const base::Json& raw = (*cached)->value.get();
  if (raw.is_boolean()) return raw.get<bool>();
  return std::nullopt;
}

// Speak your own punctuation.

std::optional<bool> NoAutoPunctuationSetting::resolve() {
  if (const std::optional<bool> account = readAccountSnapshot()) {
    writeDeviceCache(*account);
    return account;
  }
  return readDeviceCache();
}

std::optional<bool> NoAutoPunctuationSetting::readAccountSnapshot() {
  if (stores_.cache == nullptr) return std::nullopt;
  try {
    return cachedBooleanPreference(*stores_.cache, kNoAutoPunctuationPreference);
  } catch (...) {
    stores_.logging.warning("Account snapshot read failed: " + base::failure_message(std::current_exception()),
                            kPunctuationSettingTag,
                            details("prefs_load_failed", "account", kNoAutoPunctuationDeviceKey,
                                    std::current_exception()));
    return std::nullopt;
  }
}

std::optional<bool> NoAutoPunctuationSetting::readDeviceCache() {
  if (stores_.device == nullptr) return std::nullopt;
  try {
    return readBooleanKey(*stores_.device, kNoAutoPunctuationDeviceKey);
  } catch (...) {
    stores_.logging.warning("Device cache read failed: " + base::failure_message(std::current_exception()),
                            kPunctuationSettingTag,
                            details("prefs_load_failed", "local", kNoAutoPunctuationDeviceKey,
                                    std::current_exception()));
    return std::nullopt;
  }
}

bool NoAutoPunctuationSetting::writeDeviceCache(bool value) {
  if (stores_.device == nullptr) return false;
  try {
    stores_.device->write(kNoAutoPunctuationDeviceKey, base::Json(value));
    return true;
  } catch (...) {
    stores_.logging.warning("Device cache write failed: " + base::failure_message(std::current_exception()),
                            kPunctuationSettingTag,
                            details("prefs_save_failed", "local", kNoAutoPunctuationDeviceKey,
                                    std::current_exception()));
    return false;
  }
}

bool NoAutoPunctuationSetting::isPromoted() {
  if (stores_.device == nullptr) return false;
  try {
    return readBooleanKey(*stores_.device, kNoAutoPunctuationPromotedKey).value_or(false);
  } catch (...) {
    return false;
  }
}

void NoAutoPunctuationSetting::markPromoted() {
  if (stores_.device == nullptr) return;
  try {
    stores_.device->write(kNoAutoPunctuationPromotedKey, base::Json(true));
  } catch (...) {
    // The check runs again at the next start; nothing is lost.
  }
}

QCoro::Task<Outcome<Unit>> NoAutoPunctuationSetting::promoteDeviceValue() {
  if (isPromoted()) co_return Unit{};
  if (stores_.cache != nullptr) {
    PreferencesLocalDataSource& cache = *stores_.cache;
    if (noAutoPunctuationLocked(cache, stores_.logging) || noAutoPunctuationHidden(cache, stores_.logging) ||
        !noAutoPunctuationEditable(cache, stores_.logging)) {
      co_return Unit{};
    }
  }
  if (readDeviceCache() != true) co_return Unit{};
  if (readAccountSnapshot() == true) {
    markPromoted();
    co_return Unit{};
  }
  QCoro::Task<Outcome<Unit>> saving = save(true);
  const Outcome<Unit> saved = co_await std::move(saving);
  if (saved.ok()) markPromoted();
  co_return saved;
}

QCoro::Task<Outcome<Unit>> NoAutoPunctuationSetting::save(bool value) {
  const bool deviceOk = writeDeviceCache(value);
  if (stores_.repository == nullptr) {
    if (deviceOk) co_return Unit{};
    co_return makeFailure<UnknownFailure>(kPunctuationDeviceFailure);
  }
  QCoro::Task<Outcome<Unit>> pushing =
      pushBoolean(*stores_.repository, kNoAutoPunctuationPreference, value, stores_.logging, kPunctuationSettingTag,
                  kNoAutoPunctuationDeviceKey, kPunctuationAccountFailure);
  Outcome<Unit> pushed = co_await std::move(pushing);
  if (pushed.ok() && !deviceOk) {
    stores_.logging.debug("Account write succeeded but device cache did not", kPunctuationSettingTag);
  }
  co_return pushed;
}

// Automatic clean-up.

std::optional<bool> BackgroundEditPreference::readAccountSnapshot() {
  if (stores_.cache == nullptr) return std::nullopt;
  try {
    // Rows not filled for this account in this run are not its choice, and
    // the state held so far may be the last account's: off, as the
    // post-edit service reads the same cache.
    if (!stores_.cache->isForSignedInAccount()) return false;
    return cachedBooleanPreference(*stores_.cache, kBackgroundEditPreference).value_or(false);
  } catch (...) {
    stores_.logging.warning("Account snapshot read failed: " + base::failure_message(std::current_exception()),
                            kBackgroundEditSettingTag,
                            details("prefs_load_failed", "account", kBackgroundEditPreference,
                                    std::current_exception()));
    return std::nullopt;
  }
}

QCoro::Task<Outcome<Unit>> BackgroundEditPreference::save(bool value) {
  if (stores_.repository == nullptr) co_return makeFailure<UnknownFailure>(kCleanUpSignedOut);
  QCoro::Task<Outcome<Unit>> pushing =
      pushBoolean(*stores_.repository, kBackgroundEditPreference, value, stores_.logging, kBackgroundEditSettingTag,
                  kBackgroundEditPreference, kCleanUpAccountFailure);
  co_return co_await std::move(pushing);
}

// The holders.

BooleanSettingHolder::~BooleanSettingHolder() {
  *mounted_ = false;
  stopFollowing();
}

void BooleanSettingHolder::setState(bool value) {
  if (value == state_) return;
  state_ = value;
  listeners_.notify(value);
}

OptimisticChange<bool> BooleanSettingHolder::changeTo(bool value, SettingErrorCallback onError,
                                                      std::function<QCoro::Task<Outcome<Unit>>()> save,
                                                      std::function<void(std::exception_ptr)> onUnexpectedError) {
  return OptimisticChange<bool>{
      .setState = [this](const bool& next) { setState(next); },
      .isMounted = mountedCheck(),
      .newValue = value,
      .currentValue = state_,
      .onError = std::move(onError),
      .save = std::move(save),
      .onUnexpectedError = std::move(onUnexpectedError),
  };
}

void BooleanSettingHolder::followCache(std::function<void()> onChange) {
  stopFollowing();
  if (cache_ == nullptr) return;
  cacheListener_ = cache_->listen([onChange = std::move(onChange)](std::uint64_t) { onChange(); });
}

void BooleanSettingHolder::stopFollowing() {
  if (cacheListener_ && cache_ != nullptr) cache_->unlisten(*cacheListener_);
  cacheListener_.reset();
}

NoAutoPunctuation::NoAutoPunctuation(NoAutoPunctuationSetting& setting, DetachedTasks& tasks, LoggingService& logging)
    : BooleanSettingHolder(setting.cache()), setting_(setting), tasks_(tasks), logging_(logging) {
  build();
}

void NoAutoPunctuation::build() {
  stopFollowing();
  if (cache_ != nullptr) {
    followCache([this] { setState(setting_.resolve().value_or(false)); });
    // Started before the first read: the read copies the account's value
    // to the device, and the promotion must see the device's own.
    tasks_.spawn([this] { return promoteThenRefresh(); });
  }
  state_ = setting_.resolve().value_or(false);
}

QCoro::Task<> NoAutoPunctuation::promoteThenRefresh() {
  const std::function<bool()> mounted = mountedCheck();
  QCoro::Task<Outcome<Unit>> promoting = setting_.promoteDeviceValue();
  co_await std::move(promoting);
  if (mounted()) setState(setting_.resolve().value_or(false));
}

OptimisticChange<bool> NoAutoPunctuation::punctuationChange(bool enabled, SettingErrorCallback onError) {
  NoAutoPunctuationSetting* setting = &setting_;
  return changeTo(enabled, std::move(onError), [setting, enabled] { return setting->save(enabled); },
                  unexpectedErrorLogger(logging_, "no-auto-punctuation", "NoAutoPunctuation"));
}

void NoAutoPunctuation::setEnabled(bool enabled, SettingErrorCallback onError) {
  applyOptimisticSetting(punctuationChange(enabled, std::move(onError)), tasks_);
}

QCoro::Task<std::optional<std::string>> NoAutoPunctuation::change(bool enabled) {
  return applyOptimisticSettingAndWait(punctuationChange(enabled, {}));
}

BackgroundEditEnabled::BackgroundEditEnabled(BackgroundEditPreference& setting, DetachedTasks& tasks,
                                             LoggingService& logging)
    : BooleanSettingHolder(setting.cache()), setting_(setting), tasks_(tasks), logging_(logging) {
  build();
}

void BackgroundEditEnabled::build() {
  stopFollowing();
  state_ = setting_.readAccountSnapshot().value_or(false);
  followCache([this] {
    // An unknown value keeps the current state.
    if (const std::optional<bool> snapshot = setting_.readAccountSnapshot()) setState(*snapshot);
  });
}

void BackgroundEditEnabled::setEnabled(bool enabled, SettingErrorCallback onError) {
  BackgroundEditPreference* setting = &setting_;
  applyOptimisticSetting(changeTo(enabled, std::move(onError), [setting, enabled] { return setting->save(enabled); },
                                  unexpectedErrorLogger(logging_, "background-edit", "BackgroundEditEnabled")),
                         tasks_);
}

ScratchpadEnabled::ScratchpadEnabled(SettingStores stores, DetachedTasks& tasks)
    : BooleanSettingHolder(stores.cache), stores_(stores), tasks_(tasks) {
  build();
}

void ScratchpadEnabled::build() {
  stopFollowing();
  state_ = resolve();
  followCache([this] { setState(resolve()); });
}

bool ScratchpadEnabled::resolve() {
  if (cache_ == nullptr) return true;
  try {
    return cachedBooleanPreference(*cache_, kScratchpadEnabledPreference).value_or(true);
  } catch (...) {
    stores_.logging.warning("Account snapshot read failed: " + base::failure_message(std::current_exception()),
                            "ScratchpadEnabled",
                            details("prefs_load_failed", "account", kScratchpadEnabledPreference,
                                    std::current_exception()));
    return true;
  }
}

void ScratchpadEnabled::setEnabled(bool enabled, SettingErrorCallback onError) {
  if (stores_.repository == nullptr) {
    stores_.logging.warning("PreferencesRepository not registered; cannot sync scratchpad_enabled",
                            "ScratchpadEnabled", details("prefs_save_failed", "server", kScratchpadEnabledPreference));
    if (onError) onError(std::string(kScratchpadNoRepository));
    return;
  }
  PreferencesRepository* repository = stores_.repository;
  applyOptimisticSetting(changeTo(enabled, std::move(onError),
                                  [repository, enabled] {
                                    return repository->updatePreference(std::string(kScratchpadEnabledPreference),
                                                                        base::Json(enabled), true);
                                  }),
                         tasks_);
}

ScratchpadAlwaysOn::ScratchpadAlwaysOn(SettingStores stores, DetachedTasks& tasks) : stores_(stores), tasks_(tasks) {
  build();
}

ScratchpadAlwaysOn::~ScratchpadAlwaysOn() {
  *mounted_ = false;
  if (cacheListener_ && stores_.cache != nullptr) stores_.cache->unlisten(*cacheListener_);
}

bool ScratchpadAlwaysOn::alwaysOn() const {
  return state_ && (*state_)->value.get().is_boolean() && (*state_)->value.get().get<bool>();
}

std::optional<Preference> ScratchpadAlwaysOn::cachedRecord() const {
  if (stores_.cache == nullptr) return std::nullopt;
  try {
    return findPreference(stores_.cache->readPreferences(), kScratchpadAlwaysOnPreference);
  } catch (...) {
    stores_.logging.warning("Account snapshot read failed: " + base::failure_message(std::current_exception()),
                            "ScratchpadAlwaysOn",
                            details("prefs_load_failed", "account", kScratchpadAlwaysOnPreference,
                                    std::current_exception()));
    return std::nullopt;
  }
}

void ScratchpadAlwaysOn::setState(std::optional<Preference> record) {
  if (record == state_) return;
  state_ = std::move(record);
  listeners_.notify(state_);
}

void ScratchpadAlwaysOn::build() {
  ++generation_;
  saving_ = false;
  if (cacheListener_ && stores_.cache != nullptr) stores_.cache->unlisten(*cacheListener_);
  cacheListener_.reset();
  if (stores_.cache != nullptr) cacheListener_ = stores_.cache->listen([this](std::uint64_t) { setState(cachedRecord()); });
  setState(cachedRecord());
}

void ScratchpadAlwaysOn::setValue(bool value, SettingErrorCallback onError) {
  if (saving_ || !state_) return;
  const Preference& record = *state_;
  if (record->value.get() == base::Json(value) || record->locked || record->hidden || !record->editable) return;
  if (stores_.repository == nullptr) {
    if (onError) onError(std::string(kScratchpadNoRepository));
    return;
  }
  saving_ = true;
  Preference previous = record;
  PreferenceFields changed = record.fields();
  changed.value = JsonValue(base::Json(value));
  setState(Preference(std::move(changed)));
  tasks_.spawn([this, previous = std::move(previous), value, generation = generation_,
                onError = std::move(onError)] { return save(previous, value, generation, onError); });
}

QCoro::Task<> ScratchpadAlwaysOn::save(Preference previous, bool value, std::uint64_t generation,
                                       SettingErrorCallback onError) {
  const std::shared_ptr<bool> mounted = mounted_;
  std::optional<Outcome<Unit>> outcome;
  bool threw = false;
  try {
    QCoro::Task<Outcome<Unit>> pushing =
        stores_.repository->updatePreference(std::string(kScratchpadAlwaysOnPreference), base::Json(value), true);
    outcome = co_await std::move(pushing);
  } catch (...) {
    threw = true;
  }
  if (!*mounted || generation != generation_) co_return;
  if (threw) {
    setState(previous);
    if (onError) onError(std::string(kUnexpectedSettingError));
  } else if (!outcome->ok()) {
    setState(previous);
    if (onError) onError(toUtf8(outcome->failure().message()));
  }
  saving_ = false;
}

CernerScratchpadDemoSetting::CernerScratchpadDemoSetting(LocalPreferences* device, LoggingService& logging)
    : BooleanSettingHolder(nullptr), device_(device), logging_(logging) {
  build();
}

void CernerScratchpadDemoSetting::build() {
  state_ = false;
  if (device_ == nullptr) return;
  try {
    state_ = readBooleanKey(*device_, kCernerDemoDeviceKey).value_or(false);
  } catch (...) {
    logging_.warning("Device cache read failed: " + base::failure_message(std::current_exception()),
                     "CernerScratchpadDemoSetting",
                     details("prefs_load_failed", "local", kCernerDemoDeviceKey, std::current_exception()));
  }
}

bool CernerScratchpadDemoSetting::setEnabled(bool enabled) {
  if (device_ == nullptr) return false;
  try {
    device_->write(kCernerDemoDeviceKey, base::Json(enabled));
  } catch (...) {
    logging_.warning("Device cache write failed: " + base::failure_message(std::current_exception()),
                     "CernerScratchpadDemoSetting",
                     details("prefs_save_failed", "local", kCernerDemoDeviceKey, std::current_exception()));
    return false;
  }
  setState(enabled);
  return true;
}

QCoro::Task<Outcome<Unit>> CernerScratchpadDemoSetting::setCernerDemoEnabled(bool enabled) {
  if (setEnabled(enabled)) co_return Unit{};
  co_return makeFailure<UnknownFailure>("Could not save the Cerner demo setting");
}

// The exclusion of the two switches.

namespace {

// Turning `target` on while `other` is on turns `other` off first.
template <class Target, class Other>
void switchExcluding(bool enabled, Target& target, Other& other, std::string_view otherOffTitle,
                     const SettingNotices& notices) {
  if (enabled && other.value()) {
    other.setEnabled(false, notices.error);
    if (notices.info) notices.info(std::string(otherOffTitle), std::string(kSettingsExclusionMessage));
  }
  target.setEnabled(enabled, notices.error);
}

}  // namespace

void switchAutomaticCleanUp(bool enabled, NoAutoPunctuation& punctuation, BackgroundEditEnabled& cleanUp,
                            const SettingNotices& notices) {
  switchExcluding(enabled, cleanUp, punctuation, "Speak your own punctuation turned off", notices);
}

void switchOwnPunctuation(bool enabled, NoAutoPunctuation& punctuation, BackgroundEditEnabled& cleanUp,
                          const SettingNotices& notices) {
  switchExcluding(enabled, punctuation, cleanUp, "Automatic clean-up turned off", notices);
}

}  // namespace app
