#pragma once
// The overlay's placement arithmetic: anchors on a monitor's work area, the
// content insets between the window and what it draws, the gestures' resize
// and drag steps and the tour card's place beside the pill. Pure: every
// rectangle is in physical pixels (left, top, right, bottom; right and
// bottom exclusive) and every input comes in as an argument, so the same
// steps serve the host window, the tests and the benchmarks.
//
// Sizes, positions, offsets and insets from the engines are read as they
// come (a double truncated, INT32_MIN for NaN or one out of range); the sums
// run in 64 bits and are held to 32 bits at the end, so no reading
// overflows them.
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "uiruntime/channel/channel_value.h"

namespace runner {

struct PixelRect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;

  std::int32_t width() const { return right - left; }
  std::int32_t height() const { return bottom - top; }
  bool empty() const { return right <= left || bottom <= top; }
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};
// "(left,top,right,bottom)".
std::ostream& operator<<(std::ostream& out, const PixelRect& r);

// Transparent margins between the window's rectangle and its content.
struct ContentInsets {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
  friend bool operator==(const ContentInsets&, const ContentInsets&) = default;
};

// The window rectangle moved in by the insets, and back out.
PixelRect ContentOf(const PixelRect& window, const ContentInsets& insets);
PixelRect WindowOf(const PixelRect& content, const ContentInsets& insets);

// The largest window side the window system keeps; the gestures' pointer
// steps and the drawn boxes are held to it.
inline constexpr std::int32_t kMaxWindowExtent = 32767;

// The rectangle of a width × height window at x, y (the far edges held to
// 32 bits).
PixelRect RectAt(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height);

// "scratchpad" or anything else, which is the pill.
enum class OverlayView { Pill, Scratchpad };
OverlayView ParseOverlayView(std::string_view text);
std::string_view OverlayViewName(OverlayView view);

// The distance within which scratchpad content snaps to an edge: 24 pixels
// at 96 dpi, scaled by the window's dpi (96 when unknown, i.e. 0). The pill
// does not snap.
std::uint32_t ViewSnapThreshold(OverlayView view, std::uint32_t dpi);

// 0 topLeft, 1 top, 2 topRight, 3 left, 4 right, 5 bottomLeft, 6 bottom,
// 7 bottomRight. Unknown names parse as 6; unknown numbers name "bottom".
inline constexpr int kAnchorBottom = 6;
int ParseAnchorName(std::string_view name);
std::string_view AnchorName(int anchor);

struct Placement {
  int anchor = kAnchorBottom;
  std::int32_t dx = 0;
  std::int32_t dy = 0;
  friend bool operator==(const Placement&, const Placement&) = default;
};

// Reads "anchor", "dx" and "dy" (ReadMapInt).
Placement ReadPlacement(const uiruntime::ChannelMap* map);
// The four margins "left", "top", "right", "bottom" of an insets map
// (ReadMapInt, absent ones 0).
ContentInsets ReadInsetsMap(const uiruntime::ChannelMap* insets);
// The "insets" map's four margins, or `current` when there is no such map.
ContentInsets ReadContentInsets(const uiruntime::ChannelMap* map, const ContentInsets& current);

// The anchor and offsets that describe where `content` sits on `work`.
Placement PlacementFromRect(const PixelRect& content, const PixelRect& work, std::uint32_t snap);
// The content rectangle of size w × h placed on `work`, kept inside `bounds`.
PixelRect RectFromPlacement(const Placement& placement, std::int32_t w, std::int32_t h, const PixelRect& work,
                            const PixelRect& bounds);

struct ResizeLimits {
  std::int32_t min_width = 0;
  std::int32_t min_height = 0;
  PixelRect work;
};

