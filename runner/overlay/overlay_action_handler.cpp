#include "runner/overlay/overlay_action_handler.h"

#include <utility>

#include "runner/log/native_log.h"
#include "uiruntime/channel/method_channel.h"
#include "uiruntime/tasks/ui_task_queue.h"

namespace runner {

struct OverlayActionHandler::Shared {
  const std::atomic<bool>& main_teardown;
  const std::atomic<bool>& overlay_tearing_down;
  NativeLog& log;
  const uiruntime::MethodChannel* main_channel = nullptr;
};

OverlayActionHandler::OverlayActionHandler(uiruntime::UiTaskQueue& tasks, const std::atomic<bool>& main_teardown,
                                           const std::atomic<bool>& overlay_tearing_down, NativeLog& log)
    : tasks_(tasks), shared_(std::make_shared<Shared>(Shared{main_teardown, overlay_tearing_down, log})) {}

OverlayActionHandler::~OverlayActionHandler() = default;

void OverlayActionHandler::setMainChannel(const uiruntime::MethodChannel* channel) { shared_->main_channel = channel; }

void OverlayActionHandler::ForwardOverlayActionToMain(std::string method, uiruntime::ChannelValue argument) {
  tasks_.PostUiTask([weak = std::weak_ptr<Shared>(shared_), method = std::move(method),
                     argument = std::move(argument)]() mutable {
    const std::shared_ptr<Shared> shared = weak.lock();
    if (!shared) return;
    if (shared->main_teardown.load()) {
      shared->log.NativeLogPrintf("[Overlay] Skipping action \"%s\" because main window teardown is active",
                                  method.c_str());
      return;
    }
    if (shared->overlay_tearing_down.load()) {
      shared->log.NativeLogPrintf("[Overlay] Skipping action \"%s\" because overlay teardown is active",
                                  method.c_str());
      return;
    }
    if (shared->main_channel == nullptr) {
      shared->log.NativeLogPrintf("[Overlay] Skipping action \"%s\" because main overlay channel is null",
                                  method.c_str());
      return;
    }
    shared->main_channel->send(std::move(method), std::move(argument));
  });
}

}  // namespace runner
