#pragma once
// The pure steps of applying a turn reconcile to the focused field: finding
// the turn's provisional text in a read, whether the caret or selection
// touches it, the part of it a browser surface gets rewritten, where the
// caret goes afterwards, and the report's log line. Offsets are document
// offsets in code points; every index into a read is clamped to it.
#include <cstdint>
#include <optional>
#include <string>

#include "app/injection/reconcile/turn_reconcile_records.h"
#include "app/store/records/focused_text_records.h"
#include "app/store/records/text.h"

namespace app {

// How far from its tracked start the provisional text may have moved and
// still be found.
inline constexpr std::int64_t kTurnTextSearchReach = 48;

inline constexpr TextView kReconcileRefusedSpanUnanchored = U"reconcile_refused_span_unanchored";

// The turn's provisional text `turnText` in the read: at [start, end) when
// it stands there (compared by matchKey), else the occurrence nearest the
// tracked start within the reach (the earlier of two equally near), moved.
// None when the text's key is empty or nothing is near enough.
std::optional<TurnRangeAnchor> locateTurnText(const FocusedTextInfo& info, std::int64_t end, std::int64_t start,
                                              TextView turnText);

// With a collapsed selection the caret lies in [start, end); otherwise the
// selection overlaps it.
bool caretTouchesRange(const FocusedTextInfo& info, std::int64_t end, std::int64_t start);

// The range a reconcile writes: on a browser text-pattern surface the words
// the live text shares with the replacement at its start are kept (the end
// is never narrowed, the last live word always rewritten); elsewhere the
// whole range.
TurnReplacement narrowTurnReplacement(const FocusedTextInfo& info, std::int64_t end, const Text& liveText,
                                      const Text& replacementText, std::int64_t start);

// Where the caret goes after the replacement: the anchor's end, unless the
// read's caret stands collapsed outside the anchor (the user moved away),
// clamped into the read.
std::int64_t turnReconcileCaretHint(const FocusedTextInfo& info, const TurnRangeAnchor& anchor);

// "Turn reconcile outcome: turn=<n> outcome=<member>" and the present items.
std::string turnReconcileOutcomeLine(const TurnReconcileReport& report);

}  // namespace app
