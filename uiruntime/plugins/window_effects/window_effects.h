#pragma once
// The backdrop effect of a window (the overlay and the tour card ask for
// one at start) with the background colour drawn under it.
#include <optional>
#include <string_view>

#include <QColor>

namespace uiruntime {

enum class WindowEffect { disabled, solid, transparent, aero, acrylic, mica, tabbed };

std::string_view wire_value(WindowEffect effect);
std::optional<WindowEffect> parse_window_effect(std::string_view text);

class WindowEffects {
 public:
  virtual ~WindowEffects() = default;

  // Must complete before set_effect.
  virtual void initialize() = 0;
  // Throws PluginError when the effect cannot be applied; the window then
  // keeps its default appearance.
  virtual void set_effect(WindowEffect effect, QColor background) = 0;
};

}  // namespace uiruntime
