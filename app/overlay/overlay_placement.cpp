#include "app/overlay/overlay_placement.h"

#include <algorithm>
#include <cmath>

#include "app/store/enums/enum_table.h"

namespace app {

using uiruntime::ChannelMap;
using uiruntime::ChannelValue;

namespace {

std::optional<double> numberOf(const ChannelValue* value) { return channelNumber(value); }

std::optional<double> numberOf(const base::Json* value) {
  if (value == nullptr || !value->is_number()) return std::nullopt;
  return value->get<double>();
}

double offsetOr0(std::optional<double> value) { return value && std::isfinite(*value) ? *value : 0.0; }

bool usableSize(std::optional<double> value) { return value && std::isfinite(*value) && *value > 0.0; }

// A member the placement may leave out: absent or null is fine, a value of
// another kind spoils the whole placement.
bool optionalOfKind(bool present, bool null, bool ofKind) { return !present || null || ofKind; }

std::optional<OverlayPlacement> buildPlacement(std::optional<std::string_view> anchorName, std::optional<double> dx,
                                               std::optional<double> dy, std::optional<double> width,
                                               std::optional<double> height,
                                               std::optional<std::string_view> monitorId) {
  if (!anchorName) return std::nullopt;
  const std::optional<OverlayAnchor> anchor = memberByName<OverlayAnchor>(*anchorName);
  if (!anchor || !usableSize(width) || !usableSize(height)) return std::nullopt;
  std::optional<Text> monitor;
  if (monitorId) monitor = toText(*monitorId);
  return OverlayPlacement({.anchor = *anchor,
                           .dx = offsetOr0(dx),
                           .dy = offsetOr0(dy),
                           .width = *width,
                           .height = *height,
                           .monitorId = std::move(monitor)});
}

}  // namespace

std::optional<double> channelNumber(const ChannelValue* value) {
  if (value == nullptr) return std::nullopt;
  if (const double* d = value->get<double>()) return *d;
  if (const std::int32_t* i = value->get<std::int32_t>()) return static_cast<double>(*i);
  if (const std::int64_t* l = value->get<std::int64_t>()) return static_cast<double>(*l);
  return std::nullopt;
}

WorkArea workAreaFromReply(const std::optional<uiruntime::MethodResult>& reply) {
  WorkArea area;
  if (!reply || !reply->isSuccess()) return area;
  const ChannelMap* map = reply->value().map();
  if (map == nullptr) return area;
  const auto read = [map](std::string_view key, double& into) {
    if (const std::optional<double> value = numberOf(map->find(key)); value && std::isfinite(*value)) into = *value;
  };
  read("left", area.left);
  read("top", area.top);
  read("right", area.right);
  read("bottom", area.bottom);
  read("width", area.width);
  read("height", area.height);
  return area;
}

OverlayPlacement defaultPillPlacement(const WorkArea& area, double dpr) {
  return OverlayPlacement({.anchor = OverlayAnchor::bottom,
                           .dx = 0.0,
                           .dy = 16.0 * dpr + 20.0,
                           .width = std::max(0.4 * area.width, 524.0 * dpr),
                           .height = 384.0 * dpr,
                           .monitorId = std::nullopt});
}

OverlayContentInsets pillContentInsets(double dpr, double width, double height) {
  const double side = std::clamp((width - 180.0 * dpr) / 2.0, 0.0, std::max(0.0, width / 2.0));
  const double top = std::clamp(height - 36.0 * dpr - 16.0 * dpr, 0.0, std::max(0.0, height));
  const double bottom = std::clamp(16.0 * dpr, 0.0, std::max(0.0, height));
  return OverlayContentInsets({.left = side, .top = top, .right = side, .bottom = bottom});
}

OverlayView overlayViewFromName(std::string_view name) {
  return name == "scratchpad" ? OverlayView::scratchpad : OverlayView::pill;
}

std::string_view overlayViewName(OverlayView view) { return memberName(view); }

std::string placementPreferenceKey(OverlayView view) {
  return "ovelin_dareduziv_overlay_placement_" + std::string(overlayViewName(view)) + "_v3";
}

ChannelMap placementToMap(const OverlayPlacement& placement) {
  ChannelMap map;
  map.set("anchor", std::string(memberName(placement->anchor)));
  map.set("dx", placement->dx);
  map.set("dy", placement->dy);
  map.set("width", placement->width);
  map.set("height", placement->height);
  map.set("monitorId", placement->monitorId ? ChannelValue(toUtf8(*placement->monitorId)) : ChannelValue());
  return map;
}

base::Json placementToJson(const OverlayPlacement& placement) {
  base::Json json = base::Json::object();
  json["anchor"] = std::string(memberName(placement->anchor));
  json["dx"] = placement->dx;
  json["dy"] = placement->dy;
  json["width"] = placement->width;
  json["height"] = placement->height;
  json["monitorId"] = placement->monitorId ? base::Json(toUtf8(*placement->monitorId)) : base::Json(nullptr);
  return json;
}

ChannelMap insetsToMap(const OverlayContentInsets& insets) {
  return ChannelMap{{"left", insets->left}, {"top", insets->top}, {"right", insets->right}, {"bottom", insets->bottom}};
}

std::optional<OverlayPlacement> parseOverlayPlacement(const ChannelValue& value) {
  const ChannelMap* map = value.map();
  if (map == nullptr) return std::nullopt;
  const ChannelValue* anchor = map->find("anchor");
  const ChannelValue* monitor = map->find("monitorId");
  for (const char* offset : {"dx", "dy"}) {
    const ChannelValue* member = map->find(offset);
    if (!optionalOfKind(member != nullptr, member != nullptr && member->isNull(), numberOf(member).has_value())) {
      return std::nullopt;
    }
  }
  if (!optionalOfKind(monitor != nullptr, monitor != nullptr && monitor->isNull(),
                      monitor != nullptr && monitor->string() != nullptr)) {
    return std::nullopt;
  }
  std::optional<std::string_view> anchorName;
  if (anchor != nullptr && anchor->string() != nullptr) anchorName = *anchor->string();
  std::optional<std::string_view> monitorId;
  if (monitor != nullptr && monitor->string() != nullptr) monitorId = *monitor->string();
  return buildPlacement(anchorName, numberOf(map->find("dx")), numberOf(map->find("dy")),
                        numberOf(map->find("width")), numberOf(map->find("height")), monitorId);
}

std::optional<OverlayPlacement> parseOverlayPlacement(const base::Json& value) {
  if (!value.is_object()) return std::nullopt;
  const auto field = [&value](const char* key) -> const base::Json* {
    const auto found = value.find(key);
    return found == value.end() ? nullptr : &*found;
  };
  const base::Json* anchor = field("anchor");
  const base::Json* monitor = field("monitorId");
  for (const char* offset : {"dx", "dy"}) {
    const base::Json* member = field(offset);
    if (!optionalOfKind(member != nullptr, member != nullptr && member->is_null(), numberOf(member).has_value())) {
      return std::nullopt;
    }
  }
  if (!optionalOfKind(monitor != nullptr, monitor != nullptr && monitor->is_null(),
                      monitor != nullptr && monitor->is_string())) {
    return std::nullopt;
  }
  std::optional<std::string_view> anchorName;
  if (anchor != nullptr && anchor->is_string()) anchorName = anchor->get_ref<const std::string&>();
  std::optional<std::string_view> monitorId;
  if (monitor != nullptr && monitor->is_string()) monitorId = monitor->get_ref<const std::string&>();
  return buildPlacement(anchorName, numberOf(field("dx")), numberOf(field("dy")), numberOf(field("width")),
                        numberOf(field("height")), monitorId);
}

}  // namespace app
