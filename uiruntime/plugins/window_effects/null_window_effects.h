#pragma once
// The window effects on a desktop without backdrop effects (Linux): both
// calls succeed and change nothing, so the windows keep the look their own
// scene draws, a transparent background included.
#include "uiruntime/plugins/window_effects/window_effects.h"

namespace uiruntime {

class NullWindowEffects final : public WindowEffects {
 public:
  void initialize() override {}
  void set_effect(WindowEffect, QColor) override {}
};

}  // namespace uiruntime
