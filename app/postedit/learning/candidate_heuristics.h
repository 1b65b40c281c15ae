#pragma once
// The local pre-check of a user's edit before it may be classified: short,
// word-level replacements that sound or look like the original, and not
// already in, reversed by or colliding with the dictionary.
#include <string>
#include <vector>

#include "app/store/records/dictionary_records.h"
#include "app/store/records/learning_records.h"

namespace app {

// The primary Double Metaphone code of `text` at most six long; "" for an
// empty text.
std::string primaryPhoneticKey(TextView text);

// The telemetry code of a reason, e.g. "TOKEN_TOO_SHORT".
std::string heuristicRejectCode(HeuristicRejectReason reason);

class CandidateHeuristics {
 public:
  static constexpr std::size_t kMaxWordsPerSide = 2;
  static constexpr std::size_t kShortestToken = 3;

  HeuristicVerdict evaluate(TextView edited, const std::vector<PersonalDictionaryEntry>& entries,
                            TextView original) const;
};

}  // namespace app
