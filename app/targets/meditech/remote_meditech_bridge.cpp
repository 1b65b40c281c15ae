/*
 * Passes the session's focus and connection reports to the shared base handling and sends calls
 * through the plain channel invoke.
 */
#include "app/targets/meditech/remote_meditech_bridge.h"

#include "uiruntime/channel/channel_args.h"

namespace app::meditech {

uiruntime::MethodResult RemoteMeditechBridge::handleIncomingCall(const uiruntime::MethodCall& call) {
  const uiruntime::ChannelMap* arguments = uiruntime::ArgumentMap(call.arguments);
  if (call.method == "onMeditechFocusChanged") applyFocusCall(arguments);
  else if (call.method == "onMeditechConnectionChanged") applyConnectionCall(arguments);
  // Reports of other names are answered with success too, so the host sees no error for them.
  return uiruntime::MethodResult::success();
}

QCoro::Task<std::optional<uiruntime::ChannelValue>> RemoteMeditechBridge::call(std::string method,
                                                                               uiruntime::ChannelValue arguments) {
  std::optional<uiruntime::MethodResult> reply;
  // A throw leaves `reply` empty, so it ends in the same none as an unsuccessful answer.
  try {
    reply = co_await invoke_(std::move(method), std::move(arguments));
  } catch (...) {
    reply.reset();
  }
  if (!reply || !reply->isSuccess()) co_return std::nullopt;
  co_return reply->value();
}

}  // namespace app::meditech
