#include "app/targets/bridge_call.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <utility>

#include "app/core/time/bounded_wait.h"
#include "uiruntime/channel/method_channel.h"

namespace app {

ChannelInvoke channelInvoke(uiruntime::Messenger& messenger, std::string channelName) {
  uiruntime::Messenger* held = &messenger;
  return [held, channelName = std::move(channelName)](std::string method, uiruntime::ChannelValue arguments)
             -> QCoro::Task<std::optional<uiruntime::MethodResult>> {
    uiruntime::MethodChannel channel(*held, uiruntime::MessengerSide::Engine, channelName);
    co_return co_await channel.invoke(std::move(method), std::move(arguments));
  };
}

bool boolReply(const std::optional<uiruntime::MethodResult>& reply) {
  if (!reply || !reply->isSuccess()) return false;
  const bool* value = reply->value().get<bool>();
  return value != nullptr && *value;
}

QCoro::Task<bool> callForBool(const ChannelInvoke& invoke, std::string method, uiruntime::ChannelValue arguments) {
  const std::optional<uiruntime::MethodResult> reply = co_await invoke(std::move(method), std::move(arguments));
  co_return boolReply(reply);
}

QCoro::Task<bool> callForBoolWithin(ChannelInvoke invoke, std::string method, uiruntime::ChannelValue arguments,
                                    Scheduler& scheduler, std::chrono::milliseconds bound) {
  // The answer lives beyond this frame: work that outlives the bound
  // still writes into it.
  auto answer = std::make_shared<bool>(false);
  std::function<QCoro::Task<>()> work = [invoke = std::move(invoke), method = std::move(method),
                                         arguments = std::move(arguments), answer]() -> QCoro::Task<> {
    *answer = co_await callForBool(invoke, method, arguments);
  };
  const BoundedResult outcome = co_await awaitWithin(std::move(work), scheduler, bound);
  co_return outcome.ok() && *answer;
}

uiruntime::ChannelValue offsetArgument(std::int64_t value) {
  return uiruntime::ChannelValue(static_cast<std::int32_t>(std::clamp<std::int64_t>(
      value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max())));
}

}  // namespace app
