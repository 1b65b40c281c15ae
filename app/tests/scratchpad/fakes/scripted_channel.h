#pragma once
// The desktop program's side of the scratchpad's channel, scripted: each
// method answers a set reply (a value, a platform error, or no handler)
// or hangs at a gate until the test opens it. Unscripted methods are not
// served. Every call is recorded with its arguments.
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/targets/bridge_call.h"
#include "app/tests/core/fakes/manual_gate.h"

namespace app::test {

class ScriptedScratchpadChannel {
 public:
  struct Script {
    // The replies in turn; the last one repeats.
    std::vector<uiruntime::MethodResult> replies;
    ManualGate* hold = nullptr;
  };
  struct Call {
    std::string method;
    uiruntime::ChannelValue arguments;
  };

  void answer(const std::string& method, uiruntime::ChannelValue value) {
    scripts_[method] = Script{{uiruntime::MethodResult::success(std::move(value))}, nullptr};
  }
  void fail(const std::string& method, std::string code, std::string message = "failed") {
    scripts_[method] = Script{{uiruntime::MethodResult::error(std::move(code), std::move(message))}, nullptr};
  }
  void script(const std::string& method, Script script) { scripts_[method] = std::move(script); }
  void hang(const std::string& method, ManualGate& gate) {
    scripts_[method].hold = &gate;
    if (scripts_[method].replies.empty()) scripts_[method].replies.push_back(uiruntime::MethodResult::success(true));
  }

  const std::vector<Call>& calls() const { return calls_; }
  int count(const std::string& method) const {
    int n = 0;
    for (const Call& call : calls_) n += call.method == method ? 1 : 0;
    return n;
  }

  ChannelInvoke invoke() {
    return [this](std::string method, uiruntime::ChannelValue arguments)
               -> QCoro::Task<std::optional<uiruntime::MethodResult>> {
      calls_.push_back({method, arguments});
      auto found = scripts_.find(method);
      if (found == scripts_.end()) co_return uiruntime::MethodResult::notImplemented();
      if (ManualGate* gate = found->second.hold) {
        auto opened = gate->wait();
        co_await opened;
      }
      Script& script = scripts_[method];
      const std::size_t turn = std::min(turns_[method]++, script.replies.size() - 1);
      co_return uiruntime::MethodResult(script.replies[turn]);
    };
  }

 private:
  std::map<std::string, Script> scripts_;
  std::map<std::string, std::size_t> turns_;
  std::vector<Call> calls_;
};

}  // namespace app::test
