#include "app/hotkeys/hotkey_service.h"

#include <algorithm>
#include <exception>
#include <utility>

#include <QUuid>

#include "app/core/logging/logging_service.h"
#include "app/hotkeys/hotkey_bindings.h"
#include "app/hotkeys/hotkey_repo.h"
#include "base/failure.h"

namespace app {

namespace {

constexpr std::string_view kTag = "HotkeyService";

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (const std::string& part : parts) {
    if (!out.empty()) out += separator;
    out += part;
  }
  return out;
}

std::string actionNames(const std::vector<HotkeyBinding>& bindings) {
  std::vector<std::string> names;
  for (const HotkeyBinding& b : bindings) names.emplace_back(hotkeyActionValueName(b->action));
  return join(names, ", ");
}

LogDetails withError(std::exception_ptr error) {
  return LogDetails{.code = {}, .context = {}, .data = {}, .error = error, .stackTrace = {}};
}

}  // namespace

HotkeyService::HotkeyService(HotkeyRepo& repo, uiruntime::GlobalHotkeys& facility, LoggingService& logging)
    : repo_(repo), facility_(facility), logging_(logging) {}

HotkeyService::~HotkeyService() {
  *alive_ = false;
  for (const Registered& r : registered_) {
    try {
      facility_.unregister(r.identifier);
    } catch (...) {
    }
  }
}

void HotkeyService::registerCallbacks(HotkeyAction action, Callback keyDown, Callback keyUp) {
  const bool withKeyUp = static_cast<bool>(keyUp);
  keyDown_[action] = std::move(keyDown);
  if (withKeyUp) keyUp_[action] = std::move(keyUp);
  logging_.debug("Registered callbacks for " + std::string(hotkeyActionValueName(action)) +
                     " (keyUp: " + (withKeyUp ? "true" : "false") + ")",
                 kTag);
}

void HotkeyService::removeCallbacks(HotkeyAction action) {
  keyDown_.erase(action);
  keyUp_.erase(action);
}

void HotkeyService::setAfterRegistrationHook(AfterRegistrationHook hook) { afterRegistration_ = std::move(hook); }

std::vector<HotkeyService::Group> HotkeyService::groupsOf(const std::vector<HotkeyBinding>& bindings) {
  std::vector<Group> groups;
  for (const HotkeyBinding& b : bindings) {
    if (!b->isEnabled || isFieldNavigationAction(b->action)) continue;
    const QString id = keyComboId(b);
    const auto it = std::find_if(groups.begin(), groups.end(), [&](const Group& g) { return g.comboId == id; });
    if (it == groups.end()) groups.push_back(Group{id, {b}});
    else it->bindings.push_back(b);
  }
  return groups;
}

void HotkeyService::runCallbacks(const std::vector<HotkeyAction>& actions, bool down) {
  if (paused_) return;
  for (HotkeyAction action : actions) {
    const std::map<HotkeyAction, Callback>& callbacks = down ? keyDown_ : keyUp_;
    const auto it = callbacks.find(action);
    if (it == callbacks.end() || !it->second) continue;
    // A callback may replace the callbacks while it runs.
    const Callback callback = it->second;
    callback();
  }
}

bool HotkeyService::registerShared(const Group& group) {
  if (group.bindings.empty()) return false;
  const HotkeyBinding& first = group.bindings.front();
  std::vector<HotkeyAction> actions;
  for (const HotkeyBinding& b : group.bindings) actions.push_back(b->action);
  uiruntime::Hotkey hotkey{.identifier = QUuid::createUuid().toString(QUuid::WithoutBraces),
                           .key = first->key,
                           .modifiers = {},
                           .scope = uiruntime::HotkeyScope::system};
  for (KeyId id : first->modifiers) {
    const std::optional<uiruntime::HotkeyModifier> modifier = toFacilityModifier(id);
    if (modifier && std::find(hotkey.modifiers.begin(), hotkey.modifiers.end(), *modifier) == hotkey.modifiers.end()) {
      hotkey.modifiers.push_back(*modifier);
    }
  }
  const std::weak_ptr<bool> alive = alive_;
  const auto handler = [this, alive, actions](bool down) {
    return [this, alive, actions, down] {
      const std::shared_ptr<bool> live = alive.lock();
      if (live && *live) runCallbacks(actions, down);
    };
  };
  const std::string combo = formatHotkeyCombo(first).toStdString();
  try {
    facility_.register_hotkey(hotkey, handler(true), handler(false));
  } catch (...) {
    logging_.error("Failed to register shared hotkey " + combo, kTag, withError(std::current_exception()));
    return false;
  }
  registered_.push_back(Registered{group.comboId, hotkey.identifier});
  logging_.debug("Registered shared hotkey: " + combo + " for " + std::to_string(actions.size()) + " action(s)", kTag);
  return true;
}

