#include "app/hotkeys/hotkey_service.h"

#include "app/core/logging/logging_service.h"
#include "app/hotkeys/hotkey_bindings.h"
#include "app/hotkeys/hotkey_repo.h"

namespace app {

class HotkeyService::PassWaiters {};

HotkeyService::HotkeyService(HotkeyRepo& repo, uiruntime::GlobalHotkeys& facility, LoggingService& logging)
    : repo_(repo), facility_(facility), logging_(logging) {}

HotkeyService::~HotkeyService() { *alive_ = false; }

void HotkeyService::registerCallbacks(HotkeyAction action, Callback keyDown, Callback keyUp) {
  keyDown_[action] = std::move(keyDown);
  if (keyUp) keyUp_[action] = std::move(keyUp);
}

void HotkeyService::removeCallbacks(HotkeyAction action) {
  keyDown_.erase(action);
  keyUp_.erase(action);
}

void HotkeyService::setAfterRegistrationHook(AfterRegistrationHook hook) { afterRegistration_ = std::move(hook); }

QCoro::Task<Outcome<Unit>> HotkeyService::initialize() { co_return Unit{}; }
QCoro::Task<Outcome<Unit>> HotkeyService::updateBinding(HotkeyBinding) { co_return Unit{}; }
QCoro::Task<Outcome<Unit>> HotkeyService::setEnabled(HotkeyAction, bool) { co_return Unit{}; }
QCoro::Task<Outcome<Unit>> HotkeyService::reload() { co_return Unit{}; }
QCoro::Task<> HotkeyService::pause() {
  paused_ = true;
  co_return;
}
QCoro::Task<> HotkeyService::resume() {
  paused_ = false;
  co_return;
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
