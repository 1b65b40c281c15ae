#pragma once
// The development proxy's answer to "…/llm/classify_edit", a deterministic
// stand-in for the model that judges the app's learned-edit candidates:
// a candidate whose original and edited texts are each one alphabetic word
// (ASCII letters only) within two edits of each other gets
//   {"candidate_id": id, "decision": "LEARN", "rule_type": "SPELL_CORRECTION",
//    "reason_code": "MISSPELLING", "confidence": "HIGH",
//    "misspelled_text": original, "correct_text": edited}
// and every other candidate {"candidate_id": id, "decision": "SKIP",
// "rule_type": "OTHER", "reason_code": "NOT_A_SPELLING_FIX"}. A body that is
// not an object with a "candidates" list is 400.
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"

namespace corvane::tools {

inline constexpr std::string_view kClassifyEditPath = "/v1/tarvik/dareduziv/llm/classify_edit";

// The reply body, or none for a malformed request.
std::optional<base::Json> classify_edit_reply(const base::Json& request);

}  // namespace corvane::tools
