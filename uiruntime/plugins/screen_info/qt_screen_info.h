#pragma once
// The monitors as QScreen reports them. Qt gives each screen's origin as
// the platform does (physical pixels on X11) and its extent in logical
// pixels; extents are scaled by the screen's device-pixel ratio here, from
// that origin, which is how Qt derived them.
#include <QPoint>
#include <QRect>

#include "uiruntime/plugins/screen_info/screen_info.h"

namespace uiruntime {

// A rectangle of a screen whose origin is `origin`, from logical to
// physical pixels.
ScreenRect to_physical(const QRect& logical, QPoint origin, double scale);

class QtScreenInfo final : public ScreenInfo {
 public:
  std::vector<Monitor> monitors() override;
  Monitor primary() override;
};

}  // namespace uiruntime
