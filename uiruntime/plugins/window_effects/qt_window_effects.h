#pragma once
// The window effects on Linux: X has no backdrop effects, so an effect is
// its background colour, which becomes the window's clear colour (a
// transparent window stays transparent, "solid" is opaque dark grey).
#include <QPointer>
#include <QQuickWindow>

#include "uiruntime/plugins/window_effects/window_effects.h"

namespace uiruntime {

class QtWindowEffects final : public WindowEffects {
 public:
  explicit QtWindowEffects(QQuickWindow* window) : window_(window) {}

  void initialize() override { initialized_ = true; }
  // Throws PluginError before initialize() or without a window.
  void set_effect(WindowEffect effect, QColor background) override;

 private:
  QPointer<QQuickWindow> window_;
  bool initialized_ = false;
};

}  // namespace uiruntime
