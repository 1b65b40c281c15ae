#include "runner/overlay/screen_info_channel.h"

#include "runner/overlay/overlay_monitors.h"

namespace runner {

namespace {

uiruntime::ChannelValue number(std::int32_t value) { return uiruntime::ChannelValue(static_cast<double>(value)); }

}  // namespace

uiruntime::MethodResult HandleScreenInfoCall(const uiruntime::MethodCall& call,
                                             const std::optional<MonitorRecord>& primary) {
  if (call.method == "getWorkArea") {
    if (!primary) return uiruntime::MethodResult::error("UNAVAILABLE", "Failed to get work area");
    const PixelRect& w = primary->work_area;
    return uiruntime::MethodResult::success(uiruntime::ChannelValue(uiruntime::ChannelMap{
        {"left", number(w.left)},
        {"top", number(w.top)},
        {"right", number(w.right)},
        {"bottom", number(w.bottom)},
        {"width", number(w.width())},
        {"height", number(w.height())},
    }));
  }
  if (call.method == "getScreenSize") {
    const PixelRect m = primary ? primary->monitor : PixelRect{};
    return uiruntime::MethodResult::success(
        uiruntime::ChannelValue(uiruntime::ChannelMap{{"width", number(m.width())}, {"height", number(m.height())}}));
  }
  return uiruntime::MethodResult::notImplemented();
}

std::unique_ptr<uiruntime::MethodChannel> RegisterScreenInfoChannel(uiruntime::Messenger& messenger) {
  auto channel =
      std::make_unique<uiruntime::MethodChannel>(messenger, uiruntime::MessengerSide::Host, kScreenInfoChannel);
  channel->setMethodCallHandler([](uiruntime::MethodCall call, uiruntime::MethodReply reply) {
    reply.send(HandleScreenInfoCall(call, PrimaryMonitor()));
  });
  return channel;
}

}  // namespace runner
