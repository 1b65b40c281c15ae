#include "runner/instance/single_instance_channel.h"

#include <utility>

#include "runner/instance/single_instance.h"

namespace runner {

uiruntime::MethodResult HandleSingleInstanceCall(const uiruntime::MethodCall& call, SingleInstance& instance) {
  if (call.method == "markQuitting") {
    // Answered as success even when the mark could not be set.
    instance.SignalQuitting();
    return uiruntime::MethodResult::success();
  }
  return uiruntime::MethodResult::notImplemented();
}

std::unique_ptr<uiruntime::MethodChannel> RegisterSingleInstanceChannel(uiruntime::Messenger& messenger,
                                                                        SingleInstance& instance) {
  auto channel =
      std::make_unique<uiruntime::MethodChannel>(messenger, uiruntime::MessengerSide::Host, kSingleInstanceChannel);
  channel->setMethodCallHandler([&instance](uiruntime::MethodCall call, uiruntime::MethodReply reply) {
    reply.send(HandleSingleInstanceCall(call, instance));
  });
  return channel;
}

}  // namespace runner
