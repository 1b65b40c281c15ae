#pragma once
// Screen information for tests: the monitors are whatever the test sets
// (the first marked primary counts as the primary one), and both calls can
// be failed.
#include <utility>
#include <vector>

#include "uiruntime/plugins/screen_info/screen_info.h"
#include "uiruntime/plugins/scripted_failures.h"

namespace uiruntime {

class FakeScreenInfo final : public ScreenInfo {
 public:
  std::vector<Monitor> monitors() override;
  Monitor primary() override;

  void set_monitors(std::vector<Monitor> monitors) { monitors_ = std::move(monitors); }
  ScriptedFailures& script() { return script_; }

 private:
  ScriptedFailures script_;
  std::vector<Monitor> monitors_;
};

}  // namespace uiruntime
