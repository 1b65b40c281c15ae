#pragma once
// The validated form of a macro post-edit request: the macro's text and the
// placeholders that no edit may touch. Offsets count code points of
// `macro_text`.
#include <cstdint>
#include <string>
#include <vector>

#include "base/json_fwd.h"
#include "corvane/postedit/document_post_edit.h"

namespace corvane::schemas {

// One placeholder, the characters from `start` up to, not including, `end`.
struct PlaceholderSpan {
  std::int64_t start = 0;
  std::int64_t end = 0;

  bool operator==(const PlaceholderSpan&) const = default;
};

struct MacroPostEditRequest {
  std::u32string macro_text;  // required, at least one character, never trimmed
  std::int64_t cursor_offset = 0;
  std::vector<PlaceholderSpan> placeholder_spans;
  std::int64_t max_span_chars = kDefaultMaxSpanChars;
  std::string dispatch_id;  // not trimmed here

  bool operator==(const MacroPostEditRequest&) const = default;
};

// Validates a payload (keys that are not field names are ignored), then
// clamps the cursor, the limit and the placeholders into the text. Fails only
// for a missing, non-text or empty `macro_text` and a present `dispatch_id`
// that is not a text. Throws ValidationError.
MacroPostEditRequest validate_macro_post_edit_request(const base::Json& payload);

// Plain map form {start, end}.
void to_json(base::Json& json, const PlaceholderSpan& value);

}  // namespace corvane::schemas
