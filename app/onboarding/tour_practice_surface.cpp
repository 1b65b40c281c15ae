#include "app/onboarding/tour_practice_surface.h"

#include "app/injection/in_app_text_target.h"
#include "app/onboarding/practice_form.h"
#include "base/unicode.h"

namespace app {

List<Macro> withDemoMacro(const List<Macro>& macros, bool published) {
  if (!published) return macros;
  const Macro demo = demoExamMacro();
  const Text trigger = base::unicode::to_lower(spokenTrigger(demo));
  std::vector<Macro> all;
  for (const Macro& macro : macros) {
    if (base::unicode::to_lower(spokenTrigger(macro)) == trigger) return macros;
    all.push_back(macro);
  }
  all.push_back(demo);
  return List<Macro>(std::move(all));
}

void InAppTourPracticeSurface::setInAppTargetEnabled(bool enabled) { target_.setEnabled(enabled); }

}  // namespace app
