#include "app/targets/macro_mode_routing.h"

#include <string>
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
  QCoro::Task<bool> routed = routeToArmedDatasource(ArmedSwitch::macroMode, active);
  co_return co_await std::move(routed);
}

QCoro::Task<bool> TextDatasourceRouter::setTabInterceptActive(bool active) {
  QCoro::Task<bool> routed = routeToArmedDatasource(ArmedSwitch::tabIntercept, active);
  co_return co_await std::move(routed);
}

QCoro::Task<bool> TextDatasourceRouter::routeToArmedDatasource(ArmedSwitch which, bool active) {
  std::weak_ptr<TextDatasource>& memory =
      which == ArmedSwitch::macroMode ? macroModeDatasource_ : tabInterceptDatasource_;
  std::shared_ptr<TextDatasource> target = memory.lock();
  if (target == nullptr && current_) target = current_();
  if (active) {
    memory = target;
  } else {
    memory.reset();
  }
  if (target == nullptr) co_return false;
  if (which == ArmedSwitch::macroMode) {
    QCoro::Task<bool> sent = target->setMacroMode(active);
    co_return co_await std::move(sent);
  }
  QCoro::Task<bool> sent = target->setTabInterceptActive(active);
  co_return co_await std::move(sent);
}

QCoro::Task<bool> RemoteSessionDatasource::setMacroMode(bool active) {
  if (!co_await bridge_.waitUntilReady()) co_return false;
  const std::string method = "setMacroMode";
  const uiruntime::ChannelValue arguments = activeArgument(active);
  const auto reply = co_await bridge_.invoke(method, arguments);
  co_return boolReply(reply);
}

QCoro::Task<bool> RemoteSessionDatasource::simulateKeyPressBatch(std::int64_t keyCode, std::int64_t count, bool ctrl,
                                                                 bool shift, bool alt) {
  if (count < 1) co_return true;
  if (!co_await bridge_.waitUntilReady()) co_return false;
  const std::string method = "simulateKeyPress";
  const uiruntime::ChannelValue arguments = keyPressArguments(keyCode, count, ctrl, shift, alt);
  const auto reply = co_await bridge_.invoke(method, arguments);
  co_return boolReply(reply);
}

}  // namespace app
