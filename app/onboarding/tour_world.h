#pragma once
// The guided tours of one signed-in account as the program runs them: the
// tour controller over the dictation session, the overlay, the audio
// settings, the account's tour status store and the usage events, and the
// macro tours the macro screens offer. Built at a sign-in and dropped at
// sign-out (the next account's controller starts idle); it goes before the
// dictation world it listens to.
//
// The tours the app opens on its own start once the world is there and
// again when guided onboarding turns on; the main window's tour layer
// draws them through the host, whose practice area takes dictation through
// the program's in-app text target. A tour the app opens on its own waits
// for the onboarding health check over the system check's probes (bounded,
// so a probe that never answers fails the check rather than holding the
// tour); without the probes the check reads as good and a tour opens at
// once. The tours opened on their own also wait, bounded, for the speech
// engine's link before that check. The check's card is prominent while the
// welcome tour is the tour due, which the tours' stored outcomes tell.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/onboarding/ehr_target_watch.h"
#include "app/onboarding/ehr_tour_cards.h"
#include "app/onboarding/ehr_try_it_screen.h"
#include "app/onboarding/home_guides_model.h"
#include "app/onboarding/onboarding_health_card.h"
#include "app/onboarding/macro_tour_offers.h"
#include "app/onboarding/onboarding_health_check.h"
#include "app/onboarding/tour_auto_start.h"
#include "app/onboarding/tour_controller.h"
#include "app/onboarding/tour_host.h"
#include "app/onboarding/tour_offers.h"
#include "app/onboarding/tour_practice_surface.h"
#include "app/onboarding/tour_seams.h"
#include "uiruntime/plugins/listeners.h"

namespace app {

class AppLogger;
class DareduzivSessionController;
class FlowFieldMapper;
class InAppTextTargetRegistry;
class Scheduler;
class DesktopOverlayCtrl;
class LocalAudioSettings;
class TourDemoMacro;

struct TourWorldDeps {
  TourProgressStore& progress;
  OnboardingMilestoneStore& milestones;
  const WallClock& clock;
  LoggingService& logging;
  DetachedTasks& tasks;
  // The dictation controller; none: no tour dictation starts or ends.
  DareduzivSessionController* session = nullptr;
  DesktopOverlayCtrl* overlay = nullptr;
  LocalAudioSettings* audio = nullptr;
  // The practice's in-app text target and timers; without either no
  // practice takes dictation.
  InAppTextTargetRegistry* inAppTarget = nullptr;
  Scheduler* scheduler = nullptr;
  // Where the EHR tour lends its demo macro to voice matching; none: the
  // macro reaches no macro list.
  TourDemoMacro* demoMacro = nullptr;
  // The usage event (the event service's track).
  std::function<void(std::string_view, const base::Json&)> track;
  // The error snackbar.
  std::function<void(const std::string&)> showError = [](const std::string&) {};
  // What the macro offers read of the account; whether a tour runs is
  // this world's own.
  std::function<MacroTourOfferFacts()> offerFacts = [] { return MacroTourOfferFacts{}; };
  // The site's EHR support of the tours is "supported" or "unknown" (from
  // the signed-in user's profile; false while none is loaded): the EHR
  // tours open, and the EHR tour opens on its own after the welcome tour.
  std::function<bool()> siteEhrSupportsTours = [] { return false; };
  // The onboarding health check's probes; none (or no scheduler): the
  // null check.
  std::function<QCoro::Task<List<DiagnosticCheckResult>>()> healthProbes{};
  std::function<ConnectivityStatus()> connectivity = [] { return ConnectivityStatus::unknown; };
  // Listens to every later connectivity state (the onboarding health check
  // runs again when the network drops or comes back); gives the listener's
  // end. None: nothing is listened to.
  std::function<std::function<void()>(std::function<void(ConnectivityStatus)>)> listenConnectivity{};
  // The speech engine's link is connected (told through
  // `engineReadinessChanged`).
  std::function<bool()> engineReady = [] { return true; };
  // The Autofill practice's Flow mapping client (none: the spoken vitals
  // are read locally) and its log; without the log no Autofill practice
  // takes dictation.
  FlowFieldMapper* flowMapper = nullptr;
  AppLogger* logger = nullptr;
  // The EHR tours' cards: what they watch (their onboarding and site EHR
  // facts are this world's own) and the tour card window they show in;
  // without the window (or the log) no card shows, which is logged once.
  EhrTourCardsSources ehrCards{};
  std::optional<TourCardWindowHost> cardWindow{};
  // The main window carries out a request of the cards; none: it is
  // logged and dropped.
  std::function<void(EhrTourNavigation)> navigate{};
  // Where the user's EHR is and whether it can be reached, as the EHR
  // start dialog and the EHR tours' cards show it; the tour step it reads
  // is this world's own. Watched while the start dialog or an EHR card
  // shows. None (or no scheduler): the target reads unknown.
  std::optional<EhrTargetWatchDeps> ehrTarget{};
  // Brings the user's EHR window to the front once the start dialog's
  // "Try in your EHR" moved the tour on; none: the tour only moves on.
  std::function<void()> bringEhrForward{};
  // Opens the companion browser extension's store page (the start
  // dialog's link); none: the link does nothing.
  std::function<void()> openExtensionStore{};
  // The main window goes to the route (a guide's first page); none: it
  // stays where it is.
  std::function<void(TextView route)> goTo{};
  // The microphone selection the welcome tour's microphone step watches;
  // empty: no microphone is ever selected.
  MicrophoneSelection microphones{};
  // The main window's focus event: listens with the listener given and
  // answers its cancel; none: the EHR try-it flow never hears it.
  EhrTryItScreen::ListenFocus listenWindowFocus{};
};

class TourWorld {
 public:
  explicit TourWorld(TourWorldDeps deps);
  ~TourWorld();
  TourWorld(const TourWorld&) = delete;
  TourWorld& operator=(const TourWorld&) = delete;

