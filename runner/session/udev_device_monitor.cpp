#include "runner/session/udev_device_monitor.h"

#include <libudev.h>

#include <QSocketNotifier>

#include <cstring>
#include <utility>

#include "runner/log/native_log.h"

namespace runner {

UdevDeviceMonitor::UdevDeviceMonitor(NativeLog& log, std::function<void()> on_devnodes_changed)
    : log_(log), on_devnodes_changed_(std::move(on_devnodes_changed)) {}

UdevDeviceMonitor::~UdevDeviceMonitor() { stop(); }

bool UdevDeviceMonitor::start() {
  if (monitor_ != nullptr) return true;
  udev_ = udev_new();
  monitor_ = udev_ == nullptr ? nullptr : udev_monitor_new_from_netlink(udev_, "udev");
  if (monitor_ == nullptr || udev_monitor_enable_receiving(monitor_) < 0) {
    log_.NativeLogPrintf("[DeviceChange] No udev monitor; device changes are not seen");
    stop();
    return false;
  }
  notifier_ = std::make_unique<QSocketNotifier>(udev_monitor_get_fd(monitor_), QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { readEvents(); });
  return true;
}

void UdevDeviceMonitor::stop() {
  notifier_.reset();
  if (monitor_ != nullptr) monitor_ = udev_monitor_unref(monitor_);
  if (udev_ != nullptr) udev_ = udev_unref(udev_);
}

void UdevDeviceMonitor::readEvents() {
  while (udev_device* device = udev_monitor_receive_device(monitor_)) {
    const char* action = udev_device_get_action(device);
    const bool node_changed = udev_device_get_devnode(device) != nullptr && action != nullptr &&
                              (std::strcmp(action, "add") == 0 || std::strcmp(action, "remove") == 0);
    udev_device_unref(device);
    if (node_changed && on_devnodes_changed_) on_devnodes_changed_();
  }
}

}  // namespace runner
