#pragma once
// Window effects for tests: records the effects set, refuses set_effect
// before initialize (as a real effects library does) and fails any call on
// request.
#include <vector>

#include "uiruntime/plugins/scripted_failures.h"
#include "uiruntime/plugins/window_effects/window_effects.h"

namespace uiruntime {

class FakeWindowEffects final : public WindowEffects {
 public:
  struct Applied {
    WindowEffect effect = WindowEffect::disabled;
    QColor background;

    bool operator==(const Applied&) const = default;
  };

  void initialize() override;
  void set_effect(WindowEffect effect, QColor background) override;

  bool initialized() const { return initialized_; }
  const std::vector<Applied>& applied() const { return applied_; }
  ScriptedFailures& script() { return script_; }

 private:
  ScriptedFailures script_;
  std::vector<Applied> applied_;
  bool initialized_ = false;
};

}  // namespace uiruntime
