#include "app/hotkeys/handheld/handheld_mic_button_config.h"

#include <exception>
#include <utility>

#include "app/core/logging/logging_service.h"
#include "app/core/time/detached_tasks.h"
#include "app/shell/registration/pending_services.h"
#include "app/store/db/secure_storage.h"
#include "base/json.h"

namespace app {
namespace {

using C = HandheldMicDeviceCategory;

constexpr std::string_view kTag = "HandheldMicButtonConfig";
constexpr std::string_view kLegacyTag = "PreferredLegacyPowerMic";

// An array's texts; an entry that is not text reads as "Not Assigned".
HandheldActionList textsOf(const base::Json& array) {
  HandheldActionList out;
  out.reserve(array.size());
  for (const base::Json& entry : array) {
    out.push_back(entry.is_string() ? entry.get<std::string>() : std::string(kNotAssigned));
  }
  return out;
}

std::string at(const HandheldActionList& list, std::size_t index) { return index < list.size() ? list[index] : ""; }

// The local cache's upgrades of old default lists; each only on a list of
// the layout's length.
bool migrate(HandheldConfigMap& config) {
  bool changed = false;
  const auto fits = [&](C category) -> HandheldActionList* {
    const auto found = config.find(memberName(category));
    if (found == config.end() || found->second.size() != buttonLayout(category).size()) return nullptr;
    return &found->second;
  };
  const auto replace = [&](HandheldActionList& list, C category, std::string_view button, std::string_view from,
                           std::string_view to) {
    const std::size_t index = *storageIndexOf(category, button);
    if (list[index] != from) return;
    list[index] = std::string(to);
    changed = true;
  };
  if (HandheldActionList* list = fits(C::powerMic4)) {
    replace(*list, C::powerMic4, "ButtonC", kNotAssigned, "Contextual Edit");
    replace(*list, C::powerMic4, "ButtonA", kNotAssigned, "Undo");
    replace(*list, C::powerMic4, "StartStop", "Pause", "Record");
  }
  if (HandheldActionList* list = fits(C::powerMic3)) {
    replace(*list, C::powerMic3, "BottomRightCustom", kNotAssigned, "Contextual Edit");
    replace(*list, C::powerMic3, "CustomLeft", kNotAssigned, "Undo");
  }
  if (HandheldActionList* list = fits(C::speechMike)) {
    const std::size_t f3 = *storageIndexOf(C::speechMike, "F3");
    const std::size_t f4 = *storageIndexOf(C::speechMike, "F4");
    if (at(*list, f3) == "New line" && at(*list, f4) == "Contextual Edit") {
      std::swap((*list)[f3], (*list)[f4]);
      changed = true;
    }
  }
  return changed;
}

}  // namespace

std::optional<std::string> SecureStoragePreferenceTexts::read(std::string_view key) { return storage_.read(key); }

QCoro::Task<Outcome<Unit>> SecureStoragePreferenceTexts::write(std::string key, std::string value) {
  try {
    storage_.write(key, value);
  } catch (const std::exception& e) {
    co_return makeFailure<StorageFailure>(e.what());
  }
  co_return Unit{};
}

std::string encodeHandheldConfig(const HandheldConfigMap& config) {
  base::Json object = base::Json::object();
  for (const auto& [key, list] : config) object[key] = list;
  return object.dump();
}

HandheldConfigMap HandheldMicButtonConfig::defaults() {
  HandheldConfigMap out;
  for (const C category : allMembers<C>()) out.emplace(memberName(category), defaultActionsOf(category));
  return out;
}

HandheldConfigMap HandheldMicButtonConfig::withActions(HandheldConfigMap config, HandheldMicDeviceCategory category,
                                                       HandheldActionList actions) {
  config[std::string(memberName(category))] = std::move(actions);
  return config;
}

HandheldConfigMap HandheldMicButtonConfig::nonDefaultEntries(const HandheldConfigMap& config) {
  const HandheldConfigMap standard = defaults();
  HandheldConfigMap out;
  for (const auto& [key, list] : config) {
    const auto found = standard.find(key);
    if (found != standard.end() && found->second == list) continue;
    out.emplace(key, list);
  }
  return out;
}

HandheldMicButtonConfig::HandheldMicButtonConfig(HandheldMicButtonConfigDeps deps) : deps_(deps) { value_ = load(); }

HandheldConfigMap HandheldMicButtonConfig::load() {
  for (const CachedPreference& cached : deps_.cachedServer.readAll()) {
    if (cached.name != kHandheldServerPreference) continue;
    if (!cached.value.is_object()) break;
    HandheldConfigMap config = defaults();
    for (const C category : allMembers<C>()) {
      const auto found = cached.value.find(memberName(category));
      if (found != cached.value.end() && found->is_array()) config[std::string(memberName(category))] = textsOf(*found);
    }
    cacheLocally(config);
    return config;
  }
  if (std::optional<HandheldConfigMap> local = loadLocal()) return *local;
  return defaults();
}

std::optional<HandheldConfigMap> HandheldMicButtonConfig::loadLocal() {
  try {
    const std::optional<std::string> text = deps_.local.read(kHandheldConfigKey);
    if (!text) return std::nullopt;
    base::JsonParseError error;
    const base::Json decoded = base::parse_outside_json(*text, error);
    if (decoded.is_discarded()) throw std::runtime_error("FormatException: " + error.message);
    if (!decoded.is_object()) return std::nullopt;
    HandheldConfigMap kept;
    for (const auto& [key, value] : decoded.items()) {
      if (value.is_array()) kept.emplace(key, textsOf(value));
    }
    if (kept.empty()) return std::nullopt;
    if (migrate(kept)) {
      cacheLocally(kept);
      deps_.logging.info("Migrated persisted handheld config (contextual edit defaults)", kTag);
    }
    HandheldConfigMap config = defaults();
    for (auto& [key, list] : kept) config[key] = std::move(list);
    return config;
  } catch (...) {
    deps_.logging.warning("Sync load failed: " + errorText(std::current_exception()), kTag,
                          LogDetails{.code = "prefs_load_failed",
                                     .context = {},
                                     .data = {{"source", LogValue(std::string("local"))},
                                              {"entity", LogValue(std::string("handheld_mic_config"))}},
                                     .error = std::current_exception(),
                                     .stackTrace = {}});
    return std::nullopt;
  }
}

void HandheldMicButtonConfig::cacheLocally(const HandheldConfigMap& config) {
  LocalPreferenceTexts& local = deps_.local;
  LoggingService& logging = deps_.logging;
  std::string text = encodeHandheldConfig(config);
  deps_.detached.spawn([&local, &logging, text = std::move(text)]() -> QCoro::Task<> {
    const Outcome<Unit> written = co_await local.write(std::string(kHandheldConfigKey), text);
    if (!written.ok()) {
      logging.warning("Cache write-through failed: " + toUtf8(written.failure().message()), kTag, LogDetails{});
    }
  });
}

std::optional<HandheldActionList> HandheldMicButtonConfig::actionsFor(HandheldMicDeviceCategory category) const {
  const auto found = value_.find(memberName(category));
  if (found == value_.end()) return std::nullopt;
  return found->second;
}

QCoro::Task<> HandheldMicButtonConfig::save(HandheldMicDeviceCategory category, HandheldActionList actions,
                                            HandheldErrorCallback onError) {
  value_ = withActions(std::move(value_), category, std::move(actions));
  listeners_.notify(value_);
  const Outcome<Unit> written = co_await deps_.local.write(std::string(kHandheldConfigKey), encodeHandheldConfig(value_));
  if (!written.ok()) {
    deps_.logging.warning(
        "Save failed: Failed to save mic button config: " + toUtf8(written.failure().message()), kTag,
        LogDetails{.code = "prefs_save_failed",
                   .context = {},
                   .data = {{"source", LogValue(std::string("local"))},
                            {"entity", LogValue(std::string("handheld_mic_config"))}},
                   .error = {},
                   .stackTrace = {}});
    if (onError) onError("Couldn't save mic button settings on this device.");
  }
  deps_.detached.spawn([this, onError]() -> QCoro::Task<> { co_await pushToServer(onError); });
}

QCoro::Task<> HandheldMicButtonConfig::pushToServer(HandheldErrorCallback onError) {
  if (deps_.repo == nullptr) co_return;
  const HandheldConfigMap changed = nonDefaultEntries(value_);
  base::Json value = nullptr;
  if (!changed.empty()) value = base::parse_json(encodeHandheldConfig(changed));
  const Outcome<Unit> pushed =
      co_await deps_.repo->updatePreference(std::string(kHandheldServerPreference), std::move(value), false);
  if (pushed.ok()) {
    deps_.logging.debug("Server push for dareduziv_mic_configs succeeded", kTag);
    co_return;
  }
  deps_.logging.warning("Server push for dareduziv_mic_configs failed: " + toUtf8(pushed.failure().message()), kTag,
                        LogDetails{});
  if (onError) onError("Couldn't sync mic button settings to your account.");
}

PreferredLegacyPowerMic::PreferredLegacyPowerMic(LocalPreferenceTexts* local, LoggingService& logging)
    : local_(local), logging_(logging) {
  if (local_ == nullptr) return;
  try {
    const std::optional<std::string> stored = local_->read(kPreferredLegacyKey);
    if (stored == "powerMic2") value_ = C::powerMic2;
    if (stored == "powerMic3") value_ = C::powerMic3;
  } catch (...) {
    value_.reset();
  }
}

QCoro::Task<bool> PreferredLegacyPowerMic::setPreferred(HandheldMicDeviceCategory category,
                                                        HandheldErrorCallback onError) {
  if (category != C::powerMic2 && category != C::powerMic3) co_return false;
  value_ = category;
  if (local_ == nullptr) co_return true;
  const Outcome<Unit> written =
      co_await local_->write(std::string(kPreferredLegacyKey), std::string(memberName(category)));
  if (written.ok()) co_return true;
  logging_.warning("Failed to persist PowerMic II/III preference: " + toUtf8(written.failure().message()),
                   kLegacyTag, LogDetails{});
  if (onError) onError("Couldn't save PowerMic II/III preference on this device.");
  co_return false;
}

}  // namespace app
