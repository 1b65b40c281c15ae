#pragma once
// An idle time for tests: whatever the test sets (none by default).
#include <chrono>
#include <optional>

#include "uiruntime/plugins/user_idle/user_idle.h"

namespace uiruntime {

class FakeUserIdle final : public UserIdleSource {
 public:
  std::optional<std::chrono::milliseconds> idle_time() override { return idle_; }
  void set_idle_time(std::optional<std::chrono::milliseconds> idle) { idle_ = idle; }

 private:
  std::optional<std::chrono::milliseconds> idle_;
};

}  // namespace uiruntime
