/*
 * Chooses the update banner for the home view and carries out its button. homeUpdateBannerModel()
 * reduces flow state, last decision and dismissals to one model by a fixed precedence,
 * updateBannerView() gives that model its texts and tone, and HomeUpdateBanner holds both for Qt
 * to read. Each flow change runs refresh(), which emits changed() only when the model differs. A
 * press goes through act() into the runAction() coroutine, where busy_ and installing_ keep a
 * second press from starting more work, and dismiss() remembers a version before it refreshes.
 */
#include "app/updates/update_banners.h"

#include "app/store/records/text.h"
#include "app/updates/update_flow.h"
#include "app/updates/update_policy_coordinator.h"
#include "base/unicode.h"

namespace app {
namespace {

std::optional<Text> trimmed(const std::optional<Text>& text) {
  // Text of nothing but whitespace becomes none, so a message of two spaces gives way to the
  // caller's default wording.
  if (!text) return std::nullopt;
  Text out(base::unicode::strip(*text));
  if (out.empty()) return std::nullopt;
  return out;
}

template <class S>
const S* as(const UpdateFlowState& state) {
  return std::get_if<S>(&state);
}

// The result points into the caller's decision state, so that state has to outlive every use of
// the pointer.
const UpdateDecision* lastDecision(const std::optional<UpdateDecisionState>& decision) {
  return decision ? &decision.value()->lastSuccessful : nullptr;
}

bool decisionRequiresUpdate(const UpdateDecision* decision) {
  if (decision == nullptr) return false;
  if (std::holds_alternative<UpdateDecisionRequiredUpdate>(*decision)) return true;
  const auto* managed = std::get_if<UpdateDecisionManaged>(decision);
  // Of the managed decisions, only the one for a version below the minimum makes the update
  // compulsory.
  return managed != nullptr && (*managed)->reasonCode == UpdateReasonCode::managedBelowMinimum;
}

std::optional<HomeUpdateBannerModel> relaunchBanner(const UpdateFlowState& flow, const UpdateDecision* decision,
                                                    const HomeBannerDismissals& dismissals) {
  const bool required = decisionRequiresUpdate(decision);
  if (const auto* staged = as<UpdateFlowStateStaged>(flow)) {
    const Text& version = (*staged)->version;
    // Decided before the dismissal is looked at: someone who dismissed 2.4 as optional sees it
    // again once the update becomes required.
    if (required) {
      return HomeUpdateBannerModelReadyToRelaunch(
          {.message = U"Required update " + version +
                      U" is ready. Ovelin Dareduziv will restart as soon as no dictation is in progress.",
           .version = version,
           .isRequired = true});
    }
    if (dismissals->dismissedRelaunchVersion == version) return std::nullopt;
    return HomeUpdateBannerModelReadyToRelaunch(
        {.message = U"Version " + version + U" is ready. Relaunch to finish updating.", .version = version});
  }
  // An optional update being staged stays silent; the user hears of it when it is ready.
  if (as<UpdateFlowStateStaging>(flow) && required) return HomeUpdateBannerModelInstallingRequired();
  return std::nullopt;
}

std::optional<HomeUpdateBannerModel> requiredBanner(const UpdateDecision* decision,
                                                    const HomeBannerDismissals& dismissals) {
  const auto* required = decision ? std::get_if<UpdateDecisionRequiredUpdate>(decision) : nullptr;
  if (required == nullptr) return std::nullopt;
  const UpdateArtifact& artifact = (*required)->artifact;
  // Dismissal goes by version: hiding 2.4 leaves the banner for a required 2.5 in place.
  if (dismissals->dismissedRequiredVersion == artifact->version) return std::nullopt;
  return HomeUpdateBannerModelRequiredUpdate(
      {.message = trimmed((*required)->userMessage).value_or(U"A required update is available. Please update to continue."),
       .updateInfo = updateInfoFromArtifact(artifact, true, (*required)->minimumVersion)});
}

QString qt(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

Text managedUpdateMessage(bool isEnterpriseInstall, const std::optional<Text>& userMessage) {
  // A message supplied with the decision or flow state wins over both built-in texts.
  if (const std::optional<Text> message = trimmed(userMessage)) return *message;
  if (isEnterpriseInstall) {
    return U"A required update for this managed installation must be deployed by your IT administrator before you "
           U"can start a new dictation.";
  }
  return U"Your Ovelin account belongs to a managed organization. Your IT administrator must deploy the required "
         U"update before you can start a new dictation.";
}

HomeUpdateBannerModel homeUpdateBannerModel(const UpdateFlowState& flow, const std::optional<UpdateDecisionState>& decisionState,
                                            const HomeBannerDismissals& dismissals, bool isEnterpriseInstall) {
  const UpdateDecision* decision = lastDecision(decisionState);
  // Enterprise installs skip the relaunch banners, even with a version staged.
  if (!isEnterpriseInstall) {
    if (std::optional<HomeUpdateBannerModel> relaunch = relaunchBanner(flow, decision, dismissals)) return *relaunch;
  }
  // Comes after the relaunch banner, so a required version that is already staged offers the
  // relaunch and not the update dialog.
  if (std::optional<HomeUpdateBannerModel> required = requiredBanner(decision, dismissals)) return *required;
  if (const auto* managed = as<UpdateFlowStateManaged>(flow); managed && (*managed)->isBlocking) {
    return HomeUpdateBannerModelManaged(
        {.message = managedUpdateMessage((*managed)->isEnterpriseInstall, (*managed)->userMessage)});
  }
  if (as<UpdateFlowStateDownloadBlocked>(flow) && decision != nullptr) {
    if (const auto* managed = std::get_if<UpdateDecisionManaged>(decision);
        managed && (*managed)->reasonCode == UpdateReasonCode::managedBelowMinimum) {
      return HomeUpdateBannerModelManaged({.message = managedUpdateMessage(isEnterpriseInstall, (*managed)->userMessage)});
    }
    // A required decision gets this far only when its own banner was dismissed. The blocked
    // download then brings up a managed notice, which dismiss() does not act on.
    if (std::holds_alternative<UpdateDecisionRequiredUpdate>(*decision)) {
      return HomeUpdateBannerModelManaged({.message = managedUpdateMessage(isEnterpriseInstall, std::nullopt)});
    }
  }
  // A failure that carries neither update info, nor a pending update, nor a stage target shows no
  // banner.
  if (const auto* failed = as<UpdateFlowStateFailed>(flow);
      failed && ((*failed)->updateInfo || (*failed)->pendingUpdate || (*failed)->stageTarget)) {
    return HomeUpdateBannerModelFailure({.message = (*failed)->message});
  }
  if (const auto* ready = as<UpdateFlowStateReady>(flow);
      ready && !isEnterpriseInstall &&
      dismissals->dismissedReadyVersion != (*ready)->pendingUpdate->updateInfo->version) {
    return HomeUpdateBannerModelReadyToInstall({.pendingUpdate = (*ready)->pendingUpdate});
  }
  return HomeUpdateBannerModelNone();
}

std::optional<UpdateBannerView> updateBannerView(const HomeUpdateBannerModel& model) {
  using Tone = HomeUpdateBannerTone;
  // One overload for each kind of model. std::visit needs a match for every alternative, so a new
  // kind without an overload does not compile.
  struct Views {
    std::optional<UpdateBannerView> operator()(const HomeUpdateBannerModelNone&) const { return std::nullopt; }
    std::optional<UpdateBannerView> operator()(const HomeUpdateBannerModelRequiredUpdate& m) const {
      const std::string message = toUtf8(m->message.value_or(Text()));
      return UpdateBannerView{message, "Update Now", message, "Open the required update dialog", Tone::danger, true};
    }
    std::optional<UpdateBannerView> operator()(const HomeUpdateBannerModelManaged& m) const {
      const std::string message = toUtf8(m->message.value_or(Text()));
      return UpdateBannerView{message, std::nullopt, message, std::nullopt, Tone::danger, false};
    }
    std::optional<UpdateBannerView> operator()(const HomeUpdateBannerModelFailure& m) const {
      const std::string message = toUtf8(m->message);
      return UpdateBannerView{message, "Retry", message, "Retry update", Tone::danger, false};
    }
    std::optional<UpdateBannerView> operator()(const HomeUpdateBannerModelReadyToInstall& m) const {
      const std::string version = toUtf8(m->pendingUpdate->updateInfo->version);
      return UpdateBannerView{"Version " + version + " is ready to install",
                              "Restart & Update",
                              "Update available. Version " + version + " is ready to install.",
                              "Restart and update to version " + version,
                              Tone::accent,
                              true,
                              true};
    }
    std::optional<UpdateBannerView> operator()(const HomeUpdateBannerModelReadyToRelaunch& m) const {
      const std::string message = toUtf8(m->message);
      return UpdateBannerView{message,
                              "Relaunch to update",
                              message,
                              "Relaunch to finish updating to " + toUtf8(m->version),
                              m->isRequired ? Tone::danger : Tone::accent,
                              !m->isRequired};
    }
    std::optional<UpdateBannerView> operator()(const HomeUpdateBannerModelInstallingRequired& m) const {
      const std::string message = toUtf8(m->message.value());
      return UpdateBannerView{message, std::nullopt, message, std::nullopt, Tone::danger, false};
    }
  };
  return std::visit(Views{}, model);
}

std::pair<std::string, bool> manualRelaunchNotice(ManualRelaunchResult result) {
  switch (result) {
    case ManualRelaunchResult::relaunching:
      return {"Restarting to finish updating\u2026", false};
    case ManualRelaunchResult::dareduzivActive:
      return {"Finish your dictation, then relaunch to update.", false};
    case ManualRelaunchResult::nothingStaged:
      return {"No update is ready to relaunch into yet.", false};
    case ManualRelaunchResult::launcherFailed:
      // Leaves the switch for the error text below, which also serves a value outside the enum.
      // The bool in the pair marks an error for the notification.
      break;
  }
  return {"Could not relaunch. Quit and reopen Ovelin Dareduziv to finish updating.", true};
}

HomeUpdateBanner::HomeUpdateBanner(HomeUpdateBannerDeps deps, QObject* parent) : QObject(parent), deps_(std::move(deps)) {
  // Stalls counted before this banner existed are taken as seen, so the first refresh() does not
  // announce them.
  stalled_seen_ = deps_.stalledRelaunches ? deps_.stalledRelaunches() : 0;
  listener_ = deps_.flow.listen([this](const UpdateFlowState&) { refresh(); });
  refresh();
}

// The listener captures this object, so it has to be removed here; the cleared flag stops a
// runAction() that is still suspended.
HomeUpdateBanner::~HomeUpdateBanner() {
  *alive_ = false;
  deps_.flow.unlisten(listener_);
}

// Without a view the getters return empty strings, and tone() falls back to "accent".
QString HomeUpdateBanner::message() const { return view_ ? qt(view_->message) : QString(); }
QString HomeUpdateBanner::actionLabel() const { return view_ ? qt(view_->actionLabel.value_or("")) : QString(); }
QString HomeUpdateBanner::semanticsLabel() const { return view_ ? qt(view_->semanticsLabel) : QString(); }
QString HomeUpdateBanner::actionSemanticsLabel() const {
  return view_ ? qt(view_->actionSemanticsLabel.value_or("")) : QString();
}
QString HomeUpdateBanner::tone() const {
  return view_ ? qt(std::string(memberName(view_->tone))) : QString("accent");
}

void HomeUpdateBanner::refresh() {
  if (deps_.stalledRelaunches) {
    const std::int64_t stalled = deps_.stalledRelaunches();
    // Announces a rise in the count: from 1 to 2 gives one notice, and so does a jump from 1 to 3.
    // This stands before the model comparison because a stall can leave the banner itself
    // unchanged.
    if (stalled > stalled_seen_ && deps_.notify) {
      deps_.notify("Ovelin Dareduziv did not restart. Press Relaunch to update to try again.", true);
    }
    stalled_seen_ = stalled;
  }
  // The decision is fetched anew here, while the listener reports flow changes only; a new
  // decision alone becomes visible at the next refresh().
  const std::optional<UpdateDecisionState> decision = deps_.decision ? deps_.decision() : std::nullopt;
  const bool enterprise = deps_.isEnterpriseInstall && deps_.isEnterpriseInstall();
  HomeUpdateBannerModel next = homeUpdateBannerModel(deps_.flow.state(), decision, deps_.dismissals, enterprise);
  if (next == model_) return;
  model_ = std::move(next);
  // Model and view are both replaced before the signal, so a slot that reads the getters sees the
  // new pair.
  view_ = updateBannerView(model_);
  emit changed();
}

void HomeUpdateBanner::act() {
  if (busy_ || installing_) return;
  QCoro::Task<> running = runAction();
  // A QCoro task starts running when it is called, so the action is already under way here and
  // this method does not wait for its end.
  running.then([] {});
}

QCoro::Task<> HomeUpdateBanner::runAction() {
  // A view without an action label has no button, so there is nothing to run.
  if (busy_ || installing_ || !view_ || !view_->actionLabel) co_return;
  const std::shared_ptr<bool> alive = alive_;
  // A copy, because a callback or a flow change during an await can make refresh() replace model_.
  const HomeUpdateBannerModel model = model_;
  if (const auto* required = std::get_if<HomeUpdateBannerModelRequiredUpdate>(&model)) {
    if (deps_.openUpdateDialog) deps_.openUpdateDialog((*required)->updateInfo);
    co_return;
  }
  if (std::holds_alternative<HomeUpdateBannerModelReadyToRelaunch>(model)) {
    // A missing relaunch hook is reported like a launcher that would not start.
    const ManualRelaunchResult result = deps_.relaunch ? deps_.relaunch() : ManualRelaunchResult::launcherFailed;
    const auto [text, error] = manualRelaunchNotice(result);
    if (deps_.notify) deps_.notify(text, error);
    co_return;
  }
  if (std::holds_alternative<HomeUpdateBannerModelReadyToInstall>(model)) {
    // Raised before the first await, so that a press arriving while the installer starts is turned
    // away.
    installing_ = true;
    emit changed();
    bool started = false;
    if (deps_.installPending) {
      QCoro::Task<bool> installing = deps_.installPending();
      started = co_await installing;
    }
    // The banner may have been destroyed during the await. The local alive pointer is still valid
    // then, while the members are not.
    if (!*alive) co_return;
    if (started) {
      // The app is about to quit: the row keeps saying so.
      if (deps_.requestQuit) deps_.requestQuit();
      co_return;
    }
    // Not started (refused, deferred during a dictation, or failed): the
    // button comes back.
    installing_ = false;
    emit changed();
    if (deps_.notify) deps_.notify("Failed to start update. Please try again.", true);
    co_return;
  }
  if (std::holds_alternative<HomeUpdateBannerModelFailure>(model) && deps_.retry) {
    busy_ = true;
    emit changed();
    // The exception is held back until busy_ is cleared and the change is signalled; rethrown at
    // once, it would leave the button disabled. If the banner is gone by then, the error is
    // dropped.
    std::exception_ptr failure;
    try {
      QCoro::Task<> retrying = deps_.retry();
      co_await retrying;
    } catch (...) {
      failure = std::current_exception();
    }
    if (!*alive) co_return;
    busy_ = false;
    emit changed();
    if (failure) std::rethrow_exception(failure);
  }
}

void HomeUpdateBanner::dismiss() {
  if (const auto* required = std::get_if<HomeUpdateBannerModelRequiredUpdate>(&model_)) {
    // The record is replaced whole, so the other two versions are copied over; left out, banners
    // dismissed earlier would come back.
    deps_.dismissals = HomeBannerDismissals({.dismissedReadyVersion = deps_.dismissals->dismissedReadyVersion,
                                             .dismissedRequiredVersion = (*required)->updateInfo->version,
                                             .dismissedRelaunchVersion = deps_.dismissals->dismissedRelaunchVersion});
  } else if (const auto* ready = std::get_if<HomeUpdateBannerModelReadyToInstall>(&model_)) {
    deps_.dismissals = HomeBannerDismissals({.dismissedReadyVersion = (*ready)->pendingUpdate->updateInfo->version,
                                             .dismissedRequiredVersion = deps_.dismissals->dismissedRequiredVersion,
                                             .dismissedRelaunchVersion = deps_.dismissals->dismissedRelaunchVersion});
  } else if (const auto* relaunch = std::get_if<HomeUpdateBannerModelReadyToRelaunch>(&model_);
             relaunch && !(*relaunch)->isRequired) {
    deps_.dismissals = HomeBannerDismissals({.dismissedReadyVersion = deps_.dismissals->dismissedReadyVersion,
                                             .dismissedRequiredVersion = deps_.dismissals->dismissedRequiredVersion,
                                             .dismissedRelaunchVersion = (*relaunch)->version});
  } else {
    // Nothing is stored for the other models, nor for a required relaunch, whose banner would
    // ignore the dismissal anyway.
    return;
  }
  // Runs the precedence again with the new dismissal, which may bring up a banner of lower rank
  // instead of none.
  refresh();
}

}  // namespace app
