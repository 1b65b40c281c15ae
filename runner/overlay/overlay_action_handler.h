#pragma once
// Overlay actions the desktop program does not act on itself go to the main
// engine, unchanged, as calls on its com.lumora/native_overlay_host
// channel. The forward runs from the UI task queue, after the message being
// handled, and is dropped when the main window or the overlay is tearing
// down by then, or when the main channel is gone.
#include <atomic>
#include <memory>
#include <string>

#include "uiruntime/channel/channel_value.h"

namespace uiruntime {
class MethodChannel;
class UiTaskQueue;
}  // namespace uiruntime

namespace runner {

class NativeLog;

class OverlayActionHandler {
 public:
  OverlayActionHandler(uiruntime::UiTaskQueue& tasks, const std::atomic<bool>& main_teardown,
                       const std::atomic<bool>& overlay_tearing_down, NativeLog& log);
  ~OverlayActionHandler();
  OverlayActionHandler(const OverlayActionHandler&) = delete;
  OverlayActionHandler& operator=(const OverlayActionHandler&) = delete;

  // The main engine's channel; null once it is gone.
  void setMainChannel(const uiruntime::MethodChannel* channel);

  // Queues the forward; the argument is owned by the queued task. A forward
  // still queued when this handler goes is dropped.
  void ForwardOverlayActionToMain(std::string method, uiruntime::ChannelValue argument);

 private:
  struct Shared;
  uiruntime::UiTaskQueue& tasks_;
  std::shared_ptr<Shared> shared_;
};

}  // namespace runner
