#pragma once
// The overlay.
#include "app/store/enums/enum_table.h"

namespace app {

APP_ENUM(FlowOverlayState, inactive, pending, recording, processing, complete, error)
// The overlay placements sent to the desktop program are keyed by name.
APP_ENUM(OverlayView, pill, scratchpad)
APP_ENUM(OverlayAnchor, topLeft, top, topRight, left, right, bottomLeft, bottom, bottomRight)
APP_ENUM(ScratchpadAppearance, solid, light, glass)
APP_ENUM(RateNudgePhase, asking, answered, failed)

APP_ENUM_WIRE_NAMES(OverlayView, none, std::nullopt);
APP_ENUM_WIRE_NAMES(OverlayAnchor, none, std::nullopt);

}  // namespace app
