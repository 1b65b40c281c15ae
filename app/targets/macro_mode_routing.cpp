#include "app/targets/macro_mode_routing.h"

#include <utility>

namespace app {

namespace {

uiruntime::ChannelValue activeArgument(bool active) {
  return uiruntime::ChannelValue(uiruntime::ChannelMap{{"active", uiruntime::ChannelValue(active)}});
}

uiruntime::ChannelValue keyPressArguments(std::int64_t keyCode, std::int64_t count, bool ctrl, bool shift, bool alt) {
  return uiruntime::ChannelValue(uiruntime::ChannelMap{
      {"vkCode", uiruntime::ChannelValue(keyCode)},
      {"ctrl", uiruntime::ChannelValue(ctrl)},
      {"shift", uiruntime::ChannelValue(shift)},
      {"alt", uiruntime::ChannelValue(alt)},
      {"count", uiruntime::ChannelValue(count)},
  });
}

}  // namespace

QCoro::Task<bool> TextDatasourceRouter::setMacroMode(bool active) {
  MacroModeTarget* target = macro_mode_datasource_ != nullptr ? macro_mode_datasource_ : current_();
  macro_mode_datasource_ = active ? target : nullptr;
  if (target == nullptr) co_return false;
  co_return co_await target->setMacroMode(active);
}

QCoro::Task<bool> LocalMacroMode::setMacroMode(bool active) {
  co_return co_await callForBool(ui_automation_, "setMacroMode", activeArgument(active));
}

QCoro::Task<bool> RemoteSessionDatasource::setMacroMode(bool active) {
  if (!co_await bridge_.waitUntilReady()) co_return false;
  const auto reply = co_await bridge_.invoke("setMacroMode", activeArgument(active));
  co_return boolReply(reply);
}

QCoro::Task<bool> RemoteSessionDatasource::simulateKeyPressBatch(std::int64_t keyCode, std::int64_t count, bool ctrl,
                                                                 bool shift, bool alt) {
  if (count < 1) co_return true;
  if (!co_await bridge_.waitUntilReady()) co_return false;
  const auto reply = co_await bridge_.invoke("simulateKeyPress", keyPressArguments(keyCode, count, ctrl, shift, alt));
  co_return boolReply(reply);
}

QCoro::Task<bool> CitrixMacroRouting::setMacroMode(bool active) {
  MacroModeTarget& target = meditech_focused_ ? meditech_ : static_cast<MacroModeTarget&>(remote_);
  co_return co_await target.setMacroMode(active);
}

QCoro::Task<bool> CitrixMacroRouting::simulateKeyPressBatch(std::int64_t keyCode, std::int64_t count, bool ctrl,
                                                            bool shift) {
  co_return co_await remote_.simulateKeyPressBatch(keyCode, count, ctrl, shift, false);
}

}  // namespace app
