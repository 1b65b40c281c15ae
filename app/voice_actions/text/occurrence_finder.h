#pragma once
// Finds a spoken phrase in a field's read text, where speech rarely gives
// it character for character: an exact substring first, then the same
// words (case, hyphens and apostrophes aside), then words that sound alike,
// then an approximate spelling of the whole run. Among several candidates
// of a strategy the one nearest the reference offset wins. Offsets are
// local offsets of the text. Keeps no state, never fails.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "app/store/records/text.h"
#include "app/voice_actions/text/text_units.h"

namespace app {

struct TextOccurrence {
  std::int64_t start = 0;
  std::int64_t end = 0;
  // The text's own characters in the span.
  Text matchedText{};
  // Found as an exact substring (in any case).
  bool exact = false;
  bool operator==(const TextOccurrence&) const = default;
};

enum class OccurrenceStrategies {
  all,
  // The exact substring and the exact words only: what a deletion may take,
  // since a sound-alike word ("hypotension" for "hypertension") is other
  // text of the user's.
  exactOnly,
};

class OccurrenceFinder {
 public:
  std::optional<TextOccurrence> find(TextView text, TextView needle, std::int64_t reference,
                                     OccurrenceStrategies strategies = OccurrenceStrategies::all) const;
};

// The nearest occurrence to `reference`, and the one nearest the start of
// the text from `from` on; spans of `text`.
std::optional<TextOccurrence> findClosestOccurrence(TextView text, std::int64_t reference, TextView needle,
                                                    OccurrenceStrategies strategies = OccurrenceStrategies::all);
std::optional<TextOccurrence> findOccurrenceAfter(TextView text, std::int64_t from, TextView needle);

// Insertions, deletions and substitutions each cost 1.
std::size_t levenshteinDistance(TextView a, TextView b);
// The same distance when it is at most `limit`, else none (worked out only
// as far as needed to tell).
std::optional<std::size_t> levenshteinWithin(TextView a, TextView b, std::size_t limit);

}  // namespace app
