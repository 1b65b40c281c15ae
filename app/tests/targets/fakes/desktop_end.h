/*
 * Puts a callback on the host side of a channel: an incoming call is noted by name and then
 * answered before the handler returns, while invoke() sends calls the other way over the same
 * channel.
 */
#pragma once
// The desktop program's end of one channel, answering by method name and
// recording the methods called.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

#include "uiruntime/channel/method_channel.h"

namespace app::test {

class DesktopEnd {
 public:
  DesktopEnd(uiruntime::Messenger& messenger, std::string_view name,
             std::function<uiruntime::MethodResult(const uiruntime::MethodCall&)> answer)
      : channel_(messenger, uiruntime::MessengerSide::Host, std::string(name)) {
    // The handler keeps this, so the object must stay at one address while the channel can call
    // it.
    channel_.setMethodCallHandler([this, answer = std::move(answer)](uiruntime::MethodCall call,
                                                                    uiruntime::MethodReply reply) {
      // Noted first, so the callback can already find its own call in methods.
      methods.push_back(call.method);
      reply.send(answer(call));
    });
  }
  QCoro::Task<std::optional<uiruntime::MethodResult>> invoke(std::string method, uiruntime::ChannelMap arguments) {
    return channel_.invoke(std::move(method), uiruntime::ChannelValue(std::move(arguments)));
  }
  std::vector<std::string> methods;

 private:
  uiruntime::MethodChannel channel_;
};

}  // namespace app::test
