#include "app/targets/ehr_target_world.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/core/logging/cloud_logging.h"
#include "app/core/logging/logging_service.h"
#include "app/injection/datasources/local_target_datasource.h"
#include "app/injection/datasources/local_text_datasource.h"
#include "app/targets/bridge_call.h"
#include "app/targets/meditech/meditech_bridge_base.h"
#include "app/targets/meditech/meditech_call.h"
#include "app/targets/meditech/meditech_records.h"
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

// The local MEDITECH datasource's selection-read accounting: the streak in
// the bridge's diagnostics (their heartbeat shows it), the route from the
// dictation target.
class DiagSelectionAccount final : public MeditechSelectionAccount {
 public:
  DiagSelectionAccount(meditech::MeditechDiag& diag, const DareduzivTarget& target) : diag_(diag), target_(target) {}
  int selectionFailureStreak() const override { return diag_.selectionFailureStreak(); }
  void setSelectionFailureStreak(int streak) override { diag_.setSelectionFailureStreak(streak); }
  std::optional<std::string> lastControlMismatch() const override { return mismatch_; }
  void setLastControlMismatch(std::optional<std::string> pair) override { mismatch_ = std::move(pair); }
  bool linkUp() const override { return diag_.linkUp(); }
  std::optional<std::string> routeSummary() const override { return target_.heartbeatSummary(); }

 private:
  meditech::MeditechDiag& diag_;
  const DareduzivTarget& target_;
  std::optional<std::string> mismatch_;
};

// A stream's listener, removed when the handle goes (the channel is held
// as long as the handle).
template <typename Listener, typename Cancel>
std::shared_ptr<void> listening(std::shared_ptr<CitrixChannel> channel, Listener listen, Cancel cancel) {
  const uiruntime::ListenerId id = listen(*channel);
  return std::shared_ptr<void>(nullptr, [channel = std::move(channel), cancel, id](void*) { cancel(*channel, id); });
}

// What the remote session's routing watches: the session link and the
// MEDITECH bridge inside the session.
CitrixRoutingLinks sessionRoutingLinks(const std::shared_ptr<CitrixChannel>& citrix, meditech::RemoteMeditechBridge& bridge) {
  meditech::RemoteMeditechBridge* b = &bridge;
  CitrixChannel* c = citrix.get();
  return CitrixRoutingLinks{
      .sessionConnected = [c] { return c->connected(); },
      .bridgeConnected = [b] { return b->connected(); },
      .bridgeReportsControlFocused = [b] { return b->controlFocused(); },
      .currentControl = [b] { return b->getCurrentControl(); },
      .subscribeBridgeFocus = [b](std::function<void(meditech::MeditechFocusEvent)> listener) {
        return b->listenFocus(std::move(listener));
      },
      .subscribeBridgeConnection = [b](std::function<void(bool)> listener) {
        return b->listenConnection(std::move(listener));
      },
      .subscribeSessionInfo =
          [citrix](std::function<void(bool)> listener) {
            return listening(
                citrix,
                [listener = std::move(listener)](CitrixChannel& channel) {
                  return channel.listenConnectionInfo(
                      [listener](const CitrixConnectionInfo& info) { listener(info->connected); });
                },
                [](CitrixChannel& channel, uiruntime::ListenerId id) { channel.cancelConnectionInfo(id); });
          },
      .subscribeSessionLost =
          [citrix](std::function<void()> listener) {
            return listening(
                citrix,
                [listener = std::move(listener)](CitrixChannel& channel) {
                  return channel.listenConnectionLost(listener);
                },
                [](CitrixChannel& channel, uiruntime::ListenerId id) { channel.cancelConnectionLost(id); });
          },
  };
}

}  // namespace

QCoro::Task<std::optional<Text>> MeditechBridgeProbe::currentControlId() {
  const std::optional<std::string> control = co_await bridge_.getCurrentControl();
  if (!control) co_return std::nullopt;
  co_return toText(*control);
}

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
      .heldDuration = [t] { return t->heldDuration(); },
      .noteAttachment = noteForeground(true),
      .noteObservation = noteForeground(false),
      .startHeartbeat = [d](std::function<std::string()> summary) { d->startHeartbeat(std::move(summary)); },
      .stopHeartbeat = [d] { d->stopHeartbeat(); },
  };
}

