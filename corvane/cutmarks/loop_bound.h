#pragma once
// The loop check the cut-mark objects share: once set, a call from
// anywhere but the engine's event loop throws std::logic_error and changes
// nothing.
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>

namespace corvane {

class LoopBound {
 public:
  using LoopCheck = std::function<bool()>;

  void set_loop_check(LoopCheck on_loop) { on_loop_ = std::move(on_loop); }

 protected:
  void require_loop(const char* owner, const char* operation) const {
    if (on_loop_ && !on_loop_()) {
      throw std::logic_error(std::string(owner) + ": " + operation + " called off the event loop");
    }
  }

 private:
  LoopCheck on_loop_;
};

}  // namespace corvane
