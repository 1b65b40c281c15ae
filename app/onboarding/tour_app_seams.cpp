#include "app/onboarding/tour_app_seams.h"

#include <chrono>

#include "app/dictation/dareduziv_session_controller.h"
#include "app/hotkeys/audio/local_audio_settings.h"
#include "app/core/logging/logging_service.h"
#include "app/core/time/detached_tasks.h"
#include "app/onboarding/milestone_counts.h"
#include "app/overlay/overlay_ctrl.h"
#include "app/placeholders/placeholder_service.h"
#include "app/scratchpad/scratchpad_controller.h"
#include "app/targets/dareduziv_target.h"

namespace app {

DareduzivStatus SessionTourDictation::status() const { return session_.state().status; }

bool SessionTourDictation::dictatesIntoPractice() const { return session_.core().inAppTargetSession(); }

std::optional<std::string> SessionTourDictation::sessionTrigger() const {
  if (session_.state().status == DareduzivStatus::idle) return std::nullopt;
  return session_.tracker().current().trigger;
}

QCoro::Task<Outcome<Unit>> SessionTourDictation::start(std::string trigger) {
  StartOptions options;
  options.trigger = std::move(trigger);
  QCoro::Task<Outcome<Unit>> starting = session_.start(std::move(options));
  co_return co_await std::move(starting);
}

QCoro::Task<Outcome<Unit>> SessionTourDictation::stop(std::string trigger) {
  QCoro::Task<Outcome<Unit>> stopping = session_.runStop(std::move(trigger));
  co_return co_await std::move(stopping);
}

QCoro::Task<Outcome<Unit>> SessionTourDictation::cancel(std::string trigger, std::string reason) {
  QCoro::Task<Outcome<Unit>> cancelling = session_.cancelDareduziv(std::move(trigger), std::move(reason));
  co_return co_await std::move(cancelling);
}

EhrTourCardsSources programEhrCardSources(ProgramEhrCardParts parts) {
  DareduzivSessionController* session = &parts.session;
  FieldPlaceholderService* placeholders = &parts.placeholders;
  ScratchpadController* scratchpad = &parts.scratchpad;
  MilestoneCounts* counts = parts.counts;
  DareduzivTarget* target = parts.target;
  DetachedTasks* tasks = &parts.tasks;
  parts.logging.info("The EHR target's readiness is not watched: the EHR tour cards read it as unknown",
                     "EhrTourCards");
  EhrTourCardsSources sources;
  sources.dictation = [session] {
    return std::optional<EhrTourDictation>(
        EhrTourDictation{.status = session->state().status, .flowActive = session->state().flowActive});
  };
  sources.listenDictation = [session](std::function<void()> listener) {
    const uiruntime::ListenerId id = session->core().addListener(std::move(listener));
    return std::function<void()>([session, id] { session->core().removeListener(id); });
  };
  sources.trackedMacro = [placeholders] {
    const std::optional<PlaceholderSession>& macro = placeholders->trackedMacro();
    if (!macro) return std::optional<EhrTrackedMacro>();
    return std::optional<EhrTrackedMacro>(EhrTrackedMacro{
        .sequence = (*macro)->revision,
        .placeholders = std::vector<Shared<Placeholder>>((*macro)->placeholders.begin(), (*macro)->placeholders.end())});
  };
  sources.listenTrackedMacro = [placeholders](std::function<void()> listener) {
    const uiruntime::ListenerId id = placeholders->onTrackedMacroChanged(
        [listener = std::move(listener)](const std::optional<PlaceholderSession>&) { listener(); });
    return std::function<void()>([placeholders, id] { placeholders->cancelTrackedMacroListener(id); });
  };
  sources.listenMacroIssues = [placeholders](std::function<void(MacroIssue)> listener) {
    const uiruntime::ListenerId id =
        placeholders->onIssue([listener = std::move(listener)](const MacroIssue& issue) { listener(issue); });
    return std::function<void()>([placeholders, id] { placeholders->cancelIssueListener(id); });
  };
  sources.scratchpadPhase = [scratchpad] { return scratchpad->state()->phase; };
  sources.listenScratchpad = [scratchpad](std::function<void()> listener) {
    const uiruntime::ListenerId id =
        scratchpad->listen([listener = std::move(listener)](const ScratchpadState&) { listener(); });
    return std::function<void()>([scratchpad, id] { scratchpad->stopListening(id); });
  };
  if (counts != nullptr) {
    sources.autofillOffer = [counts] { return counts->autofillOffered(); };
    sources.clearAutofillOffer = [counts] { counts->clearAutofillOffer(); };
    sources.autofillMacroDictations = [counts] { return counts->ehrAutofillDictations(); };
  }
  if (target != nullptr) {
    sources.connectRemoteSession = [target, tasks] {
      tasks->spawn([target]() -> QCoro::Task<> { co_await target->connectRemoteSession(); });
    };
  }
  return sources;
}

QCoro::Task<Outcome<Unit>> AppTourSideTasks::hideOverlayPill() {
  if (overlay_ == nullptr) {
    QCoro::Task<Outcome<Unit>> nothing = fallback_.hideOverlayPill();
    co_return co_await std::move(nothing);
  }
  QCoro::Task<Outcome<Unit>> hiding = overlay_->hideOverlay(std::chrono::milliseconds(0));
  co_return co_await std::move(hiding);
}

QCoro::Task<Outcome<Unit>> AppTourSideTasks::clearMicPreference() {
  if (audio_ == nullptr) {
    QCoro::Task<Outcome<Unit>> nothing = fallback_.clearMicPreference();
    co_return co_await std::move(nothing);
  }
  QCoro::Task<Outcome<Unit>> clearing = audio_->clearPreference();
  co_return co_await std::move(clearing);
}

}  // namespace app
