#include "app/hotkeys/orchestrator_seams.h"

#include <algorithm>

#include "app/core/logging/logging_service.h"

namespace app {
namespace {

constexpr std::string_view kTag = "HotkeyOrch";

}  // namespace

QCoro::Task<Outcome<Unit>> NullDareduzivModeControl::setDareduzivMode(bool active, DareduzivModeKeys) {
  logging_.debug(std::string("No desktop dictation mode to set (active=") + (active ? "true" : "false") + ")", kTag);
  co_return Unit{};
}

uiruntime::ListenerId NullDareduzivModeControl::setKeyUpHandler(std::function<void()>) {
  logging_.debug("No native key release to listen to", kTag);
  return next_++;
}

uiruntime::ListenerId NullOverlayCtrl::setActionHandlers(OverlayActionHandlers) {
  logging_.debug("No overlay to take the action handlers", kTag);
  return next_++;
}

QCoro::Task<> NullTabNav::navigate(TabNavRequest request) {
  if (request.beforeNavigating) co_await request.beforeNavigating();
  logging_.debug("No field navigation (source=" + request.source + ")", kTag);
}

std::unique_ptr<MicStartTriggerSetting> nullMicStartTriggers() {
  return std::make_unique<FixedSetting<MicStartTriggers>>(MicStartTriggers::both);
}

std::unique_ptr<CernerDemoSwitch> nullCernerDemoSwitch() { return std::make_unique<FixedSetting<bool>>(false); }

void GlobalDemoHotkeys::registerHotkey(const uiruntime::Hotkey& hotkey, std::function<void()> keyDown) {
  facility_.register_hotkey(hotkey, std::move(keyDown), {});
  if (std::find(registered_.begin(), registered_.end(), hotkey.identifier) == registered_.end()) {
    registered_.push_back(hotkey.identifier);
  }
}

QCoro::Task<> GlobalDemoHotkeys::unregister(QString identifier) {
  std::erase(registered_, identifier);
  facility_.unregister(identifier);
  co_return;
}

}  // namespace app
