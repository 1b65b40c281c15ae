#pragma once
// The words-only planner of a turn reconcile: the final text is trusted for
// its words alone. The live slice keeps its punctuation, spacing and line
// structure; only the words that differ are rewritten, inserted or removed
// in place, with the final's joiners ("120/80", "98.6") and line breaks
// taken where the live text has plain spaces.
#include <cstdint>
#include <string>

#include "app/injection/reconcile/full_turn_merge.h"
#include "app/store/records/injection_records.h"
#include "app/store/records/text.h"

namespace app {

class AppLogger;

inline constexpr TextView kWordsOnlyMismatch = U"words_only_mismatch";

// The live text with the final's words merged in, or the live text unchanged
// with the reason it was refused ("empty", or the anchor stats).
WordsOnlyMergeResult reconcileWordsOnly(TextView liveText, TextView finalText);

// "sub=<n> ins=<n> del=<n> join=<n> brk=<n>", then " skipped=<reason>" when
// refused.
std::string wordsOnlySummary(const WordsOnlyMergeResult& result);

// The reconciled text, or the refusal "words_only_mismatch"; logs the
// summary at info level.
TurnReplacementPlan planWordsOnlyTurnReplacement(TextView liveText, std::int64_t turnOrder, TextView finalText,
                                                 AppLogger& logger);

// A capitalised word in lower case unless `precedingText` ends a sentence or
// a line (".", "!", "?", ":", a line break, then optional white space); any
// other word as it is.
Text caseForContext(TextView word, TextView precedingText);
// `finalWord` with the capitalisation of the live word it replaces.
Text adaptWordCase(TextView liveWord, TextView finalWord);

}  // namespace app