EhrTargetWorld::EhrTargetWorld(EhrTargetWorldDeps deps) : messenger_(deps.messenger), local_(std::move(deps.local)) {
  // Each label goes to the cloud logger registered at the time; none
  // registered, or one that throws, leaves the caller as it was.
  const auto setCloudLabel = [cloud = deps.cloudLogging](std::string_view key, std::optional<std::string> value) {
    if (!cloud) return;
    try {
      if (CloudLogging* sink = cloud()) sink->setTargetLabel(key, std::move(value));
    } catch (...) {
    }
  };
  diag_ = std::make_unique<meditech::MeditechDiag>(
      deps.logging, deps.scheduler, steadyNow, [setCloudLabel](std::optional<std::string> build) {
        setCloudLabel(meditech::MeditechDiag::kExtensionBuildLabelKey, std::move(build));
      });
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
      .foreground = foregroundSourceOf(*local_),
      .meditech = meditechTargetHooks(*tracker_, *native_, *diag_),
      .citrix = citrix_.get(),
      .availability = availability_.get(),
      .setCloudLabel = [setCloudLabel](std::string_view key, std::string_view value) {
        setCloudLabel(key, std::string(value));
      }});
  dictationProbe_ = std::make_unique<meditech::MeditechDictationProbe>(
      *native_, *tracker_, probes_, [this] { return target_->meditechForeground().attached; });

  // On this desktop the MEDITECH field's companion (keys, Tab, windows) is
  // the local datasource; inside the session it is the session's own text
  // automation, and the session's routing picks between the two there.
  nativeNavigation_ = native_->fieldNavigationBridge();
  sessionNavigation_ = remote_->fieldNavigationBridge();
  selectionAccount_ = std::make_unique<DiagSelectionAccount>(*diag_, *target_);
  meditechText_ = std::make_shared<MeditechTextDatasource>(*native_, *nativeNavigation_, local_, datasourceTasks_,
                                                           &deps.logging, selectionAccount_.get());
  sessionField_ = std::make_shared<RemoteFieldTextDatasource>(*citrix_);
  sessionMeditechText_ = std::make_shared<MeditechTextDatasource>(*remote_, *sessionNavigation_, sessionField_,
                                                                  datasourceTasks_, &deps.logging);
  nativeProbe_ = std::make_unique<MeditechBridgeProbe>(*native_);
  sessionProbe_ = std::make_unique<MeditechBridgeProbe>(*remote_);
  citrixText_ = std::make_shared<CitrixTextDatasource>(sessionMeditechText_, sessionField_,
                                                       sessionRoutingLinks(citrix_, *remote_), deps.scheduler,
                                                       datasourceTasks_, &deps.logging);
}

SystemCheckTargetContext EhrTargetWorld::systemCheckContext() {
  DareduzivTarget* target = target_.get();
  return SystemCheckTargetContext{.citrix = citrix_.get(),
                                  .localBridge = nativeProbe_.get(),
                                  .sessionBridge = sessionProbe_.get(),
                                  .readState = [target] { return target->state(); }};
}

meditech::MeditechBridgeBase& EhrTargetWorld::meditechBridgeForTarget() {
  if (target_->state()->mode == TextAutomationMode::citrix) return *remote_;
  return *native_;
}

std::shared_ptr<TextDatasource> EhrTargetWorld::datasourceFor(TextAutomationMode mode) const {
  switch (mode) {
    case TextAutomationMode::citrix:
      return citrixText_;
    case TextAutomationMode::meditechBridge:
      return meditechText_;
    case TextAutomationMode::local:
      break;
  }
  return local_;
}

std::optional<MeditechExtensionIdentity> EhrTargetWorld::connectedMeditechIdentity() const {
  for (const meditech::MeditechBridgeBase* bridge :
       {static_cast<const meditech::MeditechBridgeBase*>(native_.get()),
        static_cast<const meditech::MeditechBridgeBase*>(remote_.get())}) {
    if (bridge == nullptr || !bridge->connected() || !bridge->identity()) continue;
    const meditech::MeditechExtensionIdentity& known = *bridge->identity();
    const auto text = [](const std::optional<std::string>& value) -> std::optional<Text> {
      return value ? std::optional<Text>(toText(*value)) : std::nullopt;
    };
    std::vector<Text> capabilities;
    for (const std::string& capability : known.capabilities) capabilities.push_back(toText(capability));
    return MeditechExtensionIdentity({.build = text(known.build),
                                      .extensionId = text(known.extensionId),
                                      .installType = text(known.installType),
                                      .store = text(known.store),
                                      .browser = text(known.browser),
                                      .browserVersion = text(known.browserVersion),
                                      .capabilities = Set<Text>(std::move(capabilities)),
                                      .reported = known.reported});
  }
  return std::nullopt;
}

EhrTargetWorld::~EhrTargetWorld() {
  // The channel ends go first, so no call of the program reaches a bridge
  // being torn down; the target before what it listens to.
  nativeEnd_.reset();
  sessionEnd_.reset();
  // The datasources before the bridges and the link they listen to.
  citrixText_.reset();
  sessionMeditechText_.reset();
  sessionField_.reset();
  meditechText_.reset();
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
  citrixText_->start();
}

std::shared_ptr<LocalTargetDatasource> localTargetDatasource(const std::shared_ptr<EhrTargetWorld>& world,
                                                             std::shared_ptr<LocalTextDatasource> local,
                                                             std::shared_ptr<InAppTextDatasource> editor) {
  return std::make_shared<LocalTargetDatasource>(
      [held = std::weak_ptr<EhrTargetWorld>(world), local = std::move(local)]() -> std::shared_ptr<TextDatasource> {
        const std::shared_ptr<EhrTargetWorld> alive = held.lock();
        if (alive) return alive->currentDatasource();
        return local;
      },
      // In-app dictation is always on; the module's own field takes it only
      // while the target is the local desktop: a remote session or a
      // MEDITECH field takes the words even while one of those has the
      // keyboard focus.
      [held = std::weak_ptr<EhrTargetWorld>(world)] {
        const std::shared_ptr<EhrTargetWorld> alive = held.lock();
        return alive == nullptr || alive->target().mode() == TextAutomationMode::local;
      },
      std::move(editor));
}

}  // namespace app
