#include "corvane/commands/list_continuation_gate.h"

#include <stdexcept>
#include <utility>

#include "corvane/commands/list_context.h"

namespace corvane {

ListContinuationGate::ListContinuationGate(ListSeedTarget& tracker, CaretTextBefore caret_text_before)
    : tracker_(tracker), caret_text_before_(std::move(caret_text_before)) {
  if (!caret_text_before_) throw std::invalid_argument("ListContinuationGate needs a caret text source");
}

bool ListContinuationGate::is_active() {
  if (tracker_.is_active()) return true;
  const auto seed = infer_list_seed(caret_text_before_());
  if (!seed) return false;
  tracker_.seed(seed->style, seed->last_number);
  return tracker_.is_active();
}

ListContinuationGate::Predicate ListContinuationGate::predicate() {
  return [this] { return is_active(); };
}

}  // namespace corvane
