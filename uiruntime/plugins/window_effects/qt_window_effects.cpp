#include "uiruntime/plugins/window_effects/qt_window_effects.h"

#include "uiruntime/plugins/plugin_error.h"

namespace uiruntime {

void QtWindowEffects::set_effect(WindowEffect effect, QColor background) {
  if (!initialized_) throw PluginError("window effects are not initialised");
  if (window_ == nullptr) throw PluginError("no window for the effect " + std::string(wire_value(effect)));
  window_->setColor(background);
}

}  // namespace uiruntime
