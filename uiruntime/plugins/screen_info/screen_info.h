#pragma once
// The monitors: each one's full rectangle and work area (the rectangle
// without panels and docks) in physical pixels, and its scale (physical
// pixels per logical pixel).
#include <vector>

#include <QString>

namespace uiruntime {

struct ScreenRect {
  double left = 0;
  double top = 0;
  double right = 0;
  double bottom = 0;

  double width() const { return right - left; }
  double height() const { return bottom - top; }
  bool operator==(const ScreenRect&) const = default;
};

struct Monitor {
  QString name;
  ScreenRect bounds;
  ScreenRect work_area;
  double scale = 1.0;
  bool primary = false;

  bool operator==(const Monitor&) const = default;
};

class ScreenInfo {
 public:
  virtual ~ScreenInfo() = default;

  // The primary monitor first; empty when the platform reports none.
  virtual std::vector<Monitor> monitors() = 0;
  // Throws PluginError when the platform reports no monitor.
  virtual Monitor primary() = 0;
};

}  // namespace uiruntime