void HotkeyService::unregisterAll() {
  facility_.unregister_all();
  registered_.clear();
}

QCoro::Task<> HotkeyService::runAfterRegistration() {
  if (paused_ || !afterRegistration_) co_return;
  const AfterRegistrationHook hook = afterRegistration_;
  co_await hook();
}

void HotkeyService::publish(const std::vector<HotkeyBinding>& bindings) { bindingsStream_.notify(bindings); }

QCoro::Task<Outcome<Unit>> HotkeyService::initialize() {
  const std::shared_ptr<bool> alive = alive_;
  std::exception_ptr failure;
  try {
    const Outcome<std::vector<HotkeyBinding>> loaded = co_await repo_.getBindings();
    if (!*alive) co_return Unit{};
    if (!loaded.ok()) co_return loaded.failurePtr();
    const std::vector<HotkeyBinding>& bindings = loaded.value();
    std::vector<std::string> withCallbacks;
    for (const auto& [action, callback] : keyDown_) withCallbacks.emplace_back(hotkeyActionValueName(action));
    logging_.info("Initializing hotkeys - " + std::to_string(bindings.size()) +
                      " bindings found, callbacks registered: [" + join(withCallbacks, ", ") + "]",
                  kTag);
    unregisterAll();
    logging_.debug("Cleared all previous hotkey registrations", kTag);
    const std::vector<Group> groups = groupsOf(bindings);
    std::size_t enabled = 0;
    for (const Group& g : groups) enabled += g.bindings.size();
    int registered = 0;
    for (const Group& g : groups) {
      if (registerShared(g)) ++registered;
      logging_.debug("Registered hotkey for actions: " + actionNames(g.bindings), kTag);
    }
    logging_.info("Initialized " + std::to_string(registered) + " unique hotkeys (from " + std::to_string(enabled) +
                      " enabled bindings)",
                  kTag);
    publish(bindings);
    co_await runAfterRegistration();
    co_return Unit{};
  } catch (...) {
    failure = std::current_exception();
  }
  logging_.error("Failed to initialize hotkeys", kTag, withError(failure));
  co_return makeFailure<UnknownFailure>("Failed to initialize hotkeys: " + base::failure_message(failure));
}

QCoro::Task<> HotkeyService::reregister() {
  const std::shared_ptr<bool> alive = alive_;
  unregisterAll();
  const Outcome<std::vector<HotkeyBinding>> loaded = co_await repo_.getBindings();
  if (!*alive) co_return;
  if (!loaded.ok()) {
    logging_.error("Failed to load bindings for re-registration: " + toUtf8(loaded.failure().message()), kTag, {});
    co_return;
  }
  const std::vector<HotkeyBinding>& bindings = loaded.value();
  for (const HotkeyBinding& b : bindings) {
    if (!b->isEnabled || isFieldNavigationAction(b->action)) continue;
    std::vector<std::string> labels;
    for (KeyId id : b->modifiers) labels.push_back(uiruntime::keyLabel(id).toStdString());
    logging_.debug("Binding " + std::string(hotkeyActionValueName(b->action)) + ": keyComboId=" +
                       keyComboId(b).toStdString() + ", key=" + std::to_string(b->key) + ", modifiers=[" +
                       join(labels, ", ") + "]",
                   kTag);
  }
  const std::vector<Group> groups = groupsOf(bindings);
  for (const Group& g : groups) {
    logging_.debug("Group " + g.comboId.toStdString() + ": " + actionNames(g.bindings), kTag);
  }
  for (const Group& g : groups) registerShared(g);
  logging_.info("Re-registered " + std::to_string(groups.size()) + " unique hotkeys", kTag);
  co_await runAfterRegistration();
}

