#pragma once
// One method call on a native channel, as the bridges and datasources make
// it: the reply's boolean, false for a missing reply, a platform error, a
// reply that is not a boolean, or no answer within the bound.
#include <chrono>
#include <cstdint>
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

// A text offset or count as a channel's 32-bit integer, clamped to its
// range: the host's readers take a 32-bit integer and read a 64-bit one as
// absent (a selection's start and end would both read as 0).
uiruntime::ChannelValue offsetArgument(std::int64_t value);

QCoro::Task<bool> callForBool(const ChannelInvoke& invoke, std::string method, uiruntime::ChannelValue arguments);
// The same, false when no answer comes within `bound` on the scheduler's
// clock; a late answer is dropped.
QCoro::Task<bool> callForBoolWithin(ChannelInvoke invoke, std::string method, uiruntime::ChannelValue arguments,
                                    Scheduler& scheduler, std::chrono::milliseconds bound);

}  // namespace app
