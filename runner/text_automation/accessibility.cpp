#include "runner/text_automation/accessibility.h"

namespace runner::text_automation {

bool SameElement(const Element& a, const Element& b) {
  if (!a || !b) return !a && !b;
  return a == b || a->sameAs(*b);
}

bool IsPasswordField(Accessibility& accessibility, const Element& element) {
  if (!element) return false;
  if (accessibility.role(element) == Role::PasswordText) return true;
  const std::optional<StateSet> states = accessibility.states(element);
  // A field whose states cannot be read is not known to be safe to read.
  return !states || states->is_protected;
}

}  // namespace runner::text_automation
