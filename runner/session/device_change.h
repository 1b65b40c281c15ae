#pragma once
// Device-node changes, debounced: a burst of changes (a dictation microphone
// or a headset plugged in) becomes, 800 ms after its last change, one
// re-enumeration and one "onAudioDevicesChanged" to the module on
// "com.ovelin/ui_automation", with an increasing sequence number (the first
// is 1). GUI thread only.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace uiruntime {
class MethodChannel;
}

namespace runner {

class NativeLog;

inline constexpr std::chrono::milliseconds kDeviceChangeDebounce{800};

// A restartable one-shot timer.
class DebounceTimer {
 public:
  virtual ~DebounceTimer() = default;
  // (Re)starts the wait; `fired` runs once it ends without a restart.
  virtual void restart(std::chrono::milliseconds delay, std::function<void()> fired) = 0;
  virtual void stop() = 0;
};

// The GUI thread's timer.
std::unique_ptr<DebounceTimer> makeQtDebounceTimer();

class DeviceChangeNotifier {
 public:
  DeviceChangeNotifier(NativeLog& log, std::unique_ptr<DebounceTimer> timer);

  // The channel to the module, or null while there is none: the
  // re-enumeration still runs, the notification is skipped.
  void setChannel(const uiruntime::MethodChannel* ui_automation) { channel_ = ui_automation; }
  // What re-enumerates the dictation microphones after a burst.
  void setReEnumeration(std::function<void()> re_enumerate) { re_enumerate_ = std::move(re_enumerate); }

  // One device-node change: the wait starts again.
  void onDevNodesChanged();
  // The wait ended.
  void onDebounceComplete();
  // Teardown: a pending wait is dropped.
  void stop();

  std::int64_t sequence() const { return sequence_; }

 private:
  NativeLog& log_;
  std::unique_ptr<DebounceTimer> timer_;
  const uiruntime::MethodChannel* channel_ = nullptr;
  std::function<void()> re_enumerate_;
  std::int64_t sequence_ = 0;
};

}  // namespace runner
