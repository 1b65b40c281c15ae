#pragma once
// The language model's answer to a document post-edit, read leniently: the
// field names models drift to are mapped to the canonical ones inside
// `edits`, and the older answer that carries a single edit at the top level
// becomes a one-element edit list. The values themselves are strict: a text
// field takes only a text, an integer field an integer, a real without a
// fractional part or a text holding a decimal integer that fits in 64 bits.
//
// Offsets count code points of the request's target text; `end` is
// exclusive.
#include <cstdint>
#include <string>
#include <vector>

#include "base/json_fwd.h"
#include "corvane/postedit/document_post_edit.h"

namespace corvane::schemas {

// One candidate edit: find/replace by text, or by position.
struct DocumentPostEditLLMSpan {
  std::u32string find_text;
  std::u32string replacement_text;
  std::string reason;
  std::int64_t start = 0;
  std::int64_t end = 0;

  bool operator==(const DocumentPostEditLLMSpan&) const = default;
};

// The whole answer. The single-edit fields keep their values after the
// migration into `edits`.
struct DocumentPostEditModelOutput {
  bool changed = false;
  std::vector<DocumentPostEditLLMSpan> edits;
  std::int64_t start = 0;
  std::int64_t end = 0;
  std::u32string replacement_text;
  std::u32string find_text;
  std::string reason;

  bool operator==(const DocumentPostEditModelOutput&) const = default;
};

// One raw edit with its keys renamed to the canonical field names, in their
// order. The canonical key wins over its aliases whatever the order; among
// aliases of one field the first wins. A value that is not an object is
// returned unchanged.
base::Json accept_field_aliases(const base::Json& raw);

// The alias step and the field checks of one edit. Throws ValidationError.
DocumentPostEditLLMSpan validate_llm_span(const base::Json& raw);

// Validates a whole answer, then migrates the single-edit form. Any bad
// value fails the whole answer with ValidationError; there is no partial
// result.
DocumentPostEditModelOutput validate_model_output(const base::Json& answer);

// With `changed` and no edits: a non-empty `find_text` gives one text edit,
// else a non-zero range or a replacement gives one positional edit.
void migrate_legacy_single_span(DocumentPostEditModelOutput& output);

}  // namespace corvane::schemas
