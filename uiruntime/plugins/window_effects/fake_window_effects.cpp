#include "uiruntime/plugins/window_effects/fake_window_effects.h"

#include "uiruntime/plugins/plugin_error.h"

namespace uiruntime {

void FakeWindowEffects::initialize() {
  script_.enter("initialize");
  initialized_ = true;
}

void FakeWindowEffects::set_effect(WindowEffect effect, QColor background) {
  script_.enter("set_effect");
  if (!initialized_) throw PluginError("window effects are not initialised");
  applied_.push_back({effect, background});
}

}  // namespace uiruntime
