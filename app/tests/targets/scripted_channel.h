#pragma once
// A channel whose replies a test scripts, one per call in order (none left:
// no answer), recording each call; a call can be held at a gate.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/targets/bridge_call.h"
#include "app/tests/core/fakes/manual_gate.h"
#include "uiruntime/plugins/listeners.h"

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

// An integer argument of a recorded call; -1 when it is missing or not an
// integer.
inline std::int64_t integerArgument(const ScriptedChannel::Call& call, const char* key) {
  const uiruntime::ChannelMap* map = call.arguments.map();
  const uiruntime::ChannelValue* value = map != nullptr ? map->find(key) : nullptr;
  if (value == nullptr) return -1;
  if (const auto* large = value->get<std::int64_t>()) return *large;
  if (const auto* small = value->get<std::int32_t>()) return *small;
  return -1;
}

// A stream subscription as the services hand them out: the listener stays
// until the handle goes. The listeners must outlive the handle.
template <class... Args>
std::shared_ptr<void> holdListener(uiruntime::Listeners<Args...>& listeners, std::function<void(Args...)> callback) {
  const uiruntime::ListenerId id = listeners.add(std::move(callback));
  return std::shared_ptr<void>(nullptr, [&listeners, id](void*) { listeners.remove(id); });
}

}  // namespace app::test
