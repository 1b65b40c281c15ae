#include "app/injection/in_app_target_sync.h"

#include <exception>
#include <stdexcept>
#include <string>

#include "app/core/logging/logging_service.h"
#include "app/core/time/scheduler.h"
#include "base/failure.h"
#include "uiruntime/channel/method_channel.h"

namespace app {

namespace {

constexpr std::string_view kTag = "InAppDareduziv";

}  // namespace

InAppTargetSync::~InAppTargetSync() { *alive_ = false; }

void InAppTargetSync::setActive(bool active) {
  wanted_ = active;
  if (in_flight_ || host_gone_) return;
  in_flight_ = true;
  sent_.reset();
  failures_ = 0;
  push();
}

void InAppTargetSync::push() { running_.emplace(pushLatest(this, alive_)); }

void InAppTargetSync::retryLater() {
  scheduler_.after(kRetryStep * failures_, [this, alive = alive_] {
    if (*alive) push();
  });
}

QCoro::Task<> InAppTargetSync::pushLatest(InAppTargetSync* self, std::shared_ptr<bool> alive) {
  while (self->wanted_ != self->sent_) {
    const bool target = *self->wanted_;
    std::exception_ptr error;
    NativeReply reply = NativeReply::applied;
    try {
      reply = co_await self->send_(target);
    } catch (...) {
      error = std::current_exception();
    }
    // The owner may have gone while the call waited.
    if (!*alive) co_return;
    if (!error && reply == NativeReply::hostGone) {
      self->host_gone_ = true;
      break;
    }
    if (!error && reply != NativeReply::refused) {
      if (reply == NativeReply::notImplemented) {
        self->logging_.debug("Native in-app target sync is not available here (not implemented)", kTag);
      }
      self->sent_ = target;
      self->failures_ = 0;
      continue;
    }
    ++self->failures_;
    const std::string state = target ? "true" : "false";
    if (error) {
      self->logging_.warning("Error syncing in-app text target (active=" + state + ")", kTag,
                             LogDetails{{}, {}, {}, error, {}});
    } else {
      self->logging_.warning("Failed to sync in-app text target (active=" + state + ")", kTag, {});
    }
    if (self->failures_ > kMaxRetries) {
      self->logging_.warning("Giving up on native in-app target sync after " + std::to_string(kMaxRetries) +
                                 " retries \u2014 waiting for the next focus change",
                             kTag, {});
      break;
    }
    self->retryLater();
    co_return;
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
  if (!result) {
    // The channel object is this frame's own; it outlives its messenger.
    if (!channel.isConnected()) co_return NativeReply::hostGone;
    throw std::runtime_error("the desktop program did not answer");
  }
  if (result->isNotImplemented()) co_return NativeReply::notImplemented;
  if (result->isError()) throw std::runtime_error(result->errorMessage());
  const bool* applied = result->value().get<bool>();
  co_return applied != nullptr && *applied ? NativeReply::applied : NativeReply::refused;
}

}  // namespace

InAppTargetSync::Send nativeTextTargetCall(uiruntime::Messenger& messenger) {
  uiruntime::Messenger* held = &messenger;
  return [held](bool active) { return callNative(held, active); };
}

}  // namespace app
