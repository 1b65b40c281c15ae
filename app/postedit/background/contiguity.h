#pragma once
// Before a reply is applied: does the dispatched target still stand at its
// range in a fresh read of the field? Equal, equal but for what browser
// text surfaces change (whitespace, invisible format characters,
// punctuation around the same words), or changed only past the furthest
// edit: accepted in place. Otherwise the target is looked for nearby
// (re-anchoring); when it is not found the reply is discarded, the
// candidate retired and a fresh dispatch scheduled.
//
// An accepted target that is not equal to the live text cannot take the
// reply's offsets as they are: each edit is mapped through the characters
// both texts share, and an edit whose live text differs from what the
// model saw in more than whitespace and invisible characters is dropped,
// so that nothing the user typed is overwritten.
//
// Offsets count code points. Warnings carry lengths, positions and code
// points only; the texts' shapes go to debug lines.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/engine_link/engine_event_records.h"
#include "app/store/records/focused_text_records.h"

namespace app {

class PostEditScheduler;

// How the live target was found.
enum class ContiguityMatch { exact, whitespace, edgeWhitespace, semanticTokens, rightEdgeDrift, reanchoredExact,
                             reanchoredNormalized };

struct TargetContiguity {
  // Index into the read text at which the target ends now.
  std::int64_t liveEnd = 0;
  // Document offsets of the target now.
  std::int64_t start = 0;
  std::int64_t end = 0;
  bool reanchored = false;
  ContiguityMatch match = ContiguityMatch::exact;
};

// What the check needs of the dispatch.
struct ContiguityTarget {
  std::string dispatchId{};
  Text targetText{};
  // The candidate key.
  std::string targetRevision{};
};

// A normalised text and, for each normalised position k, the source index
// just past what produced character k - 1 (entry 0 is 0).
struct NormalizedSearchText {
  Text text;
  std::vector<std::int64_t> offsets;
};

// TAB, LF, CR (with a following LF), space, U+00A0, U+2028 and U+2029 are
// whitespace; each run writes one space; invisible format characters
// vanish without ending a run.
Text collapseWhitespaceRuns(TextView text);
// The text's words with punctuation, symbols and case dropped.
Text semanticTokenKey(TextView text);
Text normalizeToken(TextView token);
// The first index where the texts differ; none when equal.
std::optional<std::int64_t> firstDifference(TextView a, TextView b);
bool isInvisibleFormat(char32_t c);
// LF, U+00A0, U+2028, U+2029 and CR (swallowing a following LF) become a
// space; invisible format characters are dropped.
Text normalizeForSearch(TextView text);
NormalizedSearchText normalizeWithOffsetMap(TextView text);

// The largest end among the reply's edits, 0 for none.
std::int64_t maxReplyEditEnd(const std::vector<DocumentPostEditSpan>& edits);

// The check, with its counters, log lines and, on a discard, the
// retirement and the fresh dispatch. `start` < `end` are document offsets
// already clamped into the read.
std::optional<TargetContiguity> checkTargetContiguity(PostEditScheduler& service, const FocusedTextInfo& live,
                                                      std::int64_t safeEditBoundary, std::int64_t end,
                                                      std::int64_t start, const ContiguityTarget& target);

// One reply edit placed in the live field.
struct LiveEdit {
  // Document offsets of the live text the edit replaces.
  std::int64_t start = 0;
  std::int64_t end = 0;
  // What stands there now (the applier verifies it before writing).
  Text expected{};
  Text replacement{};
  // The edit's own target offsets.
  std::int64_t targetStart = 0;
  std::int64_t targetEnd = 0;
};

// Places each edit (target offsets) in the live text the check found. An
// edit the mapping cannot carry over is left out and counted
// ("edit_unmapped_after_normalization").
std::vector<LiveEdit> mapEditsToLive(PostEditScheduler& service, const TargetContiguity& contiguity,
                                     const FocusedTextInfo& live, TextView targetText,
                                     const std::vector<DocumentPostEditSpan>& edits);

}  // namespace app