  TourController& controller() { return *controller_; }
  TourHost& host() { return *host_; }
  // Guided onboarding or the site's EHR may have changed (the account's
  // flags or profile changed): a tour due now opens.
  void accountMayHaveChanged();
  // The engine link's state changed.
  void engineReadinessChanged() {
    autoStart_->engineReadinessChanged();
    if (healthCard_) healthCard_->engineReadinessChanged();
  }
  // The dictation's Autofill offer may have changed.
  void autofillOfferChanged() {
    if (cards_) cards_->autofillOfferChanged();
    guides_->refresh();
  }
  // The home screen's guides section.
  HomeGuidesModel& homeGuides() { return *guides_; }
  // The EHR tours' cards; none in their null form.
  const EhrTourCards* ehrCards() const { return cards_.get(); }
  // The EHR target's watch; none without its sources or a scheduler.
  const EhrTargetWatch* ehrTarget() const { return ehrWatch_.get(); }
  // When the user last came back to the app during the EHR try-it flow.
  const EhrTryItActivity& ehrTryItActivity() const { return tryItActivity_; }
  bool tourRunning() const { return controller_->state()->activeTourId.has_value(); }
  // Guided onboarding is on for the signed-in account.
  bool onboardingEnabled() const { return deps_.offerFacts().onboardingEnabled; }
  // The onboarding health check and the home screen's card of it; none in
  // its null form.
  OnboardingHealthCheck* healthCheck() { return healthCheck_.get(); }
  OnboardingHealthCard* healthCard() { return healthCard_.get(); }
  // The macro screens' hooks: a screen's own signal for the current step,
  // the tour on offer for a screen that opened, and the tour waiting on
  // the editor page (started without the onboarding health check).
  void macroScreenSignal(AdvanceSignal signal) { controller_->signal(signal); }
  void macroScreenOpened(MacroTourSurface surface) {
    offers_->startMacroTourFor(surface, surface != MacroTourSurface::editor);
  }
  // A guide's replay: its tour started with the default options (also
  // while another runs, which it ends) and the main window taken to the
  // tour's first page; the macro guide waits for the user's macro list.
  void startGuide(DareduzivGuide guide, std::function<void(TextView route)> navigate);

 private:
  void buildEhrTarget();
  void buildEhrCards();
  // Watches the EHR target, and the main window's focus for the try-it
  // flow's activity, exactly while the start dialog or an EHR card shows.
  void syncEhrTargetWatch();
  void ehrTargetChanged();
  // The start dialog's primary button, by the target's start action.
  void runEhrStartAction();
  // What the guides and offers read of the moment.
  TourOfferFacts offerFacts();

  TourWorldDeps deps_;
  std::unique_ptr<TourDictation> dictation_;
  std::unique_ptr<TourSideTasks> sideTasks_;
  TourPracticeText practiceText_;
  std::unique_ptr<TourPracticeSurface> practice_;
  std::unique_ptr<FlowPracticeMapper> flowMapper_;
  std::unique_ptr<OnboardingHealthCheck> healthCheck_;
  // Ends the health check's connectivity listener.
  std::function<void()> connectivityEnd_;
  std::unique_ptr<OnboardingHealthCard> healthCard_;
  std::unique_ptr<TourHealthCheck> health_;
  std::unique_ptr<TourController> controller_;
  std::unique_ptr<MacroTourOffers> offers_;
  std::unique_ptr<TourHost> host_;
  std::unique_ptr<HomeGuidesModel> guides_;
  std::unique_ptr<TourAutoStart> autoStart_;
  std::unique_ptr<EhrTargetWatch> ehrWatch_;
  std::unique_ptr<EhrTourCards> cards_;
  // The cancel of this world's watch of the EHR target, while it holds one.
  std::function<void()> ehrTargetWatching_;
  EhrTryItActivity tryItActivity_;
  // While the try-it flow shows.
  std::unique_ptr<EhrTryItScreen> tryItScreen_;
  // The controller's state before its last change, for the cards.
  TourControllerState lastTourState_{};
  std::optional<uiruntime::ListenerId> statusListener_;
  std::optional<std::int64_t> progressListener_;
};

}  // namespace app
