#pragma once
// The system's device-node changes from udev: every device added or removed
// that has a node under /dev counts as one change. Read on the GUI thread's
// event loop.
#include <functional>
#include <memory>

class QSocketNotifier;
struct udev;
struct udev_monitor;

namespace runner {

class NativeLog;

class UdevDeviceMonitor {
 public:
  UdevDeviceMonitor(NativeLog& log, std::function<void()> on_devnodes_changed);
  ~UdevDeviceMonitor();
  UdevDeviceMonitor(const UdevDeviceMonitor&) = delete;
  UdevDeviceMonitor& operator=(const UdevDeviceMonitor&) = delete;

  // False (logged) when udev has no monitor here; device changes are then
  // never seen.
  bool start();
  void stop();

 private:
  void readEvents();

  NativeLog& log_;
  std::function<void()> on_devnodes_changed_;
  udev* udev_ = nullptr;
  udev_monitor* monitor_ = nullptr;
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace runner
