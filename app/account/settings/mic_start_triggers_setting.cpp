/*
 * Keeps the mic start choice in memory and draws it from two stores: the account's cached
 * preferences first, the device copy second. The constructor runs build(), which subscribes to the
 * cache, so that a later cache change runs resolve() again and reaches listeners through
 * setState(). A local set() goes the other way: state and device copy first, then a detached push
 * through the repository, which writes to the cache as well.
 */
#include "app/account/settings/mic_start_triggers_setting.h"

#include <exception>

#include "app/account/settings/optimistic_setting.h"
#include "app/account/settings/preferences_local_data_source.h"
#include "app/core/logging/logging_service.h"
#include "app/core/preferences/local_preferences.h"
#include "base/failure.h"

namespace app {

namespace {

constexpr std::string_view kTag = "MicStartTriggers";

// `code` tells a failed load from a failed save, and `source` which copy was involved: "local" for
// the device, "server_snapshot" for the cached account value, "server" for the push.
LogDetails details(const char* code, const char* source, std::exception_ptr error = nullptr) {
  return LogDetails{.code = code,
                    .context = {},
                    .data = {{"source", LogValue(std::string(source))},
                             {"entity", LogValue(std::string("mic_start_triggers"))}},
                    .error = error,
                    .stackTrace = {}};
}

// A JSON value that is not a string, null included, counts as unrecognized just like an unknown
// text, so callers have one fallback path for both.
std::optional<MicStartTriggers> parse(const base::Json& value) {
  if (!value.is_string()) return std::nullopt;
  return decodeWire<MicStartTriggers>(value.get<std::string>());
}

// A string is logged without its JSON quotes; any other type is logged as its JSON text, so a
// stored 5 shows as 5.
std::string rawText(const base::Json& value) { return value.is_string() ? value.get<std::string>() : value.dump(); }

}  // namespace

MicStartTriggersSetting::MicStartTriggersSetting(MicStartTriggersDeps deps) : deps_(std::move(deps)) {
  state_ = build();
}

// Two ties are cut here: a detached save may still hold the shared flag and asks it before calling
// back into this object, and the cache holds a callback that captured `this`.
MicStartTriggersSetting::~MicStartTriggersSetting() {
  *mounted_ = false;
  stopListening();
}

// The cache must still exist at this point, so it has to outlive this object. Clearing the id
// makes a second call do nothing.
void MicStartTriggersSetting::stopListening() {
  if (cacheListener_ && deps_.cache != nullptr) deps_.cache->unlisten(*cacheListener_);
  cacheListener_.reset();
}

// Returns the value but leaves storing it to the caller. The old subscription goes first, since
// only the latest id is kept and an earlier callback could no longer be removed.
MicStartTriggers MicStartTriggersSetting::build() {
  stopListening();
  if (deps_.cache == nullptr) {
    deps_.logging.warning("PreferencesLocalDataSource not registered; using offline/client fallback", kTag,
                          details("prefs_load_failed", "local"));
    return readDeviceCache().value_or(MicStartTriggers::both);
  }
  cacheListener_ = deps_.cache->listen([this](std::uint64_t) { setState(resolve()); });
  return resolve();
}

// A recognized account value is copied to the device on each run, so the device copy can stand in
// later when the cache has no such row. An unrecognized one is logged and left out of the device
// copy, which then decides.
MicStartTriggers MicStartTriggersSetting::resolve() {
  if (deps_.cache != nullptr) {
    const std::optional<Preference> cached =
        findPreference(deps_.cache->readPreferences(), kMicStartTriggersPreference);
    if (cached) {
      const base::Json& raw = (*cached)->value.get();
      if (const std::optional<MicStartTriggers> parsed = parse(raw)) {
        writeDeviceCache(*parsed);
        return *parsed;
      }
      LogDetails logged = details("prefs_load_failed", "server_snapshot");
      logged.data.emplace_back("raw", LogValue(rawText(raw)));
      deps_.logging.warning("Unrecognized mic_start_triggers wire value: " + rawText(raw), kTag, std::move(logged));
    }
  }
  return readDeviceCache().value_or(MicStartTriggers::both);
}

// Nothing stored, an unknown text and a throwing read all end as none. No read error leaves this
// method, so construction goes on with the default.
std::optional<MicStartTriggers> MicStartTriggersSetting::readDeviceCache() {
  if (deps_.device == nullptr) return std::nullopt;
  try {
    const std::optional<base::Json> stored = deps_.device->read(kMicStartTriggersDeviceKey);
    if (!stored) return std::nullopt;
    if (const std::optional<MicStartTriggers> parsed = parse(*stored)) return parsed;
    LogDetails logged = details("prefs_load_failed", "local");
    logged.data.emplace_back("raw", LogValue(rawText(*stored)));
    deps_.logging.warning("Unrecognized mic_start_triggers cache value: " + rawText(*stored), kTag,
                          std::move(logged));
  } catch (...) {
    deps_.logging.warning("Sync load failed: " + base::failure_message(std::current_exception()), kTag,
                          details("prefs_load_failed", "local", std::current_exception()));
  }
  return std::nullopt;
}

// A failed write is logged and swallowed: the value in memory stands, and set() still goes on to
// its save.
void MicStartTriggersSetting::writeDeviceCache(MicStartTriggers value) {
  if (deps_.device == nullptr) return;
  try {
    deps_.device->write(kMicStartTriggersDeviceKey, base::Json(std::string(wireText(value))));
  } catch (...) {
    deps_.logging.warning("Save failed: " + base::failure_message(std::current_exception()), kTag,
                          details("prefs_save_failed", "local", std::current_exception()));
  }
}

// The equality check keeps listeners quiet when a cache announcement resolves to the value already
// shown. The state is stored before the call, so a listener that asks value() gets the new one.
void MicStartTriggersSetting::setState(MicStartTriggers value) {
  if (value == state_) return;
  state_ = value;
  listeners_.notify(value);
}

// Without a repository nothing changes, neither state nor device copy. `onError` must hold a
// callable, because that branch invokes it directly.
void MicStartTriggersSetting::set(MicStartTriggers value, std::function<void(const std::string&)> onError) {
  if (deps_.repository == nullptr) {
    deps_.logging.warning("PreferencesRepository not registered; cannot sync mic_start_triggers", kTag,
                          details("prefs_save_failed", "server"));
    onError("Couldn't sync the mic start setting to your account.");
    return;
  }
  PreferencesRepository* repository = deps_.repository;
  // The callbacks share ownership of the flag, so it can still be read after this object is gone.
  std::shared_ptr<bool> mounted = mounted_;
  applyOptimisticSetting(
      OptimisticChange<MicStartTriggers>{
          .setState =
              [this](const MicStartTriggers& next) {
                setState(next);
                writeDeviceCache(next);
              },
          .isMounted = [mounted] { return *mounted; },
          .newValue = value,
          .currentValue = state_,
          .onError = std::move(onError),
          .save =
              [repository, value] {
                return repository->updatePreference(std::string(kMicStartTriggersPreference),
                                                    base::Json(std::string(wireText(value))), true);
              },
          .onUnexpectedError = {},
      },
      deps_.tasks);
}

}  // namespace app
