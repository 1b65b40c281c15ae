#pragma once
// The state behind the EHR tours' cards, which the tour card window shows
// while the user works in the EHR, outside the main window. While a tour
// card step is current it watches the dictation, the placeholder service's
// tracked macro and its macro issues for the evidence the step waits for
// and moves the tour on; it keeps the card's flags (a field filled by
// voice, a macro that did not work), turns the card's buttons into tour
// moves or requests for the main window, shows "Guide complete" once the
// "ehr_try" tour was completed, connects the remote session as soon as
// the EHR target says one is there, and opens the "ehr_autofill" tour once
// the user has dictated enough macros of several fields.
//
// Everything runs on the UI thread; re-evaluation after a tour change is
// coalesced into one deferred call.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/store/enums/injection_enums.h"
#include "app/store/enums/scratchpad_enums.h"
#include "app/store/enums/session_enums.h"
#include "app/store/enums/tour_enums.h"
#include "app/store/records/placeholder_records.h"
#include "app/store/records/tour_records.h"

namespace app {

class TourController;
class TourProgressStore;

// The dictation as the cards read it.
struct EhrTourDictation {
  DareduzivStatus status = DareduzivStatus::idle;
  // Autofill (Flow) listens.
  bool flowActive = false;
};

// The macro the placeholder service tracks: its insertion's sequence
// number and its placeholders.
struct EhrTrackedMacro {
  std::int64_t sequence = 0;
  std::vector<Shared<Placeholder>> placeholders{};
};

// A placeholder of the macro was filled by voice: filled, with a trimmed
// text that is not empty and differs from its default.
bool anySpokenPlaceholder(const std::optional<EhrTrackedMacro>& macro);

// What the cards read and watch. Each listen returns the cancel of its
// subscription.
struct EhrTourCardsSources {
  // None while no dictation state is there.
  std::function<std::optional<EhrTourDictation>()> dictation = [] { return std::optional<EhrTourDictation>(); };
  std::function<std::optional<EhrTrackedMacro>()> trackedMacro = [] { return std::optional<EhrTrackedMacro>(); };
  std::function<ScratchpadPhase()> scratchpadPhase = [] { return ScratchpadPhase::idle; };
  std::function<EhrTarget()> ehrTarget = [] { return EhrTarget{}; };
  std::function<std::function<void()>(std::function<void()>)> listenDictation = [](std::function<void()>) {
    return std::function<void()>([] {});
  };
  std::function<std::function<void()>(std::function<void()>)> listenEhrTarget = [](std::function<void()>) {
    return std::function<void()>([] {});
  };
  std::function<std::function<void()>(std::function<void()>)> listenTrackedMacro = [](std::function<void()>) {
    return std::function<void()>([] {});
  };
  std::function<std::function<void()>(std::function<void(MacroIssue)>)> listenMacroIssues =
      [](std::function<void(MacroIssue)>) { return std::function<void()>([] {}); };
  std::function<std::function<void()>(std::function<void()>)> listenScratchpad = [](std::function<void()>) {
    return std::function<void()>([] {});
  };
  // The dictation target connects the remote (Citrix) session.
  std::function<void()> connectRemoteSession = [] {};
  // The Autofill tour's offer: the flag the dictation raises after a macro
  // of three fields or more, its reset, and the stored count of those.
  std::function<bool()> autofillOffer = [] { return false; };
  std::function<void()> clearAutofillOffer = [] {};
  std::function<std::int64_t()> autofillMacroDictations = [] { return std::int64_t{0}; };
  std::function<bool()> onboardingEnabled = [] { return false; };
  std::function<bool()> siteEhrSupportsTours = [] { return false; };
};

struct EhrTourCardsDeps {
  TourController& controller;
  TourProgressStore& progress;
  EhrTourCardsSources sources{};
  // After every change of the state.
  std::function<void()> onChange = [] {};
};

class EhrTourCardsNotifier {
 public:
  // Syncs once, deferred.
  explicit EhrTourCardsNotifier(EhrTourCardsDeps deps);
  ~EhrTourCardsNotifier();
  EhrTourCardsNotifier(const EhrTourCardsNotifier&) = delete;
  EhrTourCardsNotifier& operator=(const EhrTourCardsNotifier&) = delete;

  const EhrTourCardsState& state() const { return state_; }
  bool attached() const { return !subscriptions_.empty(); }

  // After every change of the controller's state, given the one before.
  void tourChanged(const TourControllerState& previous);
  // The tour card window's buttons.
  void handleCardAction(TourCardAction action);
  // The main window takes the request before it carries it out.
  void consumeNavigation();
  // The dictation's Autofill offer flag changed.
  void autofillOfferChanged();
  // The "ehr_autofill" tour may open on its own now.
  bool autofillTourDue() const;

 private:
  void scheduleSync();
  void sync();
  void setStep(const Text& id);
  void captureMacroBaseline(const std::optional<EhrTrackedMacro>& macro);
  void attach();
  void detach();
  void onEvidence();
  void onMacroIssue();
  void onEhrTargetChanged();
  void signalIfCurrent(AdvanceSignal signal);
  void checkMacroInserted(const std::optional<EhrTrackedMacro>& macro);
  void publish(EhrTourCardsState next);

  EhrTourCardsDeps deps_;
  EhrTourCardsState state_{};
  std::vector<std::function<void()>> subscriptions_;
  // The readiness the EHR target reported last while attached.
  std::optional<EhrReadiness> lastReadiness_;
  bool syncScheduled_ = false;
  bool lastOffer_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace app