QCoro::Task<Outcome<Unit>> HotkeyService::updateBinding(HotkeyBinding binding) {
  const std::shared_ptr<bool> alive = alive_;
  std::exception_ptr failure;
  try {
    const Outcome<Unit> saved = co_await repo_.saveBinding(binding);
    if (!*alive) co_return Unit{};
    if (!saved.ok()) co_return saved.failurePtr();
    if (!paused_) co_await reregister();
    if (!*alive) co_return Unit{};
    const Outcome<std::vector<HotkeyBinding>> loaded = co_await repo_.getBindings();
    if (!*alive) co_return Unit{};
    if (loaded.ok()) publish(loaded.value());
    logging_.info("Updated hotkey: " + std::string(hotkeyActionValueName(binding->action)), kTag);
    co_return Unit{};
  } catch (...) {
    failure = std::current_exception();
  }
  logging_.error("Failed to update hotkey", kTag, withError(failure));
  co_return makeFailure<UnknownFailure>("Failed to update hotkey: " + base::failure_message(failure));
}

QCoro::Task<Outcome<Unit>> HotkeyService::setEnabled(HotkeyAction action, bool enabled) {
  const std::shared_ptr<bool> alive = alive_;
  std::exception_ptr failure;
  try {
    const Outcome<std::vector<HotkeyBinding>> loaded = co_await repo_.getBindings();
    if (!*alive) co_return Unit{};
    if (!loaded.ok()) co_return loaded.failurePtr();
    const std::vector<HotkeyBinding>& bindings = loaded.value();
    const auto it = std::find_if(bindings.begin(), bindings.end(), [&](const HotkeyBinding& b) { return b->action == action; });
    // Named: a temporary argument of a co_await is destroyed twice.
    const HotkeyBinding changed = withEnabled(it != bindings.end() ? *it : defaultBindingFor(action), enabled);
    co_return co_await updateBinding(changed);
  } catch (...) {
    failure = std::current_exception();
  }
  logging_.error("Failed to update hotkey", kTag, withError(failure));
  co_return makeFailure<UnknownFailure>("Failed to update hotkey: " + base::failure_message(failure));
}

QCoro::Task<Outcome<Unit>> HotkeyService::reload() {
  const std::shared_ptr<bool> alive = alive_;
  std::exception_ptr failure;
  try {
    if (!paused_) co_await reregister();
    if (!*alive) co_return Unit{};
    const Outcome<std::vector<HotkeyBinding>> loaded = co_await repo_.getBindings();
    if (!*alive) co_return Unit{};
    if (loaded.ok()) publish(loaded.value());
    co_return Unit{};
  } catch (...) {
    failure = std::current_exception();
  }
  logging_.error("Failed to reload hotkey bindings", kTag, withError(failure));
  co_return makeFailure<UnknownFailure>("Failed to reload hotkey bindings: " + base::failure_message(failure));
}

QCoro::Task<> HotkeyService::pause() {
  if (paused_) co_return;
  // The handlers run nothing from here on, before the plug-in lets go.
  paused_ = true;
  const std::size_t count = registered_.size();
  unregisterAll();
  logging_.debug("Hotkey callbacks paused - unregistered " + std::to_string(count) + " hotkeys", kTag);
}

QCoro::Task<> HotkeyService::resume() {
  if (!paused_) co_return;
  paused_ = false;
  co_await reregister();
  logging_.debug("Hotkey callbacks resumed - re-registered hotkeys", kTag);
}

uiruntime::ListenerId HotkeyService::listenToBindings(BindingsListener listener) {
  return bindingsStream_.add(std::move(listener));
}

void HotkeyService::stopListeningToBindings(uiruntime::ListenerId id) { bindingsStream_.remove(id); }

std::vector<QString> HotkeyService::registeredComboIds() const {
  std::vector<QString> out;
  for (const Registered& r : registered_) out.push_back(r.comboId);
  return out;
}

}  // namespace app
