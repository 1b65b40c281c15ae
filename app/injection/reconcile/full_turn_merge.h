#pragma once
// The full-text planner of a turn reconcile: the engine's final text
// becomes the replacement of the turn's live slice, keeping the slice's
// leading separators, its trailing whitespace and its line breaks; and the
// test that refuses a live slice sharing too few words with its final.
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "app/store/records/record.h"
#include "app/store/records/text.h"

namespace app {

class AppLogger;

// A gap holding line breaks between two whitespace-delimited runs, and how
// many line feeds it holds.
struct LineBreakRunFields {
  Text before{};
  Text after{};
  std::int64_t count = 0;
};
APP_RECORD(LineBreakRun, before, after, count);

// A planner's refusal, carrying its code ("reconcile_skipped_unanchored").
struct ReconcileRefusalFields {
  Text code{};
};
APP_RECORD(ReconcileRefusal, code);

// What a planner gives: a refusal, or the text to write over the live slice.
using TurnReplacementPlan = std::variant<ReconcileRefusal, Text>;

inline constexpr TextView kReconcileSkippedUnanchored = U"reconcile_skipped_unanchored";

// True when the live text of 6 or more words keeps fewer than a fifth of the
// larger word count in the final (an empty final included), or when the two
// were too long to compare; a live text of fewer than 6 words is never
// refused. Logs why at info level.
bool isTurnUnanchored(TextView liveText, std::int64_t turnOrder, TextView finalText, AppLogger& logger);

// The refusal "reconcile_skipped_unanchored" when the turn is unanchored,
// else the final merged into the live slice.
TurnReplacementPlan planFullTurnReplacement(TextView liveText, std::int64_t turnOrder, TextView finalText,
                                            AppLogger& logger);

Text mergeFinalIntoLiveSlice(TextView liveText, TextView finalText);
// `merged` with the live text's line breaks put back between the same words,
// each at most once, in order, and at most two line feeds each.
Text restoreLiveLineBreaks(TextView liveText, TextView merged);
std::vector<LineBreakRun> lineBreakRunsBetweenTokens(TextView text);

}  // namespace app
