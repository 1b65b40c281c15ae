/*
 * Pushes the latest wanted state to the host through one running loop. setActive records the state
 * and starts pushLatest unless a push is under way; the loop itself picks up a state that arrives
 * while it waits. A failure ends the loop and may arm a timer, which comes back in through
 * setActive. The shared alive flag tells a suspended push or a late timer that the owner is gone.
 */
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
  if (busy_ || host_gone_) return;
  if (wanted_ == applied_) {
    // The host holds it already: a retry still waiting has nothing left to
    // send, and the count of retries starts again.
    cancelRetry();
    retries_ = 0;
    return;
  }
  // Set before the call: a QCoro task starts at once and may reach its end, where it clears the
  // flag, before emplace returns.
  busy_ = true;
  running_.emplace(pushLatest(this, alive_));
}

void InAppTargetSync::cancelRetry() {
  // A timer already set may still fire; the changed number makes it do nothing.
  ++retryGeneration_;
  retryPending_ = false;
}

void InAppTargetSync::onSyncFailure(const std::string& message, std::exception_ptr error) {
  logging_.warning(message, kTag, LogDetails{{}, {}, {}, std::move(error), {}});
  if (retries_ < kMaxRetries) {
    ++retries_;
    cancelRetry();
    retryPending_ = true;
    // Failures in a row wait 250, 500, 750, 1000 and 1250 ms; the sixth gives up.
    scheduler_.after(kRetryStep * retries_, [this, alive = alive_, generation = retryGeneration_] {
      if (*alive) retryPending(generation);
    });
    return;
  }
  logging_.warning("Giving up on native in-app target sync after " + std::to_string(retries_) +
                       " retries \u2014 waiting for the next focus change",
                   kTag, {});
}

void InAppTargetSync::retryPending(std::uint64_t generation) {
  if (generation != retryGeneration_) return;
  retryPending_ = false;
  if (wanted_ && wanted_ != applied_) setActive(*wanted_);
}

QCoro::Task<> InAppTargetSync::pushLatest(InAppTargetSync* self, std::shared_ptr<bool> alive) {
  // An unset applied_ differs from either value, so a first false is sent too. If false is wanted
  // while true is being sent, the next round sends false.
  while (self->wanted_ != self->applied_) {
    const bool target = *self->wanted_;
    // Kept rather than handled in the catch, so the owner check comes first for a failed call as
    // well.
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
      self->cancelRetry();
      break;
    }
    // Not implemented counts as held too, which keeps the same state from being sent again.
    if (!error && reply != NativeReply::refused) {
      if (reply == NativeReply::notImplemented) {
        self->logging_.debug("Native in-app target sync is not available here (not implemented)", kTag);
      }
      self->applied_ = target;
      self->retries_ = 0;
      self->cancelRetry();
      continue;
    }
    const std::string state = target ? "true" : "false";
    self->onSyncFailure(error ? "Error syncing in-app text target (active=" + state + ")"
                              : "Failed to sync in-app text target (active=" + state + ")",
                        error);
    break;
  }
  self->busy_ = false;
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
  // A reply that holds no bool counts as refused, just like false.
  const bool* applied = result->value().get<bool>();
  co_return applied != nullptr && *applied ? NativeReply::applied : NativeReply::refused;
}

}  // namespace

InAppTargetSync::Send nativeTextTargetCall(uiruntime::Messenger& messenger) {
  uiruntime::Messenger* held = &messenger;
  // Only a pointer is kept, so the messenger must exist whenever a send starts.
  return [held](bool active) { return callNative(held, active); };
}

}  // namespace app
