#pragma once
// The output guard's entry: which of a model's candidate edits are safe to
// apply to the target. Each edit, in the model's order, is located (its
// find text nearest the anchor, or its offsets), checked for a valid span
// and its size, passed through the safety gates and repaired at its seams;
// the survivors are ordered, freed of overlaps and simulated together. A
// refused edit costs one log line (an edit that changes nothing, none) and
// never fails the call; the other edits are still judged.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/postedit/document_post_edit.h"
#include "corvane/postedit/model_output.h"
#include "corvane/records/post_edit_port.h"

namespace corvane::guard {

// The request's settings and the parsed reply, by name.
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

// The accepted edits as ranges of `target_text` in code points, ascending
// and disjoint, each inside the target.
std::vector<PostEditResultSpan> validate_post_edit_output(const PostEditGuardInput& input);

// "owned_cleanup" given exactly (white space around it aside); anything
// else, "macro" included, is "sealed_local".
std::string normalize_profile(std::string_view profile);

// A hint read as a flag: a flag as it is, an integer by being non-zero, a
// text (trimmed, any case) true for 1/true/yes/on and false for
// 0/false/no/off or nothing; any other text, or no such hint, gives
// `default_value`.
bool coerce_structure_hint_bool(const schemas::StructureHints& hints, std::string_view key,
                                bool default_value = false);

// A hint read as a text: trimmed, a flag as True/False, an integer in
// decimal; empty, or no such hint, gives `default_value`.
std::string coerce_structure_hint_str(const schemas::StructureHints& hints, std::string_view key,
                                      std::string_view default_value = {});

}  // namespace corvane::guard
