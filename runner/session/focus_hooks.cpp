#include "runner/session/focus_hooks.h"

#include "runner/log/native_log.h"
#include "uiruntime/channel/method_channel.h"

namespace runner {

void NullFocusHooks::InstallFocusHooks(std::function<void()>) {
  log_.NativeLogPrintf("[FocusHook] Focus hooks: object=%p foreground=%p", static_cast<void*>(nullptr),
                       static_cast<void*>(nullptr));
}

void NullFocusHooks::UninstallFocusHooks() { log_.NativeLogPrintf("[FocusHook] Focus hooks uninstalled"); }

void FocusChangeForwarder::onFocusEvent() const {
  if (teardown_active_.load() || channel_ == nullptr) return;
  channel_->send("onFocusChanged");
}

}  // namespace runner
