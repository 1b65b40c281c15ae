#include "runner/overlay/overlay_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <ostream>

#include "uiruntime/channel/channel_args.h"

namespace runner {

namespace {

using Wide = std::int64_t;

std::int32_t saturate(Wide value) {
  return static_cast<std::int32_t>(std::clamp<Wide>(value, std::numeric_limits<std::int32_t>::min(),
                                                    std::numeric_limits<std::int32_t>::max()));
}

PixelRect wide_rect(Wide left, Wide top, Wide right, Wide bottom) {
  return {saturate(left), saturate(top), saturate(right), saturate(bottom)};
}

Wide wide_width(const PixelRect& r) { return Wide{r.right} - r.left; }
Wide wide_height(const PixelRect& r) { return Wide{r.bottom} - r.top; }

// A reading held to [low, high]; NaN, infinity and other kinds give `fallback`.
std::int32_t read_bounded(const uiruntime::ChannelMap* map, std::string_view key, std::int32_t fallback,
                          std::int32_t low, std::int32_t high) {
  const double value = uiruntime::ReadMapDouble(map, key, std::numeric_limits<double>::quiet_NaN());
  if (!std::isfinite(value)) return fallback;
  return static_cast<std::int32_t>(std::clamp(std::trunc(value), static_cast<double>(low), static_cast<double>(high)));
}

// The clamp of a position into bounds that the anchored and dragged
// rectangles share: below the near edge gives the near edge, else no
// further than the far edge less the size.
Wide clamp_axis(Wide position, Wide size, Wide near, Wide far) {
  if (position < near) return near;
  return std::min(position, std::max(near, far - size));
}

PixelRect clamp_into(Wide x, Wide y, Wide w, Wide h, const PixelRect& bounds) {
  x = clamp_axis(x, w, bounds.left, bounds.right);
  y = clamp_axis(y, h, bounds.top, bounds.bottom);
  return wide_rect(x, y, x + w, y + h);
}

int normal_anchor(int anchor) { return anchor >= 0 && anchor <= 7 ? anchor : kAnchorBottom; }
bool anchored_left(int a) { return a == 0 || a == 3 || a == 5; }
bool anchored_right(int a) { return a == 2 || a == 4 || a == 7; }
bool anchored_top(int a) { return a == 0 || a == 1 || a == 2; }
bool anchored_bottom(int a) { return a == 5 || a == 6 || a == 7; }

// One axis of PlacementFromRect: 0 near edge, 1 centre, 2 far edge.
struct AxisPlace {
  int side = 1;
  Wide offset = 0;
};

AxisPlace place_axis(Wide near_gap, Wide far_gap, Wide centre_offset, Wide snap) {
  if (std::llabs(near_gap) <= snap) return {0, 0};
  if (std::llabs(far_gap) <= snap) return {2, 0};
  if (std::llabs(centre_offset) <= snap) return {1, 0};
  return near_gap <= far_gap ? AxisPlace{0, near_gap} : AxisPlace{2, far_gap};
}

AxisPlace nearer_edge(Wide near_gap, Wide far_gap) {
  return near_gap <= far_gap ? AxisPlace{0, near_gap} : AxisPlace{2, far_gap};
}

Wide content_side(Wide window_side, Wide inset_a, Wide inset_b) {
  return std::max<Wide>(1, window_side - inset_a - inset_b);
}

Wide overlap_area(const PixelRect& a, const PixelRect& b) {
  const Wide w = std::min<Wide>(a.right, b.right) - std::max<Wide>(a.left, b.left);
  const Wide h = std::min<Wide>(a.bottom, b.bottom) - std::max<Wide>(a.top, b.top);
  return w > 0 && h > 0 ? w * h : 0;
}

// Squared distance between a point and the closest point of a rectangle.
double squared_distance(double x, double y, const PixelRect& r) {
  const double cx = std::clamp(x, static_cast<double>(r.left), static_cast<double>(r.right));
  const double cy = std::clamp(y, static_cast<double>(r.top), static_cast<double>(r.bottom));
  return (x - cx) * (x - cx) + (y - cy) * (y - cy);
}

// Squared gap between two rectangles (0 when they touch or overlap).
double squared_gap(const PixelRect& a, const PixelRect& b) {
  const double gx = std::max<double>({0.0, static_cast<double>(b.left) - a.right, static_cast<double>(a.left) - b.right});
  const double gy = std::max<double>({0.0, static_cast<double>(b.top) - a.bottom, static_cast<double>(a.top) - b.bottom});
  return gx * gx + gy * gy;
}

// Insets measured at the old size that leave no content at the new one
// would make the window larger than asked: the side away from the anchored
// edge gives way (both halves for a centred axis), down to a content of one
// pixel. The overlay measures its insets anew at the new size.
void fit_insets(Wide side, std::int32_t& near, std::int32_t& far, bool near_anchored, bool far_anchored) {
  const Wide excess = Wide{near} + far - (side - 1);
  if (excess <= 0) return;
  const auto give = [](std::int32_t& inset, Wide amount) {
    const Wide taken = std::min<Wide>(std::max<Wide>(0, inset), amount);
    inset = static_cast<std::int32_t>(inset - taken);
    return amount - taken;
  };
  if (near_anchored) {
    give(near, give(far, excess));
  } else if (far_anchored) {
    give(far, give(near, excess));
  } else {
    const Wide rest = give(near, excess / 2) + (excess - excess / 2);
    give(near, give(far, rest));
  }
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const PixelRect& r) {
  return out << "(" << r.left << "," << r.top << "," << r.right << "," << r.bottom << ")";
}

PixelRect ContentOf(const PixelRect& window, const ContentInsets& insets) {
  return wide_rect(Wide{window.left} + insets.left, Wide{window.top} + insets.top, Wide{window.right} - insets.right,
                   Wide{window.bottom} - insets.bottom);
}

PixelRect WindowOf(const PixelRect& content, const ContentInsets& insets) {
  return wide_rect(Wide{content.left} - insets.left, Wide{content.top} - insets.top,
                   Wide{content.right} + insets.right, Wide{content.bottom} + insets.bottom);
}

PixelRect RectAt(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
  return wide_rect(x, y, Wide{x} + width, Wide{y} + height);
}

OverlayView ParseOverlayView(std::string_view text) {
  return text == "scratchpad" ? OverlayView::Scratchpad : OverlayView::Pill;
}

std::string_view OverlayViewName(OverlayView view) { return view == OverlayView::Scratchpad ? "scratchpad" : "pill"; }

std::uint32_t ViewSnapThreshold(OverlayView view, std::uint32_t dpi) {
  if (view != OverlayView::Scratchpad) return 0;
  if (dpi == 0) dpi = 96;
  return 24u * dpi / 96u;
}

namespace {
constexpr std::string_view kAnchorNames[] = {"topLeft",    "top",    "topRight",   "left",
                                             "right",      "bottomLeft", "bottom", "bottomRight"};
}  // namespace

int ParseAnchorName(std::string_view name) {
  for (int i = 0; i < 8; ++i) {
    if (kAnchorNames[i] == name) return i;
  }
  return kAnchorBottom;
}

std::string_view AnchorName(int anchor) { return kAnchorNames[normal_anchor(anchor)]; }

Placement ReadPlacement(const uiruntime::ChannelMap* map) {
  return {ParseAnchorName(uiruntime::ReadMapString(map, "anchor")), uiruntime::ReadMapInt(map, "dx", 0),
          uiruntime::ReadMapInt(map, "dy", 0)};
}

ContentInsets ReadInsetsMap(const uiruntime::ChannelMap* insets) {
  auto margin = [insets](std::string_view key) { return uiruntime::ReadMapInt(insets, key, 0); };
  return {margin("left"), margin("top"), margin("right"), margin("bottom")};
}

ContentInsets ReadContentInsets(const uiruntime::ChannelMap* map, const ContentInsets& current) {
  const uiruntime::ChannelValue* value = map == nullptr ? nullptr : map->find("insets");
  const uiruntime::ChannelMap* insets = value == nullptr ? nullptr : value->map();
  if (insets == nullptr) return current;
  return ReadInsetsMap(insets);
}

std::vector<RoundedClip> ReadDrawnBoxes(const uiruntime::ChannelMap* map, std::int32_t width, std::int32_t height) {
  constexpr std::size_t kMostBoxes = 32;
  std::vector<RoundedClip> boxes;
  const uiruntime::ChannelValue* value = map == nullptr ? nullptr : map->find("boxes");
  const uiruntime::ChannelList* list = value == nullptr ? nullptr : value->list();
  if (list == nullptr) return boxes;
  for (const uiruntime::ChannelValue& entry : *list) {
    const uiruntime::ChannelMap* box = entry.map();
    if (box == nullptr) continue;
    const auto finite = [box](std::string_view key) {
      return std::isfinite(uiruntime::ReadMapDouble(box, key, std::numeric_limits<double>::quiet_NaN()));
    };
    if (!finite("left") || !finite("top") || !finite("width") || !finite("height")) continue;
    const std::int32_t left = read_bounded(box, "left", 0, 0, std::max(0, width));
    const std::int32_t top = read_bounded(box, "top", 0, 0, std::max(0, height));
    const std::int32_t right = std::min<Wide>(Wide{left} + read_bounded(box, "width", 0, 0, kMaxWindowExtent), width);
    const std::int32_t bottom = std::min<Wide>(Wide{top} + read_bounded(box, "height", 0, 0, kMaxWindowExtent), height);
    if (right <= left || bottom <= top) continue;
    const std::int32_t smaller = std::min(right - left, bottom - top);
    const std::int32_t radius = read_bounded(box, "radius", 0, 0, smaller);
    boxes.push_back(RoundedClip{PixelRect{left, top, right, bottom}, std::min(2 * radius, smaller)});
    if (boxes.size() == kMostBoxes) break;
  }
  return boxes;
}

Placement PlacementFromRect(const PixelRect& content, const PixelRect& work, std::uint32_t snap) {
  const PixelRect& c = content;
  const PixelRect& w = work;
  const Wide gl = Wide{c.left} - w.left;
  const Wide gr = Wide{w.right} - c.right;
  const Wide gt = Wide{c.top} - w.top;
  const Wide gb = Wide{w.bottom} - c.bottom;
  const Wide hx = (c.left + wide_width(c) / 2) - (w.left + wide_width(w) / 2);
  const Wide hy = (c.top + wide_height(c) / 2) - (w.top + wide_height(w) / 2);
  AxisPlace h = place_axis(gl, gr, hx, snap);
  AxisPlace v = place_axis(gt, gb, hy, snap);
  if (h.side == 1 && v.side == 1) {
    h = nearer_edge(gl, gr);
    v = nearer_edge(gt, gb);
  }
  static constexpr int kAnchors[3][3] = {{0, 1, 2}, {3, -1, 4}, {5, 6, 7}};
  return {kAnchors[v.side][h.side], saturate(h.offset), saturate(v.offset)};
}

PixelRect RectFromPlacement(const Placement& placement, std::int32_t w, std::int32_t h, const PixelRect& work,
                            const PixelRect& bounds) {
  const int a = normal_anchor(placement.anchor);
  Wide x = anchored_left(a)    ? Wide{work.left} + placement.dx
           : anchored_right(a) ? Wide{work.right} - w - placement.dx
                               : work.left + wide_width(work) / 2 + placement.dx - w / 2;
  Wide y = anchored_top(a)      ? Wide{work.top} + placement.dy
           : anchored_bottom(a) ? Wide{work.bottom} - h - placement.dy
                                : work.top + wide_height(work) / 2 + placement.dy - h / 2;
  return clamp_into(x, y, w, h, bounds);
}

PixelSize ClampSizeToWorkArea(std::int32_t width, std::int32_t height, const ResizeLimits& limits) {
  const Wide w = std::max<Wide>(limits.min_width, std::min<Wide>(wide_width(limits.work), width));
  const Wide h = std::max<Wide>(limits.min_height, std::min<Wide>(wide_height(limits.work), height));
  return {saturate(w), saturate(h)};
}

PixelRect ResizeKeepingAnchor(const PixelRect& window, const ContentInsets& insets, std::int32_t width,
                              std::int32_t height, int anchor, const ResizeLimits& limits) {
  const int a = normal_anchor(anchor);
  const Wide window_width = std::max(limits.min_width, width);
  const Wide window_height = std::max(limits.min_height, height);
  ContentInsets fitted = insets;
  fit_insets(window_width, fitted.left, fitted.right, anchored_left(a), anchored_right(a));
  fit_insets(window_height, fitted.top, fitted.bottom, anchored_top(a), anchored_bottom(a));
  const Wide cw = content_side(window_width, fitted.left, fitted.right);
  const Wide ch = content_side(window_height, fitted.top, fitted.bottom);
  const PixelRect c = ContentOf(window, insets);
  const Wide x = anchored_left(a) ? Wide{c.left} : anchored_right(a) ? c.right - cw : c.left + wide_width(c) / 2 - cw / 2;
  const Wide y = anchored_top(a) ? Wide{c.top} : anchored_bottom(a) ? c.bottom - ch : c.top + wide_height(c) / 2 - ch / 2;
  return WindowOf(clamp_into(x, y, cw, ch, limits.work), fitted);
}

const MonitorRecord* NearestMonitor(std::span<const MonitorRecord> monitors, const PixelRect& rect) {
  const MonitorRecord* best = nullptr;
  Wide best_overlap = 0;
  for (const MonitorRecord& m : monitors) {
    const Wide overlap = overlap_area(m.monitor, rect);
    if (overlap > best_overlap) {
      best_overlap = overlap;
      best = &m;
    }
  }
  if (best != nullptr) return best;
  double best_gap = std::numeric_limits<double>::infinity();
  for (const MonitorRecord& m : monitors) {
    const double gap = squared_gap(m.monitor, rect);
    if (gap < best_gap) {
      best_gap = gap;
      best = &m;
    }
  }
  return best;
}

const MonitorRecord* MonitorById(std::span<const MonitorRecord> monitors, std::string_view id,
                                 const PixelRect& fallback) {
  if (!id.empty()) {
    for (const MonitorRecord& m : monitors) {
      if (m.id == id) return &m;
    }
  }
  return NearestMonitor(monitors, fallback);
}

PixelRect ComputeAnchoredWindowRect(const Placement& placement, std::span<const MonitorRecord> monitors,
                                    std::string_view monitor_id, OverlayView view, std::int32_t width,
                                    std::int32_t height, const ContentInsets& insets, const PixelRect& fallback,
                                    const MonitorRecord** resolved) {
  const MonitorRecord* record = MonitorById(monitors, monitor_id, fallback);
  if (resolved != nullptr) *resolved = record;
  if (record == nullptr) return fallback;
  const Wide cw = content_side(width, insets.left, insets.right);
  const Wide ch = content_side(height, insets.top, insets.bottom);
  // Offsets beyond the monitor's own extent place nothing the clamp would
  // not; bounding them keeps the sums in range.
  const Placement bounded{placement.anchor,
                          saturate(std::clamp<Wide>(placement.dx, -wide_width(record->monitor), wide_width(record->monitor))),
                          saturate(std::clamp<Wide>(placement.dy, -wide_height(record->monitor), wide_height(record->monitor)))};
  const PixelRect& bounds = view == OverlayView::Scratchpad ? record->work_area : record->monitor;
  return WindowOf(RectFromPlacement(bounded, saturate(cw), saturate(ch), record->work_area, bounds), insets);
}

PixelRect PlaceOverlayByPlacement(const Placement& placement, std::span<const MonitorRecord> monitors,
                                  std::string_view monitor_id, std::int32_t width, std::int32_t height,
                                  std::int32_t min_width, std::int32_t min_height, const ContentInsets& insets,
                                  const MonitorRecord** resolved) {
  // The fallback is the monitor at the origin.
  const MonitorRecord* record = MonitorById(monitors, monitor_id, PixelRect{0, 0, 1, 1});
  if (resolved != nullptr) *resolved = record;
  if (record == nullptr) return wide_rect(0, 0, width, height);
  const PixelSize size = ClampSizeToWorkArea(width, height, {min_width, min_height, record->work_area});
  const Wide cw = content_side(size.width, insets.left, insets.right);
  const Wide ch = content_side(size.height, insets.top, insets.bottom);
  const Placement bounded{placement.anchor,
                          saturate(std::clamp<Wide>(placement.dx, -wide_width(record->monitor), wide_width(record->monitor))),
                          saturate(std::clamp<Wide>(placement.dy, -wide_height(record->monitor), wide_height(record->monitor)))};
  return WindowOf(RectFromPlacement(bounded, saturate(cw), saturate(ch), record->work_area, record->monitor), insets);
}

PixelRect CreateOverlayWindowRect(const uiruntime::ChannelMap* map, std::span<const MonitorRecord> monitors,
                                  ContentInsets& insets, const MonitorRecord** resolved) {
  // Doubles truncated to whole pixels, as ReadMapInt reads them.
  const std::int32_t x = uiruntime::ReadMapInt(map, "x", 100);
  const std::int32_t y = uiruntime::ReadMapInt(map, "y", 100);
  const std::int32_t width = uiruntime::ReadMapInt(map, "width", 300);
  const std::int32_t height = uiruntime::ReadMapInt(map, "height", 80);
  insets = ReadContentInsets(map, insets);
  if (resolved != nullptr) *resolved = nullptr;
  if (!uiruntime::HasMapKey(map, "anchor")) return RectAt(x, y, width, height);
  const std::int32_t min_height = uiruntime::ReadMapInt(map, "minHeight", 384);
  const std::int32_t min_width = uiruntime::ReadMapInt(map, "minWidth", 520);
  return PlaceOverlayByPlacement(ReadPlacement(map), monitors, uiruntime::ReadMapString(map, "monitorId"), width,
                                 height, min_width, min_height, insets, resolved);
}

uiruntime::ChannelMap BuildGeometryMap(const Placement& placement, const PixelRect& window,
                                       std::string_view monitor_id) {
  uiruntime::ChannelMap map{{"anchor", AnchorName(placement.anchor)},
                            {"dx", static_cast<double>(placement.dx)},
                            {"dy", static_cast<double>(placement.dy)},
                            {"x", static_cast<double>(window.left)},
                            {"y", static_cast<double>(window.top)},
                            {"width", static_cast<double>(wide_width(window))},
                            {"height", static_cast<double>(wide_height(window))}};
  if (!monitor_id.empty()) map.set(uiruntime::ChannelValue("monitorId"), uiruntime::ChannelValue(monitor_id));
  return map;
}

GeometryCommit CommitOverlayGeometry(const PixelRect& window, const ContentInsets& insets,
                                     std::span<const MonitorRecord> monitors, OverlayView view, std::uint32_t dpi) {
  const PixelRect content = ContentOf(window, insets);
  const MonitorRecord* record = NearestMonitor(monitors, content);
  if (record == nullptr) return {PlacementFromRect(content, content, 0), window, {}};
  const Placement placement = PlacementFromRect(content, record->work_area, ViewSnapThreshold(view, dpi));
  const PixelRect& bounds = view == OverlayView::Scratchpad ? record->work_area : record->monitor;
  const PixelRect target = RectFromPlacement(placement, content.width(), content.height(), record->work_area, bounds);
  const bool moved = target.left != content.left || target.top != content.top;
  return {placement, moved ? WindowOf(target, insets) : window, record->id};
}

PixelRect AnchorOverlayWindow(const PixelRect& window, const ContentInsets& insets,
                              std::span<const MonitorRecord> monitors, OverlayView view, int anchor) {
  const MonitorRecord* record = NearestMonitor(monitors, ContentOf(window, insets));
  const std::string id = record != nullptr ? record->id : std::string();
  return ComputeAnchoredWindowRect({anchor, 0, 0}, monitors, id, view, window.width(), window.height(), insets,
                                   window);
}

PixelRect SizeOverlayWindow(const PixelRect& window, const ContentInsets& insets,
                            std::span<const MonitorRecord> monitors, OverlayView view, std::uint32_t dpi,
                            std::int32_t width, std::int32_t height, std::int32_t min_width, std::int32_t min_height) {
  const PixelRect content = ContentOf(window, insets);
  const MonitorRecord* record = NearestMonitor(monitors, content);
  if (record == nullptr) return window;
  const int anchor = PlacementFromRect(content, record->work_area, ViewSnapThreshold(view, dpi)).anchor;
  const MonitorRecord* limits_record = NearestMonitor(monitors, window);
  return ResizeKeepingAnchor(window, insets, width, height, anchor,
                             {min_width, min_height, limits_record->work_area});
}

PixelRect ResizeByEdges(const PixelRect& start, std::int32_t dx, std::int32_t dy, const ResizeLimits& limits,
                        int edges) {
  const PixelRect& work = limits.work;
  Wide left = start.left, right = start.right, top = start.top, bottom = start.bottom;
  bool left_held = false, top_held = false;
  if (edges & kEdgeLeft) {
    left = Wide{start.left} + dx;
    left_held = left < work.left;
    left = std::max<Wide>(left, work.left);
  }
  if (edges & kEdgeRight) right = std::min<Wide>(Wide{start.right} + dx, work.right);
  if (edges & kEdgeTop) {
    top = Wide{start.top} + dy;
    top_held = top < work.top;
    top = std::max<Wide>(top, work.top);
  }
  if (edges & kEdgeBottom) {
    bottom = Wide{start.bottom} + dy;
    if (!work.empty() && bottom > work.bottom) bottom = work.bottom;
  }
  // The minimum wins over the work area when one edge of an axis moves; with
  // both moving there is none. Either way the rectangle keeps a pixel, so
  // that it never turns inside out, the edge the work area holds staying.
  auto keep_minimum = [](Wide& near, Wide& far, bool near_moves, bool far_moves, bool near_held, Wide minimum) {
    minimum = near_moves && far_moves ? 1 : std::max<Wide>(1, minimum);
    if (far - near >= minimum || (!near_moves && !far_moves)) return;
    if (near_moves && far_moves) {
      if (near_held) far = near + minimum;
      else near = far - minimum;
    } else if (near_moves) {
      near = far - minimum;
    } else {
      far = near + minimum;
    }
  };
  keep_minimum(left, right, edges & kEdgeLeft, edges & kEdgeRight, left_held, limits.min_width);
  keep_minimum(top, bottom, edges & kEdgeTop, edges & kEdgeBottom, top_held, limits.min_height);
  return wide_rect(left, top, right, bottom);
}

PixelRect ResizeSymmetric(const PixelRect& start, std::int32_t dx, std::int32_t dy, const ResizeLimits& limits) {
  const PixelRect& work = limits.work;
  const Wide min_w = std::max<Wide>(1, limits.min_width);
  const Wide min_h = std::max<Wide>(1, limits.min_height);
  const Wide centre = (Wide{start.left} + start.right) / 2;
  Wide w = wide_width(start) - 2 * Wide{dx};
  const Wide room = 2 * std::min<Wide>(work.right - centre, centre - work.left);
  w = w < min_w ? min_w : std::min(w, std::max(min_w, room));
  Wide h = wide_height(start) - dy;
  h = h < min_h ? min_h : std::min(h, std::max<Wide>(min_h, Wide{start.bottom} - work.top));
  const Wide left = centre - w / 2;
  return wide_rect(left, Wide{start.bottom} - h, left + w, start.bottom);
}

PixelRect ClampDraggedRect(const PixelRect& window, const ContentInsets& insets, std::span<const PixelRect> areas) {
  if (areas.empty()) return window;
  const PixelRect content = ContentOf(window, insets);
  std::vector<PixelRect> remaining{content};
  for (const PixelRect& area : areas) {
    std::vector<PixelRect> next;
    for (const PixelRect& piece : remaining) {
      if (overlap_area(piece, area) == 0) {
        next.push_back(piece);
        continue;
      }
      const std::int32_t mid_top = std::max(piece.top, area.top);
      const std::int32_t mid_bottom = std::min(piece.bottom, area.bottom);
      const PixelRect parts[] = {
          {piece.left, piece.top, piece.right, area.top},
          {piece.left, area.bottom, piece.right, piece.bottom},
          {piece.left, mid_top, area.left, mid_bottom},
          {area.right, mid_top, piece.right, mid_bottom},
      };
      for (const PixelRect& part : parts) {
        const PixelRect clipped{std::max(part.left, piece.left), std::max(part.top, piece.top),
                                std::min(part.right, piece.right), std::min(part.bottom, piece.bottom)};
        if (!clipped.empty()) next.push_back(clipped);
      }
    }
    remaining = std::move(next);
  }
  if (remaining.empty()) return window;
  const double cx = content.left + static_cast<double>(wide_width(content) / 2);
  const double cy = content.top + static_cast<double>(wide_height(content) / 2);
  const PixelRect* nearest = &areas.front();
  double best = squared_distance(cx, cy, *nearest);
  for (const PixelRect& area : areas.subspan(1)) {
    const double d = squared_distance(cx, cy, area);
    if (d < best) {
      best = d;
      nearest = &area;
    }
  }
  return WindowOf(clamp_into(content.left, content.top, wide_width(content), wide_height(content), *nearest), insets);
}

PixelRect PlaceTourCardBesideOverlay(const PixelRect& overlay, const PixelRect& work, std::int32_t w, std::int32_t h,
                                     std::int32_t offset_x, std::int32_t offset_bottom, bool banner) {
  const Wide centre = (Wide{overlay.left} + overlay.right) / 2;
  Wide left = centre + offset_x;
  if (!banner && left + w > work.right) left = centre - offset_x - w;
  left = std::max<Wide>(work.left, std::min<Wide>(Wide{work.right} - w, left));
  const Wide top = std::max<Wide>(work.top, std::min<Wide>(Wide{work.bottom} - h, Wide{overlay.bottom} + offset_bottom - h));
  return wide_rect(left, top, left + w, top + h);
}

std::optional<double> TourCardContentHeight(const TourCardHeightReport& report) {
  if (report.banner || report.reported_generation != report.card_generation) return std::nullopt;
  const double scale = report.scale > 0 ? report.scale : 1.0;
  if (!std::isfinite(report.reported_height)) return std::nullopt;
  const double ceiling = std::max(120.0, report.work_area_height / scale - 16.0);
  const double h = std::clamp(report.reported_height, 120.0, ceiling);
  if (std::fabs(h - report.current_height) < 1.0) return std::nullopt;
  return h;
}

std::uint8_t ReadOverlayAlpha(const uiruntime::ChannelMap* map) {
  return static_cast<std::uint8_t>(read_bounded(map, "alpha", 255, 0, 255));
}

std::optional<RoundedClip> TransferClip(std::int32_t width, std::int32_t height, const ContentInsets& insets,
                                        std::uint32_t dpi) {
  width = std::max(0, width);
  height = std::max(0, height);
  const std::int32_t left = std::clamp(insets.left, 0, width);
  const std::int32_t top = std::clamp(insets.top, 0, height);
  const std::int32_t right = std::clamp(insets.right, 0, width);
  const std::int32_t bottom = std::clamp(insets.bottom, 0, height);
  const PixelRect box{left, top, width - right, height - bottom};
  if (box.empty()) return std::nullopt;
  if (dpi == 0) dpi = 96;
  const auto diameter = static_cast<std::int32_t>((24u * dpi + 48u) / 96u);
  return RoundedClip{box, diameter};
}

PixelRect WorkAreaOnMonitor(std::span<const std::uint32_t> net_workarea, std::uint32_t current_desktop,
                            const PixelRect& monitor) {
  if (net_workarea.size() < 4) return monitor;
  const std::size_t base = std::size_t{current_desktop} * 4 + 4 <= net_workarea.size() ? std::size_t{current_desktop} * 4 : 0;
  const Wide x = net_workarea[base], y = net_workarea[base + 1];
  const Wide right = x + net_workarea[base + 2], bottom = y + net_workarea[base + 3];
  const PixelRect area = wide_rect(std::max<Wide>(x, monitor.left), std::max<Wide>(y, monitor.top),
                                   std::min<Wide>(right, monitor.right), std::min<Wide>(bottom, monitor.bottom));
  return area.empty() ? monitor : area;
}

}  // namespace runner