struct PixelSize {
  std::int32_t width = 0;
  std::int32_t height = 0;
  friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

// Fits the size to the work area; the minimum wins over the work area.
PixelSize ClampSizeToWorkArea(std::int32_t width, std::int32_t height, const ResizeLimits& limits);
// The window resized to width × height keeping the content's anchored edge.
PixelRect ResizeKeepingAnchor(const PixelRect& window, const ContentInsets& insets, std::int32_t width,
                              std::int32_t height, int anchor, const ResizeLimits& limits);

// One monitor: its name, work area and rectangle, and its dots per inch.
struct MonitorRecord {
  std::string id;
  PixelRect work_area;
  PixelRect monitor;
  std::uint32_t dpi = 96;
};

// The monitor nearest `rect`: the largest overlap, else the smallest
// distance; the earlier one on ties. Null only for an empty list.
const MonitorRecord* NearestMonitor(std::span<const MonitorRecord> monitors, const PixelRect& rect);
// The first monitor named `id`, else the one nearest `fallback`.
const MonitorRecord* MonitorById(std::span<const MonitorRecord> monitors, std::string_view id,
                                 const PixelRect& fallback);

// Where a window of the given size goes for the placement on the named
// monitor (nearest `fallback` when unknown). Bounds: the work area for the
// scratchpad, the monitor for the pill. `resolved` names the monitor used.
PixelRect ComputeAnchoredWindowRect(const Placement& placement, std::span<const MonitorRecord> monitors,
                                    std::string_view monitor_id, OverlayView view, std::int32_t width,
                                    std::int32_t height, const ContentInsets& insets, const PixelRect& fallback,
                                    const MonitorRecord** resolved = nullptr);

// The overlay's first window rectangle from createOverlayEngine's placement:
// the size fitted to the monitor's work area, the content bounded by the
// monitor whatever the view.
PixelRect PlaceOverlayByPlacement(const Placement& placement, std::span<const MonitorRecord> monitors,
                                  std::string_view monitor_id, std::int32_t width, std::int32_t height,
                                  std::int32_t min_width, std::int32_t min_height, const ContentInsets& insets,
                                  const MonitorRecord** resolved = nullptr);

// createOverlayEngine's window: "width" x "height" (300 x 80) at "x", "y"
// (100, 100), or, when the map names an "anchor", placed by its placement
// on its "monitorId" as PlaceOverlayByPlacement does, within "minWidth" x
// "minHeight" (520 x 384). `insets` takes the map's "insets" when it has
// them.
PixelRect CreateOverlayWindowRect(const uiruntime::ChannelMap* map, std::span<const MonitorRecord> monitors,
                                  ContentInsets& insets, const MonitorRecord** resolved = nullptr);

// The geometry map the engines get: "anchor", "dx", "dy", "x", "y",
// "width", "height" (doubles; the window rectangle, insets included) and
// "monitorId" when known.
uiruntime::ChannelMap BuildGeometryMap(const Placement& placement, const PixelRect& window,
                                       std::string_view monitor_id);

// Where the overlay settles after it was moved or resized: its content's
// placement on the nearest monitor (snapped for the scratchpad) and the
// window rectangle that placement gives.
struct GeometryCommit {
  Placement placement;
  PixelRect window;
  std::string monitor_id;
};
GeometryCommit CommitOverlayGeometry(const PixelRect& window, const ContentInsets& insets,
                                     std::span<const MonitorRecord> monitors, OverlayView view, std::uint32_t dpi);

// setOverlayAnchor: the window moved to the anchor (offsets 0) on the
// monitor nearest its content, its size kept.
PixelRect AnchorOverlayWindow(const PixelRect& window, const ContentInsets& insets,
                              std::span<const MonitorRecord> monitors, OverlayView view, int anchor);

// setOverlaySize: the window resized keeping the edge its content is
// anchored to, within the nearest monitor's work area.
PixelRect SizeOverlayWindow(const PixelRect& window, const ContentInsets& insets,
                            std::span<const MonitorRecord> monitors, OverlayView view, std::uint32_t dpi,
                            std::int32_t width, std::int32_t height, std::int32_t min_width, std::int32_t min_height);

// Resize edges: 1 left, 2 right, 4 top, 8 bottom.
inline constexpr int kEdgeLeft = 1;
inline constexpr int kEdgeRight = 2;
inline constexpr int kEdgeTop = 4;
inline constexpr int kEdgeBottom = 8;
// The start rectangle with the masked edges moved by dx, dy within the work
// area, never smaller than the minimum nor than one pixel.
PixelRect ResizeByEdges(const PixelRect& start, std::int32_t dx, std::int32_t dy, const ResizeLimits& limits,
                        int edges);
// Grows about the horizontal centre and upward from the fixed bottom edge.
PixelRect ResizeSymmetric(const PixelRect& start, std::int32_t dx, std::int32_t dy, const ResizeLimits& limits);
// The dragged window unchanged while its content is covered by the areas,
// else its content pulled into the area nearest the content's centre.
PixelRect ClampDraggedRect(const PixelRect& window, const ContentInsets& insets, std::span<const PixelRect> areas);

// The tour card beside the overlay: at `offset_x` from the overlay's centre
// (flipped to the other side at the work area's right edge unless a banner),
// its bottom `offset_bottom` below the overlay's, inside the work area.
PixelRect PlaceTourCardBesideOverlay(const PixelRect& overlay, const PixelRect& work, std::int32_t w, std::int32_t h,
                                     std::int32_t offset_x, std::int32_t offset_bottom, bool banner);

// The card's logical height for a reported content height: within 120 and
// the work area's logical height less 16; none when the report is for an
// older card, for a banner, or changes the height by less than a pixel.
struct TourCardHeightReport {
  std::int32_t card_generation = 0;
  std::int32_t reported_generation = -1;
  bool banner = false;
  double current_height = 0;
  double reported_height = 0;
  std::int32_t work_area_height = 0;
  double scale = 1;
};
std::optional<double> TourCardContentHeight(const TourCardHeightReport& report);

// The window's alpha for setOverlayOpacity: the value held to 0..255 and
// truncated; 255 when absent or not a number.
std::uint8_t ReadOverlayAlpha(const uiruntime::ChannelMap* map);

// A box with rounded corners (physical pixels). The transfer clip: the
// content box of a window of the given size (insets held to 0..size) with
// its corner diameter, or none when the box is empty, which removes the
// clip rather than hiding the window.
struct RoundedClip {
  PixelRect box;
  std::int32_t corner_diameter = 0;
  friend bool operator==(const RoundedClip&, const RoundedClip&) = default;
};
std::optional<RoundedClip> TransferClip(std::int32_t width, std::int32_t height, const ContentInsets& insets,
                                        std::uint32_t dpi);

// The boxes the overlay draws in while it shows the pill, from
// setOverlayShape's "boxes" list of {"left", "top", "width", "height"} maps
// (window pixels) with an optional corner "radius": each one cut to the
// window of the given size, its corner diameter held to 0..the box's
// smaller side, empty or unreadable ones left out, at most 32 kept. The
// window's shape is their union, corners rounded off as drawn, so the rest
// of the window is neither drawn (a desktop without a compositor would show
// it black) nor takes the pointer (a press there reaches the window
// beneath, as it does through a colour-keyed window).
std::vector<RoundedClip> ReadDrawnBoxes(const uiruntime::ChannelMap* map, std::int32_t width, std::int32_t height);

// The work area of a monitor from the root's _NET_WORKAREA: the current
// desktop's four values (x, y, width, height) intersected with the monitor;
// the monitor itself when the values are missing, too few, or do not
// overlap it.
PixelRect WorkAreaOnMonitor(std::span<const std::uint32_t> net_workarea, std::uint32_t current_desktop,
                            const PixelRect& monitor);

}  // namespace runner
