#pragma once
// One method call on a native channel, as the bridges and datasources make
// it: the reply's boolean, false for a missing reply, a platform error, a
// reply that is not a boolean, or no answer within the bound.
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

#include "uiruntime/channel/channel_value.h"
#include "uiruntime/channel/method_result.h"

namespace uiruntime {
class Messenger;
}

namespace app {

class Scheduler;

// Invokes `method` with `arguments` on one channel; none when there was no
// answer.
using ChannelInvoke = std::function<QCoro::Task<std::optional<uiruntime::MethodResult>>(
    std::string method, uiruntime::ChannelValue arguments)>;

ChannelInvoke channelInvoke(uiruntime::Messenger& messenger, std::string channelName);

bool boolReply(const std::optional<uiruntime::MethodResult>& reply);

QCoro::Task<bool> callForBool(const ChannelInvoke& invoke, std::string method, uiruntime::ChannelValue arguments);
// The same, false when no answer comes within `bound` on the scheduler's
// clock; a late answer is dropped.
QCoro::Task<bool> callForBoolWithin(ChannelInvoke invoke, std::string method, uiruntime::ChannelValue arguments,
                                    Scheduler& scheduler, std::chrono::milliseconds bound);

}  // namespace app
