#include "runner/overlay/manager_screen_info.h"

#include "runner/overlay/overlay_monitors.h"

namespace runner {

ManagerScreenInfo::ManagerScreenInfo(std::function<std::vector<MonitorRecord>()> records)
    : records_(records ? std::move(records) : std::function<std::vector<MonitorRecord>()>(ListMonitors)) {}

uiruntime::Monitor ManagerScreenInfo::withWorkArea(uiruntime::Monitor monitor,
                                                   const std::vector<MonitorRecord>& records) const {
  const std::string name = monitor.name.toStdString();
  for (const MonitorRecord& record : records) {
    if (record.id != name) continue;
    const PixelRect& w = record.work_area;
    monitor.work_area = uiruntime::ScreenRect{double(w.left), double(w.top), double(w.right), double(w.bottom)};
    break;
  }
  return monitor;
}

std::vector<uiruntime::Monitor> ManagerScreenInfo::monitors() {
  const std::vector<MonitorRecord> records = records_();
  std::vector<uiruntime::Monitor> out = qt_.monitors();
  for (uiruntime::Monitor& monitor : out) monitor = withWorkArea(std::move(monitor), records);
  return out;
}

uiruntime::Monitor ManagerScreenInfo::primary() { return withWorkArea(qt_.primary(), records_()); }

}  // namespace runner
