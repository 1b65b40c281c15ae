#pragma once
// A channel whose replies a test scripts, one per call in order (none left:
// no answer), recording each call; a call can be held at a gate.
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "app/targets/bridge_call.h"
#include "app/tests/core/fakes/manual_gate.h"

namespace app::test {

class ScriptedChannel {
 public:
  struct Call {
    std::string method;
    uiruntime::ChannelValue arguments;
  };

  ChannelInvoke invoke() {
    return [this](std::string method, uiruntime::ChannelValue arguments) {
      return answer(this, std::move(method), std::move(arguments));
    };
  }

  std::deque<std::optional<uiruntime::MethodResult>> replies;
  std::vector<Call> calls;
  // When set, each call waits here before it answers.
  ManualGate* gate = nullptr;

 private:
  static QCoro::Task<std::optional<uiruntime::MethodResult>> answer(ScriptedChannel* self, std::string method,
                                                                    uiruntime::ChannelValue arguments) {
    self->calls.push_back(Call{std::move(method), std::move(arguments)});
    std::optional<uiruntime::MethodResult> reply;
    if (!self->replies.empty()) {
      reply = self->replies.front();
      self->replies.pop_front();
    }
    if (self->gate != nullptr) co_await self->gate->wait();
    co_return reply;
  }
};

}  // namespace app::test
