/*
 * Passes the in-app flag to the registry and lends or withdraws the demo macro; demoPublished_
 * keeps the last request even without a lender.
 */
#include "app/onboarding/tour_practice_surface.h"

#include <optional>

#include "app/injection/in_app_text_target.h"
#include "app/macros/tour_demo_macro.h"
#include "app/onboarding/practice_form.h"

namespace app {

void InAppTourPracticeSurface::setInAppTargetEnabled(bool enabled) { target_.setEnabled(enabled); }

void InAppTourPracticeSurface::publishDemoMacro(bool shown) {
  demoPublished_ = shown;
  if (lent_ != nullptr) lent_->publish(shown ? std::optional<Macro>(demoExamMacro()) : std::nullopt);
}

}  // namespace app
