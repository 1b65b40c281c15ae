#include "app/onboarding/tour_app_seams.h"

#include <QProcessEnvironment>

#include <chrono>
#include <map>

#include "app/account/auth/auth_repository.h"
#include "app/dictation/dareduziv_session_controller.h"
#include "app/injection/datasources/local_text_datasource.h"
#include "app/onboarding/browser_extension_probe.h"
#include "app/targets/ehr_target_world.h"
#include "app/targets/ehr_windows/ehr_window_switcher.h"
#include "app/targets/ehr_windows/site_ehr_profile.h"
#include "app/hotkeys/audio/audio_settings_view_model.h"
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

void SessionTourDictation::takeAsPractice() { session_.core().setInAppTargetSession(true); }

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

namespace {

// The calls hold what they call in their frames: the notifier may be
// disposed while one runs.
QCoro::Task<std::set<std::string>> runningOf(std::shared_ptr<LocalTextDatasource> local, std::vector<std::string> names) {
  co_return co_await local->findRunningApps(std::move(names));
}

QCoro::Task<std::set<std::string>> withWindowsOf(std::shared_ptr<LocalTextDatasource> local,
                                                 std::vector<std::string> names) {
  co_return co_await local->findAppsWithOpenWindows(std::move(names));
}

QCoro::Task<ExtensionInstall> probed(std::shared_ptr<const BrowserExtensionProbe> probe) {
  co_return co_await probe->probe();
}

// The environment the probe finds the browsers' profiles by.
std::map<std::string, std::string> profileEnvironment() {
  const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  std::map<std::string, std::string> out;
  for (const char* name : {"XDG_CONFIG_HOME", "HOME"}) {
    if (environment.contains(QString::fromLatin1(name))) {
      out[name] = environment.value(QString::fromLatin1(name)).toStdString();
    }
  }
  return out;
}

EhrSiteView siteViewOf(const AuthRepository* auth, const std::string& athenaSignInAddress) {
  EhrSiteView site;
  site.athenaSignInAddress = athenaSignInAddress;
  if (auth == nullptr) return site;
  if (const std::optional<UserProfile> profile = auth->currentProfile()) {
    for (const Text& name : (*profile)->siteEhrTypes.view()) site.configured.push_back(siteEhrFromTypeName(name));
  }
  return site;
}

}  // namespace

EhrTargetWatchDeps programEhrTargetSources(ProgramEhrTargetParts parts) {
  AuthRepository* auth = parts.auth;
  EhrTargetWorld* targets = parts.targets;
  EhrTargetWatchDeps deps;
  EhrTargetSources& sources = deps.sources;
  sources.site = [auth, address = parts.athenaSignInAddress] { return siteViewOf(auth, address); };
  if (targets != nullptr) {
    sources.citrixAvailable = [targets] { return targets->target().state()->citrixAvailable; };
    sources.citrixState = [targets] { return targets->target().state()->connectionState; };
    sources.localExtensionConnected = [targets] { return targets->meditechBridge().connected(); };
    sources.remoteExtensionConnected = [targets] { return targets->sessionMeditechBridge().connected(); };
    deps.listenModeState = [targets](std::function<void()> listener) {
      const uiruntime::ListenerId id =
          targets->target().listenState([listener = std::move(listener)](const TextAutomationModeState&) { listener(); });
      return std::function<void()>([targets, id] { targets->target().cancelState(id); });
    };
  }
  if (auth != nullptr) {
    deps.listenSiteProfile = [auth](std::function<void()> listener) {
      const uiruntime::ListenerId id = auth->listenToProfile(std::move(listener));
      return std::function<void()>([auth, id] { auth->stopListeningToProfile(id); });
    };
  }
  if (std::shared_ptr<LocalTextDatasource> local = parts.local) {
    sources.findRunningApps = [local](std::vector<std::string> names) { return runningOf(local, std::move(names)); };
    sources.findAppsWithOpenWindows = [local](std::vector<std::string> names) {
      return withWindowsOf(local, std::move(names));
    };
  }
  auto probe = std::make_shared<const BrowserExtensionProbe>(
      BrowserExtensionProbe::Settings{.environment = profileEnvironment()}, &parts.logging);
  sources.probeExtension = [probe] { return probed(probe); };
  return deps;
}

std::function<void()> programBringEhrForward(EhrWindowSwitcher& switcher, AuthRepository* auth, DetachedTasks& tasks,
                                             std::string athenaSignInAddress) {
  return [switcher = &switcher, auth, tasks = &tasks, address = QString::fromStdString(athenaSignInAddress)] {
    SiteEhrProfile profile = auth != nullptr ? SiteEhrProfile::fromUserProfile(auth->currentProfile(), address)
                                             : SiteEhrProfile::notLoaded();
    tasks->spawn([switcher, profile = std::move(profile)]() { return switcher->bringEhrForward(profile); });
  };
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

MicrophoneSelection programMicrophoneSelection(AudioSettingsViewModel* settings) {
  if (settings == nullptr) return {};
  return MicrophoneSelection{
      .selected = [settings]() -> std::optional<Text> {
        const std::optional<LocalInputDevice>& device = settings->state().selectedDevice;
        return device ? std::optional<Text>((*device)->id) : std::nullopt;
      },
      .listen = [settings](std::function<void()> changed) -> Unsubscribe {
        const uiruntime::ListenerId id = settings->listenToChanges(std::move(changed));
        return [settings, id] { settings->stopListeningToChanges(id); };
      },
  };
}

void carryOutTourNavigation(EhrTourNavigation navigation, const MainWindowTourRequests& window) {
  if (window.bringForward) window.bringForward();
  switch (navigation) {
    case EhrTourNavigation::bringMainWindowForward:
      return;
    case EhrTourNavigation::openVoiceCommands:
      if (window.openVoiceCommands) window.openVoiceCommands();
      return;
    case EhrTourNavigation::openGuides:
      if (window.navigate) window.navigate("/account?tab=setup");
      return;
  }
}

}  // namespace app
