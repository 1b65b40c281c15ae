#include "app/injection/in_app_target_sync.h"

#include <exception>
#include <stdexcept>
#include <string>

#include "app/core/logging/logging_service.h"
#include "app/core/time/bounded_wait.h"
#include "base/failure.h"
#include "uiruntime/channel/method_channel.h"

namespace app {

namespace {

constexpr std::string_view kTag = "InAppDareduziv";

}  // namespace

void InAppTargetSync::setActive(bool active) {
  wanted_ = active;
  if (in_flight_) return;
  in_flight_ = true;
  running_.emplace(pushLatest(this));
}

QCoro::Task<> InAppTargetSync::pushLatest(InAppTargetSync* self) {
  int failures = 0;
  std::optional<bool> sent;
  while (self->wanted_ != sent) {
    const bool target = *self->wanted_;
    std::exception_ptr error;
    NativeReply reply = NativeReply::applied;
    try {
      reply = co_await self->send_(target);
    } catch (...) {
      error = std::current_exception();
    }
    if (!error) {
      if (reply == NativeReply::notImplemented) {
        self->logging_.debug("Native in-app target sync is not available here (not implemented)", kTag);
      }
      sent = target;
      failures = 0;
      continue;
    }
    ++failures;
    self->logging_.warning("Native in-app target sync failed (attempt " + std::to_string(failures) +
                               "): " + base::failure_message(error),
                           kTag, LogDetails{{}, {}, {}, error, {}});
    if (failures > kMaxRetries) {
      self->logging_.warning("Giving up on native in-app target sync after " + std::to_string(kMaxRetries) +
                                 " retries \u2014 waiting for the next focus change",
                             kTag, {});
      break;
    }
    co_await sleepFor(self->scheduler_, kRetryStep * failures);
  }
  self->in_flight_ = false;
}

namespace {

QCoro::Task<NativeReply> callNative(uiruntime::Messenger* messenger, bool active) {
  const std::string method = "setInAppTextTargetActive";
  const std::string channelName = "com.ovelin/ui_automation";
  uiruntime::MethodChannel channel(*messenger, uiruntime::MessengerSide::Engine, channelName);
  uiruntime::ChannelMap arguments{{std::string("active"), uiruntime::ChannelValue(active)}};
  const std::optional<uiruntime::MethodResult> result =
      co_await channel.invoke(method, uiruntime::ChannelValue(std::move(arguments)));
  if (!result) throw std::runtime_error("the desktop program did not answer");
  if (result->isNotImplemented()) co_return NativeReply::notImplemented;
  if (result->isError()) throw std::runtime_error(result->errorMessage());
  co_return NativeReply::applied;
}

}  // namespace

InAppTargetSync::Send nativeTextTargetCall(uiruntime::Messenger& messenger) {
  uiruntime::Messenger* held = &messenger;
  return [held](bool active) { return callNative(held, active); };
}

}  // namespace app
