// The effect names and the fake the overlay's start-up tests use.
#include <gtest/gtest.h>

#include "uiruntime/plugins/plugin_error.h"
#include "uiruntime/plugins/window_effects/fake_window_effects.h"
#include "uiruntime/plugins/window_effects/qt_window_effects.h"

namespace uiruntime {
namespace {

TEST(WindowEffect, NamesReadBackAsTheirEffect) {
  struct Case {
    WindowEffect effect;
    const char* name;
  };
  const std::array<Case, 7> cases{{
      {WindowEffect::disabled, "disabled"},
      {WindowEffect::solid, "solid"},
      {WindowEffect::transparent, "transparent"},
      {WindowEffect::aero, "aero"},
      {WindowEffect::acrylic, "acrylic"},
      {WindowEffect::mica, "mica"},
      {WindowEffect::tabbed, "tabbed"},
  }};
  for (const Case& c : cases) {
    EXPECT_EQ(wire_value(c.effect), c.name);
    EXPECT_EQ(parse_window_effect(c.name), c.effect);
  }
  EXPECT_EQ(parse_window_effect("Acrylic"), std::nullopt);
  EXPECT_EQ(parse_window_effect(""), std::nullopt);
}

TEST(QtWindowEffects, TheEffectsColourBecomesTheWindowColour) {
  QQuickWindow window;
  QtWindowEffects effects(&window);
  EXPECT_THROW(effects.set_effect(WindowEffect::solid, QColor(16, 16, 16)), PluginError);
  effects.initialize();
  effects.set_effect(WindowEffect::solid, QColor(16, 16, 16, 255));
  EXPECT_EQ(window.color(), QColor(16, 16, 16, 255));
  effects.set_effect(WindowEffect::transparent, QColor(0, 0, 0, 0));
  EXPECT_EQ(window.color(), QColor(0, 0, 0, 0));
  QtWindowEffects windowless(nullptr);
  windowless.initialize();
  EXPECT_THROW(windowless.set_effect(WindowEffect::mica, QColor(0, 0, 0, 0)), PluginError);
}

TEST(FakeWindowEffects, RefusesAnEffectBeforeInitialisationAndKeepsTheOthers) {
  FakeWindowEffects effects;
  EXPECT_THROW(effects.set_effect(WindowEffect::solid, QColor(16, 16, 16)), PluginError);
  effects.initialize();
  effects.set_effect(WindowEffect::transparent, QColor(0, 0, 0, 0));
  EXPECT_EQ(effects.applied(),
            (std::vector<FakeWindowEffects::Applied>{{WindowEffect::transparent, QColor(0, 0, 0, 0)}}));
}

}  // namespace
}  // namespace uiruntime
