#pragma once
// The main side's placement arithmetic and the placement's wire and stored
// forms: the work area read from the desktop program, the default pill
// window, the pill's content insets, the view and preference names, and
// the one reader of a placement from a channel map or stored JSON. Pure.
#include <optional>
#include <string>
#include <string_view>

#include "app/store/records/overlay_records.h"
#include "base/json.h"
#include "uiruntime/channel/channel_value.h"
#include "uiruntime/channel/method_result.h"

namespace app {

// The primary monitor's work area, physical pixels.
struct WorkArea {
  double left = 0.0;
  double top = 0.0;
  double right = 1920.0;
  double bottom = 1040.0;
  double width = 1920.0;
  double height = 1040.0;
  bool operator==(const WorkArea&) const = default;
};

// The answer of "getWorkArea"; a failed, missing or non-map answer gives
// the 1920 x 1040 fallback, a missing number its fallback value.
WorkArea workAreaFromReply(const std::optional<uiruntime::MethodResult>& reply);

// Anchored at the bottom, 16 logical pixels plus 20 above the work area's
// bottom edge, as wide as 0.4 of the work area (at least 524 logical
// pixels), 384 logical pixels high.
OverlayPlacement defaultPillPlacement(const WorkArea& area, double dpr);

// The 180 x 36 pill centred horizontally 16 logical pixels above the
// bottom edge of a window of the given size.
OverlayContentInsets pillContentInsets(double dpr, double width, double height);

inline constexpr double kOverlayMinWidth = 520.0;
inline constexpr double kOverlayMinHeight = 384.0;

// "scratchpad" is the scratchpad, anything else the pill.
OverlayView overlayViewFromName(std::string_view name);
std::string_view overlayViewName(OverlayView view);
// "ovelin_dareduziv_overlay_placement_<view>_v3".
std::string placementPreferenceKey(OverlayView view);

// The placement's map: anchor, dx, dy, width, height, monitorId (null when
// there is none).
uiruntime::ChannelMap placementToMap(const OverlayPlacement& placement);
base::Json placementToJson(const OverlayPlacement& placement);
uiruntime::ChannelMap insetsToMap(const OverlayContentInsets& insets);

// A number of a channel value: a double, or a 32- or 64-bit integer
// widened; none for anything else.
std::optional<double> channelNumber(const uiruntime::ChannelValue* value);

// A placement only from a map whose anchor names one of the eight anchors
// and whose width and height are finite numbers above 0; offsets default to
// 0 (also when not finite), monitorId is read when it is a string.
std::optional<OverlayPlacement> parseOverlayPlacement(const uiruntime::ChannelValue& value);
std::optional<OverlayPlacement> parseOverlayPlacement(const base::Json& value);

}  // namespace app
