#pragma once
// The macro post-edit records: the validated request (the macro's text and
// the placeholders that no edit may touch), the macro form of a model's
// answer and of a reply. Offsets count code points of `macro_text`.
//
// The macro forms are the document forms (model_output.h, the router's
// reply) less what only those carry: no `reason`, no provider, no target
// revision or hash, and no alias keys in an answer's edits. The document
// records are read and written through them, so a macro post-edit, which
// runs as a document one, goes through the same code.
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

// One edit as the model gives it: find/replace by text, or by position.
struct MacroPostEditLLMSpan {
  std::u32string find_text;
  std::u32string replacement_text;
  std::int64_t start = 0;
  std::int64_t end = 0;

  bool operator==(const MacroPostEditLLMSpan&) const = default;
};

// A model's whole answer. The single-edit fields keep their values after the
// migration into `edits`.
struct MacroPostEditModelOutput {
  bool changed = false;
  std::vector<MacroPostEditLLMSpan> edits;
  std::int64_t start = 0;
  std::int64_t end = 0;
  std::u32string replacement_text;
  std::u32string find_text;

  bool operator==(const MacroPostEditModelOutput&) const = default;
};

// One replacement in the macro text, its range neither clamped nor ordered.
struct MacroPostEditSpan {
  std::int64_t start = 0;
  std::int64_t end = 0;
  std::u32string replacement_text;

  bool operator==(const MacroPostEditSpan&) const = default;
};

// A reply in macro form.
struct MacroPostEditResponse {
  bool success = false;  // required when read
  bool changed = false;
  std::vector<MacroPostEditSpan> edits = {};
  std::string model = {};
  std::string dispatch_id = {};
  std::string error = {};

  bool operator==(const MacroPostEditResponse&) const = default;
};

// Validates a payload (keys that are not field names are ignored), then
// clamps the cursor, the limit and the placeholders into the text. Fails only
// for a missing, non-text or empty `macro_text` and a present `dispatch_id`
// that is not a text. Throws ValidationError.
MacroPostEditRequest validate_macro_post_edit_request(const base::Json& payload);

// Validates a model's answer (an object; its values as strict as a document
// answer's, no alias keys), then migrates the single-edit form. Any bad value
// fails the whole answer with ValidationError.
MacroPostEditModelOutput validate_macro_model_output(const base::Json& answer);

// With `changed` and no edits: a non-empty `find_text` gives one text edit,
// else a non-zero range or a replacement gives one positional edit.
void migrate_legacy_single_span(MacroPostEditModelOutput& output);

// A reply span: `start` and `end` read leniently (0 when they cannot be),
// `replacement_text` a text. Throws ValidationError.
MacroPostEditSpan validate_macro_post_edit_span(const base::Json& span);
// A reply: `success` required, `edits` a list of span objects, the texts
// texts. Throws ValidationError.
MacroPostEditResponse validate_macro_post_edit_response(const base::Json& reply);

// Plain map forms, keys in field order.
void to_json(base::Json& json, const PlaceholderSpan& value);
void to_json(base::Json& json, const MacroPostEditLLMSpan& value);
void to_json(base::Json& json, const MacroPostEditModelOutput& value);
void to_json(base::Json& json, const MacroPostEditSpan& value);
void to_json(base::Json& json, const MacroPostEditResponse& value);

}  // namespace corvane::schemas
