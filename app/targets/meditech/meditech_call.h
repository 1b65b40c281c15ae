#pragma once
// The module's timed call on the local MEDITECH channel: every call is
// measured and counted by MeditechDiag, and none ever throws. A failure
// (a platform error, no answer, no answer within the bound, an exception)
// is logged by the recorder, for the first in a row and every tenth, and
// answered with none.
#include <chrono>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

#include "app/targets/bridge_call.h"
#include "app/targets/meditech/meditech_diag.h"

namespace app::meditech {

struct MeditechCallLinks {
  ChannelInvoke invoke;
  MeditechDiag& diag;
  Scheduler& scheduler;
  SteadyNow now;
  // Beyond the desktop program's own time-outs, which answer first.
  std::chrono::milliseconds bound{15000};
};

inline constexpr const char* kRpcTimedOut = "timed out";
inline constexpr const char* kRpcNoAnswer = "no answer";

// A platform error as its code + ": " + message; a method the host does not
// know as "not implemented"; none for a success.
std::optional<std::string> rpcErrorText(const std::optional<uiruntime::MethodResult>& reply);

// The answer's value (null when the host answered nothing); none on
// failure.
QCoro::Task<std::optional<uiruntime::ChannelValue>> callMeditech(MeditechCallLinks links, std::string name,
                                                                 uiruntime::ChannelValue arguments);

}  // namespace app::meditech
