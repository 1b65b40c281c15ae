#pragma once
// Whether a spoken "next item", "next bullet" or "next dash" may continue a
// list right now, or is prose ("the next item on their plan").
//
// Two witnesses answer: the live list tracker, and the document before the
// caret. The tracker is reset at every push-to-talk session, so a list typed
// in an earlier burst is invisible to it; when it is idle but the caret
// stands in a visible list, the gate seeds it from the document once and
// allows the trigger. The command processor (its list-activity predicate)
// and the commit boundary detector (its list-continuation gate) are both
// handed `predicate()`, so that a continuation the detector dispatches as a
// command is one the processor renders.
//
// The gate keeps no state of its own. It runs inline in its callers, on
// their thread; its only write is the tracker's `seed`, which changes an idle
// tracker only.
#include <functional>
#include <string>

#include "corvane/commands/list_tracker.h"

namespace corvane {

class ListContinuationGate {
 public:
  // The text before the caret where the next commit will land; called anew
  // at every check that finds the tracker idle.
  using CaretTextBefore = std::function<std::u32string()>;
  // A check without arguments, true when a continuation may render as a
  // list command. The same type as the command processor's predicate.
  using Predicate = std::function<bool()>;

  // `tracker` is shared with its owner and must outlive the gate. Throws
  // std::invalid_argument when `caret_text_before` is empty.
  ListContinuationGate(ListSeedTarget& tracker, CaretTextBefore caret_text_before);

  // True while a list is live, without reading the caret. Otherwise the
  // caret's text is read: a visible list seeds the tracker and gives true;
  // prose, an empty text or a paragraph break gives false and leaves the
  // tracker idle.
  bool is_active();

  // `is_active` of this gate as a predicate; the gate must outlive every
  // copy.
  Predicate predicate();

 private:
  ListSeedTarget& tracker_;
  const CaretTextBefore caret_text_before_;
};

}  // namespace corvane
