#include "runner/session/device_change.h"

#include <QTimer>

#include <utility>

#include "runner/log/native_log.h"
#include "uiruntime/channel/method_channel.h"

namespace runner {

namespace {

class QtDebounceTimer : public DebounceTimer {
 public:
  QtDebounceTimer() {
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] {
      if (fired_) fired_();
    });
  }
  void restart(std::chrono::milliseconds delay, std::function<void()> fired) override {
    fired_ = std::move(fired);
    timer_.start(delay);
  }
  void stop() override { timer_.stop(); }

 private:
  QTimer timer_;
  std::function<void()> fired_;
};

}  // namespace

std::unique_ptr<DebounceTimer> makeQtDebounceTimer() { return std::make_unique<QtDebounceTimer>(); }

DeviceChangeNotifier::DeviceChangeNotifier(NativeLog& log, std::unique_ptr<DebounceTimer> timer)
    : log_(log), timer_(std::move(timer)) {}

void DeviceChangeNotifier::onDevNodesChanged() {
  log_.NativeLogPrintf("[DeviceChange] DBT_DEVNODES_CHANGED \u2014 (re)starting debounce timer (%d ms)",
                       static_cast<int>(kDeviceChangeDebounce.count()));
  timer_->restart(kDeviceChangeDebounce, [this] { onDebounceComplete(); });
}

void DeviceChangeNotifier::onDebounceComplete() {
  timer_->stop();
  log_.NativeLogPrintf("[DeviceChange] Debounce complete \u2014 re-enumerating devices");
  if (re_enumerate_) re_enumerate_();
  if (channel_ == nullptr) return;
  ++sequence_;
  log_.NativeLogPrintf("[DeviceChange] Notifying Skein of audio device change");
  channel_->send("onAudioDevicesChanged",
                 uiruntime::ChannelMap{{"deviceChangeSeq", static_cast<std::int32_t>(sequence_)}});
}

void DeviceChangeNotifier::stop() { timer_->stop(); }

}  // namespace runner
