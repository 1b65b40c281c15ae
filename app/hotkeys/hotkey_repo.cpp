#include "app/hotkeys/hotkey_repo.h"

#include <exception>
#include <utility>

#include "app/core/logging/logging_service.h"
#include "app/core/time/detached_tasks.h"
#include "app/hotkeys/hotkey_bindings.h"
#include "app/shell/registration/pending_services.h"
#include "base/failure.h"

namespace app {

namespace {

constexpr std::string_view kTag = "HotkeyRepo";

LogDetails storeFailure(std::string code, std::exception_ptr error, bool reset) {
  LogData context{{"entity", "hotkey"}, {"source", "local"}};
  if (reset) context.emplace_back("operation", "reset");
  return LogDetails{.code = std::move(code), .context = std::move(context), .data = {}, .error = error, .stackTrace = {}};
}

std::optional<HotkeyAction> actionOfValueName(const Text& name) { return memberByName<HotkeyAction>(toUtf8(name)); }

// The key of a stored name, or none when the value is not a name that
// reads.
std::optional<KeyId> storedKey(const base::Json& value) {
  if (!value.is_string()) return std::nullopt;
  const std::string& name = value.get_ref<const std::string&>();
  if (name.size() > kMaxHotkeyKeyNameLength) return std::nullopt;
  return uiruntime::parseHotkeyKeyName(QString::fromStdString(name));
}

}  // namespace

HotkeyBindingEntity hotkeyRowOf(const HotkeyBinding& binding, std::int64_t id) {
  return HotkeyBindingEntity{.id = id,
                             .tarvikAccountId = 0,
                             .actionName = toText(hotkeyActionValueName(binding->action)),
                             .modifierKeyIds = modifierKeys(binding),
                             .keyId = binding->key,
                             .isEnabled = binding->isEnabled};
}

std::optional<HotkeyBinding> hotkeyBindingOfRow(const HotkeyBindingEntity& row) {
  const std::optional<HotkeyAction> action = actionOfValueName(row.actionName);
  if (!action) return std::nullopt;
  std::vector<KeyId> modifiers;
  for (KeyId id : row.modifierKeyIds) {
    if (uiruntime::knownKey(id) != nullptr) modifiers.push_back(id);
  }
  const KeyId key = uiruntime::knownKey(row.keyId) != nullptr ? row.keyId : uiruntime::keyids::kSpace;
  return HotkeyBinding(
      {.action = *action, .modifiers = Set<KeyId>(std::move(modifiers)), .key = key, .isEnabled = row.isEnabled});
}

std::vector<HotkeyBinding> parseHotkeyPreference(const base::Json& preference) {
  std::vector<HotkeyBinding> out = defaultHotkeyBindings();
  if (!preference.is_object()) return out;
  for (HotkeyBinding& binding : out) {
    const auto member = preference.find(std::string(hotkeyActionWireName(binding->action)));
    if (member == preference.end() || !member->is_object()) continue;
    const auto keyValue = member->find("key");
    const std::optional<KeyId> key = keyValue == member->end() ? std::nullopt : storedKey(*keyValue);
    if (!key) continue;
    HotkeyBinding parsed = withKey(binding, *key);
    const auto modifiers = member->find("modifiers");
    if (modifiers != member->end() && modifiers->is_array()) parsed = withModifiers(parsed, parseModifierNames(*modifiers));
    const auto enabled = member->find("enabled");
    if (enabled != member->end() && enabled->is_boolean()) parsed = withEnabled(parsed, enabled->get<bool>());
    binding = std::move(parsed);
  }
  return out;
}

base::Json hotkeyPreferenceOf(const std::vector<HotkeyBinding>& bindings, const base::Json* otherPlatform) {
  base::Json map = base::Json::object();
  for (const HotkeyBinding& binding : bindings) {
    if (!differsFromDefault(binding)) continue;
    const std::optional<QString> keyName = uiruntime::hotkeyKeyName(binding->key);
    if (!keyName) continue;
    base::Json modifiers = base::Json::array();
    for (const QString& name : storedModifierNames(binding)) modifiers.push_back(name.toStdString());
    map[std::string(hotkeyActionWireName(binding->action))] =
        base::Json{{"enabled", binding->isEnabled}, {"modifiers", std::move(modifiers)}, {"key", keyName->toStdString()}};
  }
  if (otherPlatform != nullptr) map[std::string(kOtherPlatformMember)] = *otherPlatform;
  return map;
}

SyncedHotkeyRepo::SyncedHotkeyRepo(UserScopedBox<HotkeyBindingEntity>& rows, PreferencesLocalDS& cache,
                                   PreferencesRepository& preferences, LoggingService& logging, DetachedTasks& tasks,
                                   SyncFailedHandler syncFailed)
    : rows_(rows),
      cache_(cache),
      preferences_(preferences),
      logging_(logging),
      tasks_(tasks),
      syncFailed_(std::move(syncFailed)) {}

SyncedHotkeyRepo::~SyncedHotkeyRepo() { *alive_ = false; }

std::optional<base::Json> SyncedHotkeyRepo::readServerPreference() {
  for (const CachedPreference& preference : cache_.readAll()) {
    if (preference.name != kHotkeyPreferenceName) continue;
    if (preference.value.is_object()) return preference.value;
    return std::nullopt;
  }
  return std::nullopt;
}

std::vector<HotkeyBindingEntity> SyncedHotkeyRepo::accountRows() { return rows_.query().find(); }

QCoro::Task<Outcome<std::vector<HotkeyBinding>>> SyncedHotkeyRepo::getBindings() {
  std::exception_ptr failure;
  try {
    rows_.requireAccountId();
    std::optional<base::Json> server = readServerPreference();
    std::vector<HotkeyBindingEntity> rows = accountRows();
    if (!server) {
      std::map<HotkeyAction, HotkeyBinding> stored;
      for (const HotkeyBindingEntity& row : rows) {
        std::optional<HotkeyBinding> binding = hotkeyBindingOfRow(row);
        if (!binding) {
          logging_.warning("Ignored a stored hotkey of unknown action " + toUtf8(row.actionName), kTag, {});
          continue;
        }
        stored.insert_or_assign((*binding)->action, std::move(*binding));
      }
      std::vector<HotkeyBinding> result = defaultHotkeyBindings();
      for (HotkeyBinding& binding : result) {
        if (const auto it = stored.find(binding->action); it != stored.end()) binding = it->second;
      }
      logging_.debug("Loaded " + std::to_string(rows.size()) + " saved, " + std::to_string(result.size()) +
                         " total hotkeys (server prefs not yet available)",
                     kTag);
      co_return result;
    }
    lastKnownServerMap_ = *server;
    std::vector<HotkeyBinding> parsed = parseHotkeyPreference(*server);
    std::map<Text, std::int64_t> ids;
    for (const HotkeyBindingEntity& row : rows) ids.insert_or_assign(row.actionName, row.id);
    std::vector<HotkeyBindingEntity> mirrored;
    for (const HotkeyBinding& binding : parsed) {
      const auto id = ids.find(toText(hotkeyActionValueName(binding->action)));
      mirrored.push_back(hotkeyRowOf(binding, id == ids.end() ? 0 : id->second));
    }
    rows_.putAll(mirrored);
    logging_.debug("Loaded " + std::to_string(parsed.size()) + " hotkeys from server preference", kTag);
    co_return parsed;
  } catch (...) {
    failure = std::current_exception();
  }
  logging_.error("Failed to get hotkeys", kTag, storeFailure("hotkey_load_failed", failure, false));
  co_return makeFailure<UnknownFailure>("Failed to load hotkey bindings: " + base::failure_message(failure));
}

QCoro::Task<Outcome<Unit>> SyncedHotkeyRepo::saveBinding(HotkeyBinding binding) {
  std::exception_ptr failure;
  try {
    const Text actionName = toText(hotkeyActionValueName(binding->action));
    std::int64_t id = 0;
    for (const HotkeyBindingEntity& row : accountRows()) {
      if (row.actionName == actionName) {
        id = row.id;
        break;
      }
    }
    HotkeyBindingEntity row = hotkeyRowOf(binding, id);
    rows_.put(row);
    logging_.debug("Saved hotkey: " + std::string(hotkeyActionValueName(binding->action)), kTag);
    send(Send::push);
    co_return Unit{};
  } catch (...) {
    failure = std::current_exception();
  }
  logging_.error("Failed to save hotkey", kTag, storeFailure("hotkey_save_failed", failure, false));
  co_return makeFailure<UnknownFailure>("Failed to save hotkey binding: " + base::failure_message(failure));
}

QCoro::Task<Outcome<Unit>> SyncedHotkeyRepo::resetToDefaults() {
  std::exception_ptr failure;
  try {
    rows_.requireAccountId();
    rows_.query().remove();
    logging_.info("Reset hotkeys to defaults", kTag);
    send(Send::reset);
    co_return Unit{};
  } catch (...) {
    failure = std::current_exception();
  }
  logging_.error("Failed to reset hotkeys", kTag, storeFailure("hotkey_save_failed", failure, true));
  co_return makeFailure<UnknownFailure>("Failed to reset hotkey bindings: " + base::failure_message(failure));
}

base::Json SyncedHotkeyRepo::buildPushMap() {
  std::vector<HotkeyBinding> bindings;
  for (const HotkeyBindingEntity& row : accountRows()) {
    if (std::optional<HotkeyBinding> binding = hotkeyBindingOfRow(row)) bindings.push_back(std::move(*binding));
  }
  const base::Json* other = nullptr;
  if (lastKnownServerMap_) {
    const auto member = lastKnownServerMap_->find(std::string(kOtherPlatformMember));
    if (member != lastKnownServerMap_->end()) other = &*member;
  }
  return hotkeyPreferenceOf(bindings, other);
}

void SyncedHotkeyRepo::send(Send kind) {
  if (std::optional<base::Json> server = readServerPreference()) lastKnownServerMap_ = std::move(server);
  // Until the next preference sync the rows win.
  cache_.remove(kHotkeyPreferenceName);
  base::Json map;
  if (kind == Send::push) {
    map = buildPushMap();
  } else {
    map = base::Json::object();
    if (lastKnownServerMap_) {
      const auto member = lastKnownServerMap_->find(std::string(kOtherPlatformMember));
      if (member != lastKnownServerMap_->end()) map[std::string(kOtherPlatformMember)] = *member;
    }
  }
  const bool cleared = kind == Send::reset && map.empty();
  if (cleared) lastKnownServerMap_.reset();
  else lastKnownServerMap_ = map;
  base::Json sent = cleared ? base::Json(nullptr) : std::move(map);
  tasks_.spawn([this, kind, sent = std::move(sent)]() mutable -> QCoro::Task<> {
    return awaitReply(kind, std::move(sent));
  });
}

QCoro::Task<> SyncedHotkeyRepo::awaitReply(Send kind, base::Json sent) {
  const std::shared_ptr<bool> alive = alive_;
  Outcome<Unit> outcome = Unit{};
  std::exception_ptr thrown;
  // Named before the await (g++ 12 and temporaries in co_await).
  std::string preference(kHotkeyPreferenceName);
  try {
    outcome = co_await preferences_.updatePreference(std::move(preference), std::move(sent), false);
  } catch (...) {
    thrown = std::current_exception();
  }
  if (!*alive) co_return;
  if (thrown) outcome = makeFailure<UnknownFailure>(base::failure_message(thrown));
  if (!outcome.ok()) {
    const std::string message = toUtf8(outcome.failure().message());
    const std::string what =
        kind == Send::push ? "Server push for dareduziv_hotkeys" : "Server reset for dareduziv_hotkeys";
    logging_.warning(what + " failed: " + message, kTag, {});
    if (syncFailed_) syncFailed_(message);
    co_return;
  }
  logging_.debug(kind == Send::push ? "Server push for dareduziv_hotkeys succeeded"
                                    : "Server reset for current-platform hotkeys succeeded",
                 kTag);
}

}  // namespace app
