#include "app/targets/ehr_target_world.h"

#include <chrono>
#include <optional>
#include <string>
#include <utility>

#include "app/core/logging/logging_service.h"
#include "app/targets/bridge_call.h"
#include "app/targets/meditech/meditech_bridge_base.h"
#include "app/targets/meditech/meditech_call.h"
#include "uiruntime/channel/method_channel.h"

namespace app {
namespace {

std::chrono::steady_clock::time_point steadyNow() { return std::chrono::steady_clock::now(); }

// With no desktop program every call goes unanswered, as a missing
// channel's would.
ChannelInvoke invokeOn(uiruntime::Messenger* messenger, std::string_view channel) {
  if (messenger != nullptr) return channelInvoke(*messenger, std::string(channel));
  return [](std::string, uiruntime::ChannelValue) -> QCoro::Task<std::optional<uiruntime::MethodResult>> {
    co_return std::nullopt;
  };
}

template <typename Subscription>
CancelListening cancelling(Subscription subscription) {
  return [held = std::move(subscription)]() mutable { held.reset(); };
}

}  // namespace

MeditechTargetHooks meditechTargetHooks(meditech::MeditechFocusTracker& tracker,
                                        meditech::NativeMeditechBridge& bridge, meditech::MeditechDiag& diag) {
  meditech::MeditechFocusTracker* t = &tracker;
  meditech::NativeMeditechBridge* b = &bridge;
  meditech::MeditechDiag* d = &diag;
  auto noteForeground = [d](bool attached) {
    return [d, attached](const ForegroundAppRecord& app) {
      d->noteForeground(app.documentKey, app.exe, app.titleShape, app.windowId, attached);
    };
  };
  return MeditechTargetHooks{
      .listenFocus = [t](std::function<void(bool)> listener) { return cancelling(t->listenFocused(std::move(listener))); },
      .listenFocusStability =
          [t](std::function<void(MeditechFocusDebounceEvent, std::string)> listener) {
            return cancelling(t->listenDebounceEvents([listener = std::move(listener)](MeditechFocusDebounceEvent event) {
              listener(event, std::string(meditech::logForm(event)));
            }));
          },
      .listenPageVisibility =
          [b](std::function<void(bool)> listener) { return cancelling(b->listenPageVisibility(std::move(listener))); },
      .listenSpeechUnavailable =
          [b](std::function<void(std::string, bool)> listener) {
            return cancelling(b->listenSpeechApiFault(
                [listener = std::move(listener)](meditech::MeditechSpeechApiFault fault, bool permanent) {
                  listener(std::string(meditech::wireName(fault)), permanent);
                }));
          },
      .setUseBridgeQuestion = [t](std::function<bool()> onScreen) { t->setOnScreen(std::move(onScreen)); },
      .startTracker = [t] { t->start(); },
      .stopTracker = [t] { t->stop(); },
      .suppressedBlurCount = [t] { return t->suppressedBlurCount(); },
      .holdingBlurFor = [t]() -> std::optional<std::chrono::milliseconds> {
        const auto since = t->holdStartedAt();
        if (!since) return std::nullopt;
        return std::chrono::duration_cast<std::chrono::milliseconds>(steadyNow() - *since);
      },
      .noteAttachment = noteForeground(true),
      .noteObservation = noteForeground(false),
      .startHeartbeat = [d](std::function<std::string()> summary) { d->startHeartbeat(std::move(summary)); },
      .stopHeartbeat = [d] { d->stopHeartbeat(); },
  };
}

EhrTargetWorld::EhrTargetWorld(EhrTargetWorldDeps deps) : messenger_(deps.messenger) {
  diag_ = std::make_unique<meditech::MeditechDiag>(deps.logging, deps.scheduler, steadyNow);
  native_ = std::make_unique<meditech::NativeMeditechBridge>(meditech::MeditechCallLinks{
      .invoke = invokeOn(messenger_, meditech::NativeMeditechBridge::kChannel),
      .diag = *diag_,
      .scheduler = deps.scheduler,
      .now = steadyNow});
  remote_ = std::make_unique<meditech::RemoteMeditechBridge>(invokeOn(messenger_, meditech::RemoteMeditechBridge::kChannel));
  tracker_ = std::make_unique<meditech::MeditechFocusTracker>(*native_, deps.scheduler, steadyNow);
  citrix_ = messenger_ != nullptr
                ? hostCitrixChannel(*messenger_, deps.scheduler, &deps.logging)
                : std::make_shared<CitrixChannel>(invokeOn(nullptr, CitrixChannel::kChannel), deps.scheduler,
                                                  &deps.logging);
  availability_ = std::make_unique<CitrixAvailabilityMonitor>(*citrix_, deps.scheduler);
  diagFrames_ = std::make_unique<DiagFrameBuffer>(*citrix_);
  target_ = std::make_unique<DareduzivTarget>(DareduzivTargetDeps{
      .scheduler = deps.scheduler,
      .logging = &deps.logging,
      .foreground = foregroundSourceOf(deps.local),
      .meditech = meditechTargetHooks(*tracker_, *native_, *diag_),
      .citrix = citrix_.get(),
      .availability = availability_.get(),
      .setCloudLabel = {}});
  dictationProbe_ = std::make_unique<meditech::MeditechDictationProbe>(
      *native_, *tracker_, probes_, [this] { return target_->meditechForeground().attached; });
}

EhrTargetWorld::~EhrTargetWorld() {
  // The channel ends go first, so no call of the program reaches a bridge
  // being torn down; the target before what it listens to.
  nativeEnd_.reset();
  sessionEnd_.reset();
  target_.reset();
}

void EhrTargetWorld::start() {
  if (started_) return;
  started_ = true;
  if (messenger_ != nullptr) {
    nativeEnd_ = meditech::listenOnChannel(*messenger_, std::string(meditech::NativeMeditechBridge::kChannel), *native_);
    sessionEnd_ = meditech::listenOnChannel(*messenger_, std::string(meditech::RemoteMeditechBridge::kChannel), *remote_);
  }
  // The first read starts the target.
  target_->state();
}

}  // namespace app
