/*
 * Answers a classify-edit request in one pass over its candidates, pushing a verdict for each
 * object in request order. No state is kept, so a verdict rests on that candidate's two texts
 * alone.
 */
#include "devproxy/classify_edit_standin.h"

#include <algorithm>

#include "base/utf.h"
#include "corvane/format/phonetic_corrector.h"

namespace corvane::tools {

namespace {

// The empty check is needed because all_of is true for an empty range. The explicit ranges refuse
// digits, spaces, apostrophes and the bytes of multi-byte UTF-8 characters.
bool one_alphabetic_word(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  });
}

// A missing or non-string member reads as empty, which one_alphabetic_word refuses, so such a
// candidate ends as SKIP.
std::string text_of(const base::Json& candidate, const char* key) {
  const auto it = candidate.find(key);
  return it != candidate.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

std::optional<base::Json> classify_edit_reply(const base::Json& request) {
  if (!request.is_object()) return std::nullopt;
  const auto candidates = request.find("candidates");
  if (candidates == request.end() || !candidates->is_array()) return std::nullopt;
  base::Json verdicts = base::Json::array();
  for (const base::Json& candidate : *candidates) {
    // An entry that is not an object gets no verdict, so the two lists can differ in length.
    if (!candidate.is_object()) continue;
    // Echoed with whatever JSON type it came in; null when absent.
    const base::Json id = candidate.value("candidate_id", base::Json());
    const std::string original = text_of(candidate, "original_text");
    const std::string edited = text_of(candidate, "edited_text");
    if (one_alphabetic_word(original) && one_alphabetic_word(edited) && PhoneticCorrector::levenshtein_distance(base::utf8_to_u32(original), base::utf8_to_u32(edited)) <= 2) {
      verdicts.push_back({{"candidate_id", id},
                          {"decision", "LEARN"},
                          {"rule_type", "SPELL_CORRECTION"},
                          {"reason_code", "MISSPELLING"},
                          {"confidence", "HIGH"},
                          {"misspelled_text", original},
                          {"correct_text", edited}});
    } else {
      verdicts.push_back({{"candidate_id", id},
                          {"decision", "SKIP"},
                          {"rule_type", "OTHER"},
                          {"reason_code", "NOT_A_SPELLING_FIX"}});
    }
  }
  return base::Json{{"verdicts", std::move(verdicts)}};
}

}  // namespace corvane::tools
