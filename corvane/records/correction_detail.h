#pragma once
// One word correction reported with a commit, and the shape of each
// correction in the proxy's spellcheck verdict.
#include <string>

#include "base/json_fwd.h"

namespace corvane {

struct CorrectionDetail {
  std::string original = {};   // the word before the correction (UTF-8)
  std::string corrected = {};  // the word that replaced it (UTF-8)
  // Where the correction came from: "phonetic", "personal_dictionary", or the
  // spellcheck reason ("symspell" when the proxy gave none).
  std::string reason = {};

  bool operator==(const CorrectionDetail&) const = default;
};

// {"original", "corrected", "reason"} in that order. The reader takes the
// empty text for a missing or non-text value.
void to_json(base::Json& json, const CorrectionDetail& value);
void from_json(const base::Json& json, CorrectionDetail& value);

}  // namespace corvane
