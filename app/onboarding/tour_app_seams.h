#pragma once
// The tour controller's seams as the program fills them: the dictation
// session is the dictation controller's (a tour's own dictation starts with
// the tour trigger and the default options; its stop saves, its cancel
// does not), the overlay pill is hidden at once through the overlay
// controller and the microphone choice is forgotten by the audio settings.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/onboarding/ehr_target_watch.h"
#include "app/onboarding/ehr_tour_cards_notifier.h"
#include "app/onboarding/microphone_watcher.h"
#include "app/onboarding/tour_seams.h"

namespace app {

class AudioSettingsViewModel;
class AuthRepository;
class DareduzivSessionController;
class DareduzivTarget;
class DesktopOverlayCtrl;
class DetachedTasks;
class EhrTargetWorld;
class EhrWindowSwitcher;
class FieldPlaceholderService;
class LocalTextDatasource;
class LocalAudioSettings;
class MilestoneCounts;
class ScratchpadController;

class SessionTourDictation final : public TourDictation {
 public:
  explicit SessionTourDictation(DareduzivSessionController& session) : session_(session) {}

  DareduzivStatus status() const override;
  bool dictatesIntoPractice() const override;
  void takeAsPractice() override;
  std::optional<std::string> sessionTrigger() const override;
  QCoro::Task<Outcome<Unit>> start(std::string trigger) override;
  QCoro::Task<Outcome<Unit>> stop(std::string trigger) override;
  QCoro::Task<Outcome<Unit>> cancel(std::string trigger, std::string reason) override;

 private:
  DareduzivSessionController& session_;
};

// What the EHR tours' cards watch in the program: the dictation
// controller's status and Autofill, the placeholder service's tracked
// macro (its insertion counted by its revision) and issues, the
// scratchpad's phase, the milestone counts' Autofill offer and the
// dictation target's remote-session connect (none: the counts and the
// connect are left out, doing nothing). The EHR target is the tour
// world's own watch over `programEhrTargetSources`.
struct ProgramEhrCardParts {
  DareduzivSessionController& session;
  FieldPlaceholderService& placeholders;
  ScratchpadController& scratchpad;
  MilestoneCounts* counts = nullptr;
  DareduzivTarget* target = nullptr;
  DetachedTasks& tasks;
  LoggingService& logging;
};
EhrTourCardsSources programEhrCardSources(ProgramEhrCardParts parts);

// What the EHR target's detection reads in the program: the site's EHRs
// from the signed-in user's profile (its changes followed), the dictation
// target's remote-session link (its changes followed), the two MEDITECH
// bridges' connection, the desktop program's running-program and
// open-window scans, the browser extension probe over this machine's
// browser folders and the default browser from xdg-settings. A part that
// is missing reads as nothing configured, nothing running, not connected.
struct ProgramEhrTargetParts {
  AuthRepository* auth = nullptr;
  EhrTargetWorld* targets = nullptr;
  std::shared_ptr<LocalTextDatasource> local{};
  LoggingService& logging;
  // The athena web sign-in page of this installation; empty: none.
  std::string athenaSignInAddress{};
};
EhrTargetWatchDeps programEhrTargetSources(ProgramEhrTargetParts parts);

// The start dialog's bring-forward: the EHR window switcher's run over the
// signed-in user's site EHR profile with this installation's athena sign-in
// page (empty: none), on `tasks`.
std::function<void()> programBringEhrForward(EhrWindowSwitcher& switcher, AuthRepository* auth, DetachedTasks& tasks,
                                             std::string athenaSignInAddress = {});

// The microphone the audio settings show as selected, and their changes;
// empty without the settings.
MicrophoneSelection programMicrophoneSelection(AudioSettingsViewModel* settings);

// What the main window does for the EHR tours' cards: each request
// brings the window forward (restored when minimized, shown active and
// focused); then the voice command list opens over it, or the account
// page's Setup tab, which lists the guides, shows. A missing part does
// nothing.
struct MainWindowTourRequests {
  std::function<void()> bringForward{};
  std::function<void()> openVoiceCommands{};
  std::function<void(std::string_view route)> navigate{};
};
void carryOutTourNavigation(EhrTourNavigation navigation, const MainWindowTourRequests& window);

// Either part may be missing in a program without it; that part then
// succeeds doing nothing, with a debug line.
class AppTourSideTasks final : public TourSideTasks {
 public:
  AppTourSideTasks(DesktopOverlayCtrl* overlay, LocalAudioSettings* audio, LoggingService& logging)
      : overlay_(overlay), audio_(audio), fallback_(logging) {}

  QCoro::Task<Outcome<Unit>> hideOverlayPill() override;
  QCoro::Task<Outcome<Unit>> clearMicPreference() override;

 private:
  DesktopOverlayCtrl* overlay_;
  LocalAudioSettings* audio_;
  NullTourSideTasks fallback_;
};

}  // namespace app
