#pragma once
// The guided tours as compiled-in data: six tours of fixed steps, the
// lookups over them and the few facts a step or a tour implies. Nothing
// here holds state; the tour controller walks these steps and the overlay
// and the tour card window draw them.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "app/store/records/tour_records.h"

namespace app {

// Every tour in the order the guides and the auto-start consider them.
std::span<const WalkthroughTour> walkthroughTours();

// The tour whose id is exactly `id` (letter case counts).
std::optional<WalkthroughTour> findTourById(TextView id);

// The running tour of the controller's state; none when no tour runs or
// its id is unknown.
std::optional<WalkthroughTour> activeTour(const TourControllerState& state);
// The step showing; none past the last step (never wraps).
std::optional<WalkthroughStep> currentStep(const TourControllerState& state);

// The steps drawn in the floating tour card window instead of the main
// window.
bool isTourCardStep(const WalkthroughStep& step);
// A tour that runs in the user's EHR: one of its steps is a tour-card step.
bool needsSiteEhr(const WalkthroughTour& tour);
// The step may start or use a practice dictation in the main window.
bool usesPractice(const WalkthroughStep& step);
// The m of "part n of m": the highest part number among the coachmarks, or
// their count when none is numbered.
std::int64_t partCount(const WalkthroughTour& tour);

// The macro tour that fits the user: adding placeholders to a macro they
// have, or creating a first one.
const WalkthroughTour& macroTourFor(bool hasMacros);

struct TourLaunch {
  Text tourId;
  // The route the tour's first step needs on screen.
  Text route;
  bool operator==(const TourLaunch&) const = default;
};

// The tour a guide replays. For the macro guide it depends on the user's
// macros: none while they are still loading (`hasMacros` absent).
std::optional<TourLaunch> tourForGuide(DareduzivGuide guide, std::optional<bool> hasMacros);

// The step as shown with the tours' macro example: the body or hint its
// `macroCopy` names is taken from the example; `none` gives `step` itself.
WalkthroughStep applyMacroCopy(const OnboardingMacroExample& example, const WalkthroughStep& step);

}  // namespace app
