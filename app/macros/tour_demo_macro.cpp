/*
 * Keeps the lent macro and tells listeners when it changes; a separate function merges it into a
 * macro list.
 */
#include "app/macros/tour_demo_macro.h"

#include <utility>
#include <vector>

#include "base/unicode.h"

namespace app {

void TourDemoMacro::publish(std::optional<Macro> macro) {
  if (macro == macro_) return;
  // Stored before notifying, so a listener that calls macro() reads the new value.
  macro_ = std::move(macro);
  listeners_.notify();
}

List<Macro> withLentMacro(const List<Macro>& macros, const std::optional<Macro>& lent) {
  if (!lent) return macros;
  const Text trigger = base::unicode::to_lower(spokenTrigger(*lent));
  std::vector<Macro> all;
  for (const Macro& macro : macros) {
    if (base::unicode::to_lower(spokenTrigger(macro)) == trigger) return macros;
    all.push_back(macro);
  }
  all.push_back(*lent);
  return List<Macro>(std::move(all));
}

}  // namespace app
