#pragma once
// The screen-info plug-in of this program: the monitors as Qt reports them,
// with the window manager's work areas (the root's _NET_WORKAREA cut to
// each monitor, as the overlay's placement reads them) in place of Qt's
// available geometry, which leaves _NET_WORKAREA out once there are two
// monitors.
#include <functional>
#include <vector>

#include "runner/overlay/overlay_geometry.h"
#include "uiruntime/plugins/screen_info/qt_screen_info.h"

namespace runner {

class ManagerScreenInfo final : public uiruntime::ScreenInfo {
 public:
  // `records` gives the overlay's monitor records (ListMonitors unless
  // given).
  explicit ManagerScreenInfo(std::function<std::vector<MonitorRecord>()> records = {});

  std::vector<uiruntime::Monitor> monitors() override;
  uiruntime::Monitor primary() override;

 private:
  uiruntime::Monitor withWorkArea(uiruntime::Monitor monitor, const std::vector<MonitorRecord>& records) const;

  std::function<std::vector<MonitorRecord>()> records_;
  uiruntime::QtScreenInfo qt_;
};

}  // namespace runner
