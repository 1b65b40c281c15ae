#pragma once
// The output guard's entry: which of a model's candidate edits are safe to
// apply to the target. Find texts are located nearest the anchor, positional
// edits must lie inside the target; edits that reach a protected span or
// exceed the span limit are refused; the rest are ordered, de-overlapped
// and kept only when they change the text. Every refused edit costs one log
// line and never fails the call.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "corvane/postedit/document_post_edit.h"
#include "corvane/postedit/model_output.h"
#include "corvane/records/post_edit_port.h"

namespace corvane::guard {

struct PostEditGuardInput {
  std::u32string target_text = {};
  schemas::DocumentPostEditModelOutput output = {};
  std::vector<schemas::ProtectedSpan> protected_spans = {};
  std::int64_t max_span_chars = schemas::kDefaultMaxSpanChars;
  std::string dispatch_id = {};
  std::int64_t anchor_offset = 0;
  bool preserve_numbers = true;
  bool preserve_protected_spans = true;
  std::string profile = "sealed_local";
  std::u32string context_before = {};
  std::u32string context_after = {};
  std::optional<schemas::StructureHints> structure_hints = {};
  std::vector<schemas::SpanMetadata> span_metadata = {};
  std::vector<schemas::CommandSpan> command_spans = {};
};

// The accepted edits as ranges of the target in code points, ascending and
// disjoint.
std::vector<PostEditResultSpan> validate_post_edit_output(const PostEditGuardInput& input);

}  // namespace corvane::guard
