#pragma once
// What one turn reconcile works with: where the turn's provisional text
// stands in the read (the anchor), the part of it a browser surface gets
// rewritten (the replacement), the report logged for every reconcile, and
// the command a final text turned out to be.
#include <cstdint>
#include <optional>
#include <string_view>

#include "app/store/enums/injection_enums.h"
#include "app/store/records/record.h"
#include "app/store/records/text.h"

namespace app {

// The reason a reconcile drops the tracked text's alignment when what it
// rewrote does not end at the tracked caret (later text stands after it).
inline constexpr std::string_view kTurnReconcileAwayFromCaret = "turn_reconcile_away_from_caret";

// The turn's provisional text in the field: document offsets, the text
// between them in the read, and whether the range was found by searching.
struct TurnRangeAnchorFields {
  std::int64_t start = 0;
  std::int64_t end = 0;
  Text liveText{};
  bool moved = false;
};
APP_RECORD(TurnRangeAnchor, start, end, liveText, moved);

// The range a reconcile writes over and what it writes there.
struct TurnReplacementFields {
  std::int64_t start = 0;
  std::int64_t end = 0;
  Text existingText{};
  Text replacementText{};
};
APP_RECORD(TurnReplacement, start, end, existingText, replacementText);

// One per reconcile that reaches the coordinated body or is skipped
// before it; logged as one line.
struct TurnReconcileReportFields {
  std::int64_t turn = 0;
  TurnReconcileOutcome outcome = TurnReconcileOutcome::aborted;
  std::optional<Text> refusal{};
  // The ledger's last mutation source of the turn's range.
  std::optional<Text> rangeMovedBy{};
  // The ledger's invalidation label of the turn.
  std::optional<Text> invalidatedBy{};
  // Anchored start minus tracked start.
  std::optional<std::int64_t> unrecordedShift{};
  std::optional<std::int64_t> caretBefore{};
  std::optional<std::int64_t> caretAfter{};
  std::optional<std::int64_t> textDelta{};
  // The caret or selection touched the anchored range.
  std::optional<bool> caretInsideTurn{};
};
APP_RECORD(TurnReconcileReport, turn, outcome, refusal, rangeMovedBy, invalidatedBy, unrecordedShift, caretBefore,
           caretAfter, textDelta, caretInsideTurn);

// A final text that is an editing command or a macro's spoken trigger.
// For an action command only the description is set ("action command
// <member>"); for a macro ("macro trigger \"<trigger>\"") the final's text
// around the trigger and the macro's original text (else its text).
struct TurnCommandFields {
  Text description{};
  Text textAfterTrigger{};
  Text macroText{};
  Text textBeforeTrigger{};
};
APP_RECORD(TurnCommand, description, textAfterTrigger, macroText, textBeforeTrigger);

}  // namespace app
