/*
 * Builds the objects behind the guided tours and wires them together. The controller drives
 * dictation, practice surface, health check and side tasks; its state changes then go to the host,
 * the guides, the cards, the EHR target watch and the automatic start, in that order. Absent
 * optional dependencies are replaced by null forms or leave a piece out, so some members can stay
 * null. Construction order matters: later objects refer to earlier ones, and a pending tour is
 * started only once the controller's listener is set.
 */
#include "app/onboarding/tour_world.h"

#include <exception>

#include "app/core/logging/logging_service.h"
#include "app/dictation/dareduziv_session_controller.h"
#include "app/dictation/macro_milestones.h"
#include "app/onboarding/ehr_start_texts.h"
#include "app/onboarding/onboarding_milestone_store.h"
#include "app/onboarding/onboarding_tour_health.h"
#include "app/onboarding/tour_app_seams.h"
#include "app/onboarding/tour_offers.h"
#include "app/store/records/clock.h"

namespace app {
namespace {

constexpr const char* kCardsTag = "EhrTourCards";
constexpr std::u32string_view kEhrTryStart = U"ehr_try_start";

}  // namespace

// The other initialisers read deps_, not the moved-from parameter, so deps_ has to be declared
// before those members. Without a session or an in-app target the null forms step in, and the
// controller can be given plain references.
TourWorld::TourWorld(TourWorldDeps deps)
    : deps_(std::move(deps)),
      dictation_(deps_.session != nullptr ? std::unique_ptr<TourDictation>(
                                                std::make_unique<SessionTourDictation>(*deps_.session))
                                          : std::make_unique<NullTourDictation>(deps_.logging)),
      sideTasks_(std::make_unique<AppTourSideTasks>(deps_.overlay, deps_.audio, deps_.logging)),
      practice_(deps_.inAppTarget != nullptr ? std::unique_ptr<TourPracticeSurface>(
                                                   std::make_unique<InAppTourPracticeSurface>(
                                                   *deps_.inAppTarget, practiceText_, deps_.demoMacro))
                                             : std::make_unique<NullTourPracticeSurface>(deps_.logging)) {
  // The real check needs both the probes and a scheduler. The health card further down
  // dereferences the scheduler on the strength of this condition.
  if (deps_.healthProbes && deps_.scheduler != nullptr) {
    healthCheck_ = std::make_unique<OnboardingHealthCheck>(
        OnboardingHealthSources{
            .runProbes = deps_.healthProbes,
            .connectivity = deps_.connectivity,
            .welcomeTourPending =
                [this] {
                  // False as soon as "ehr_try" is the pending tour, or none is.
                  return pendingAutoStartTour(deps_.progress, deps_.siteEhrSupportsTours()) == Text(U"welcome");
                },
            .macros = [this] { return deps_.offerFacts().macros; },
        },
        deps_.tasks, deps_.logging);
    health_ = std::make_unique<OnboardingTourHealth>(*healthCheck_, deps_.tasks);
    if (deps_.listenConnectivity) {
      // The callback holds a bare pointer to the check, so the destructor ends this subscription
      // before the members are destroyed.
      connectivityEnd_ = deps_.listenConnectivity(
          [check = healthCheck_.get()](ConnectivityStatus status) { check->onConnectivityChanged(status); });
    }
  } else {
    health_ = std::make_unique<NullTourHealthCheck>(deps_.logging);
  }
  controller_ = std::make_unique<TourController>(TourControllerDeps{
      .dictation = *dictation_,
      .practice = *practice_,
      .progress = deps_.progress,
      .health = *health_,
      .sideTasks = *sideTasks_,
      .logging = deps_.logging,
      .tasks = deps_.tasks,
      .track = deps_.track,
      .showError = deps_.showError,
      .siteEhrSupportsDictation = deps_.siteEhrSupportsTours,
  });
  offers_ = std::make_unique<MacroTourOffers>(MacroTourOfferDeps{
      .progress = deps_.progress,
      .milestones = deps_.milestones,
      .clock = deps_.clock,
      .facts =
          [this] {
            MacroTourOfferFacts facts = deps_.offerFacts();
            // The supplied value is overwritten with this world's own answer, so the offers go by
            // the tour that really runs here.
            facts.tourActive = tourRunning();
            return facts;
          },
      .startTour =
          [this](TextView tourId, bool userInitiated, bool runHealthCheck) {
            controller_->startTour(tourId, userInitiated, runHealthCheck);
          },
  });
  // Without a logger there is no mapper, and the host below receives a null pointer for it.
  if (deps_.logger != nullptr) {
    flowMapper_ = std::make_unique<FlowPracticeMapper>(deps_.flowMapper, practiceVitals, *deps_.logger);
  }
  host_ = std::make_unique<TourHost>(TourHostDeps{
      .controller = *controller_,
      .practiceText = practiceText_,
      .target = deps_.inAppTarget,
      .scheduler = deps_.scheduler,
      .nowMs = [this] { return deps_.clock.now().microsecondsSinceEpoch() / 1000; },
      .flowMapper = flowMapper_.get(),
      .tasks = &deps_.tasks,
      .logger = deps_.logger,
      .ehrStart = [this] { runEhrStartAction(); },
      .openExtensionStore = deps_.openExtensionStore,
      .microphones = deps_.microphones,
  });
  autoStart_ = std::make_unique<TourAutoStart>(TourAutoStartDeps{
      .controller = *controller_,
      .progress = deps_.progress,
      .onboardingEnabled = [this] { return deps_.offerFacts().onboardingEnabled; },
      .siteEhrSupportsTours = deps_.siteEhrSupportsTours,
      .readMacroTourDue = [this] { static_cast<void>(offers_->macroTourDue(deps_.offerFacts())); },
      .engineReady = deps_.engineReady,
      .scheduler = deps_.scheduler,
  });
  guides_ = std::make_unique<HomeGuidesModel>(HomeGuidesDeps{
      .progress = deps_.progress,
      .facts = [this] { return offerFacts(); },
      .start =
          [this](DareduzivGuide guide) {
            // This is the member function, which adds the macro list and the controller's start
            // before it calls the free function. Without goTo the navigation is dropped.
            startGuide(guide, [this](TextView route) {
              if (deps_.goTo) deps_.goTo(route);
            });
          },
  });
  if (healthCheck_) {
    healthCard_ = std::make_unique<OnboardingHealthCard>(OnboardingHealthCardDeps{
        .check = *healthCheck_,
        .scheduler = *deps_.scheduler,
        .tasks = deps_.tasks,
        .goTo =
            [this](std::string_view route) {
              if (deps_.goTo) deps_.goTo(toText(route));
            },
        .engineReady = deps_.engineReady,
    });
    // Set only after the card exists, because the listener dereferences healthCard_ without a
    // check.
    healthCheck_->setListener([this] {
      controller_->healthChanged(tourHealthViewOf(healthCheck_->state()));
      healthCard_->refresh();
    });
  }
  // The listener captures this world while the store is only referenced, so the destructor has to
  // remove it.
  progressListener_ = deps_.progress.addListener([this] {
    // An ended welcome tour, or its outcome from the backend, changes
    // whether it is still due.
    if (healthCheck_) healthCheck_->onWelcomeChoiceChanged();
    guides_->refresh();
  });
  // The target comes before the cards: buildEhrTarget replaces the target functions in
  // deps_.ehrCards, and buildEhrCards copies them from there.
  buildEhrTarget();
  buildEhrCards();
  // Taken before listening, so the first change already has a previous state to give the cards.
  lastTourState_ = controller_->state();
  controller_->listen([this] {
    host_->controllerChanged();
    guides_->refresh();
    // The stored state is replaced before the cards are called, so a change made from within them
    // would be compared with the current state and not with an outdated one.
    const TourControllerState previous = std::exchange(lastTourState_, controller_->state());
    if (cards_) cards_->tourChanged(previous);
    syncEhrTargetWatch();
    autoStart_->controllerChanged();
  });
  // Comes after the listener above, so a tour started here reaches the host, guides and cards like
  // any later change.
  autoStart_->startPendingTour();
  // Only the status listener depends on a session; wiring that works without one belongs above
  // this return.
  if (deps_.session == nullptr) return;
  DareduzivSessionController* session = deps_.session;
  statusListener_ = session->core().addListener(
      [this, session] { controller_->dictationStatusChanged(session->state().status); });
}

void TourWorld::startGuide(DareduzivGuide guide, std::function<void(TextView route)> navigate) {
  // The qualification is needed: inside the class the plain name finds the member, which hides the
  // free function.
  app::startGuide(guide, deps_.offerFacts().macros,
                  GuideLaunchHooks{
                      .startTour = [this](TextView tourId) { controller_->startTour(tourId); },
                      .navigate = std::move(navigate),
                  });
}

// Ends by hand the subscriptions that capture this world or its members, while those members still
// exist. Each is checked first, since its dependency may have been absent. A set statusListener_
// implies a session, so the session pointer needs no check of its own.
TourWorld::~TourWorld() {
  if (connectivityEnd_) std::exchange(connectivityEnd_, nullptr)();
  tryItScreen_.reset();
  if (ehrTargetWatching_) std::exchange(ehrTargetWatching_, nullptr)();
  if (progressListener_) deps_.progress.removeListener(*progressListener_);
  if (statusListener_) deps_.session->core().removeListener(*statusListener_);
}

void TourWorld::accountMayHaveChanged() {
  guides_->refresh();
  autoStart_->startPendingTour();
}

TourOfferFacts TourWorld::offerFacts() {
  // Of the supplied facts only onboardingEnabled is used; the others are read from the controller,
  // the site check and the milestones.
  TourOfferFacts facts{
      .tourActive = tourRunning(),
      .onboardingEnabled = deps_.offerFacts().onboardingEnabled,
      .siteEhrSupportsTours = deps_.siteEhrSupportsTours(),
      .activeTourId = controller_->state()->activeTourId,
  };
  try {
    // A milestone without a value counts as 0, and a throw leaves the default 0, so neither
    // reaches the five dictations the Autofill tour waits for.
    facts.macroDictations = deps_.milestones.getValue(kMacroDictationsMilestone).value_or(0);
  } catch (const std::exception&) {
    // Signed out, or the store not open: no macro dictation counts.
  }
  return facts;
}

void TourWorld::buildEhrTarget() {
  // Without a target or a scheduler, the target functions supplied in deps_.ehrCards stay in use.
  if (!deps_.ehrTarget || deps_.scheduler == nullptr) return;
  // A copy, so that setting the step source and moving the result leave deps_.ehrTarget as it was
  // supplied.
  EhrTargetWatchDeps watchDeps = *deps_.ehrTarget;
  // The framework is this world: its step is read, nothing is started.
  watchDeps.sources.tourStepId = [this]() -> std::optional<std::string> {
    const std::optional<WalkthroughStep> step = currentStep(controller_->state());
    if (!step) return std::nullopt;
    return toUtf8((*step)->id);
  };
  ehrWatch_ = std::make_unique<EhrTargetWatch>(std::move(watchDeps), *deps_.scheduler, deps_.tasks);
  // The two functions below capture this bare pointer and are copied into the cards' sources, so
  // they may be called only while ehrWatch_ lives.
  EhrTargetWatch* watch = ehrWatch_.get();
  deps_.ehrCards.ehrTarget = [watch] { return watch->target(); };
  deps_.ehrCards.listenEhrTarget = [watch](std::function<void()> listener) { return watch->watch(std::move(listener)); };
}

// Runs on each controller change. Going from one step that needs the target to another keeps both
// the watch and the try-it screen; leaving such steps ends both.
void TourWorld::syncEhrTargetWatch() {
  const std::optional<WalkthroughStep> step = currentStep(controller_->state());
  const bool shown = step && ((*step)->id == kEhrTryStart || isTourCardStep(*step));
  if (shown && !ehrTargetWatching_) {
    ehrTargetWatching_ = deps_.ehrCards.listenEhrTarget([this] { ehrTargetChanged(); });
    // Called once by hand, so the layer view and the cards get the present target without waiting
    // for a change.
    ehrTargetChanged();
  } else if (!shown && ehrTargetWatching_) {
    std::exchange(ehrTargetWatching_, nullptr)();
  }
  if (shown && !tryItScreen_) {
    tryItScreen_ = std::make_unique<EhrTryItScreen>(tryItActivity_, deps_.clock, deps_.listenWindowFocus);
  } else if (!shown) {
    tryItScreen_.reset();
  }
}

void TourWorld::ehrTargetChanged() {
  host_->layerView().setEhrTarget(deps_.ehrCards.ehrTarget());
  // Null when no card window was given; the layer view is still told.
  if (cards_) cards_->ehrTargetChanged();
}

void TourWorld::runEhrStartAction() {
  const std::optional<EhrStartAction> action = ehrStartAction(deps_.ehrCards.ehrTarget());
  // No action for the present target: the tour stays on its step.
  if (!action) return;
  // Reconnecting also leaves the tour where it is; the other actions go on to the next step.
  if (*action == EhrStartAction::reconnectCitrix) {
    deps_.ehrCards.connectRemoteSession();
    return;
  }
  // The tour moves on first: a window that cannot be found never leaves
  // the dialog open.
  controller_->next();
  if (deps_.bringEhrForward) deps_.bringEhrForward();
}

void TourWorld::buildEhrCards() {
  if (!deps_.cardWindow || deps_.logger == nullptr) {
    deps_.logging.info("No tour card window: the EHR tours' cards are not shown", kCardsTag);
    // Leaves cards_ null, which is why its users check it first.
    return;
  }
  EhrTourCardsSources sources = deps_.ehrCards;
  sources.onboardingEnabled = [this] { return deps_.offerFacts().onboardingEnabled; };
  sources.siteEhrSupportsTours = deps_.siteEhrSupportsTours;
  std::function<void(EhrTourNavigation)> navigate = deps_.navigate;
  if (!navigate) {
    // A logging fallback, so the cards are given a callable function even without a main window.
    navigate = [this](EhrTourNavigation navigation) {
      deps_.logging.info("No main window to carry out " + std::string(memberName(navigation)), kCardsTag);
    };
  }
  cards_ = std::make_unique<EhrTourCards>(EhrTourCardsWorldDeps{.controller = *controller_,
                                                                .progress = deps_.progress,
                                                                .sources = std::move(sources),
                                                                .window = *deps_.cardWindow,
                                                                .navigate = std::move(navigate),
                                                                .logger = *deps_.logger,
                                                                .tasks = deps_.tasks});
}

}  // namespace app
