#pragma once
// The monitors the overlay is placed on: one record per QScreen, in the
// order QGuiApplication::screens() gives them, named by QScreen::name(),
// in physical pixels. The work area is the window manager's: Qt's
// availableGeometry leaves _NET_WORKAREA out once there are two monitors,
// so the root's _NET_WORKAREA (the current desktop's) is read over XCB and
// cut to each monitor; without it, a monitor's work area is the monitor.
#include <optional>
#include <vector>

#include "runner/overlay/overlay_geometry.h"

namespace runner {

// Built fresh for each operation; never empty (with no screen, one record
// without an id covering 0, 0, 1, 1).
std::vector<MonitorRecord> ListMonitors();

// The root window's _NET_WORKAREA words and _NET_CURRENT_DESKTOP over the
// application's X connection; empty words without X11 or when the
// property is missing or is not CARDINAL/32.
struct NetWorkArea {
  std::vector<std::uint32_t> words;
  std::uint32_t current_desktop = 0;
};
NetWorkArea ReadNetWorkArea();

// The root's _NET_ACTIVE_WINDOW over the application's X connection: none
// without X11; an empty inner value when the manager names no window.
std::optional<std::optional<std::uint32_t>> ReadNetActiveWindow();

// The primary screen's record (QGuiApplication::primaryScreen()), with the
// manager's work area; none without a screen.
std::optional<MonitorRecord> PrimaryMonitor();

}  // namespace runner
