#pragma once
// The one user message of a document post-edit: a JSON object with the
// target, its context, the limits and instructions, the protected and
// voice-command spans, and an annotated copy of the document whose inline
// markers say where each stretch came from, how old it is and what no edit
// may touch. Pure functions of a validated request.
//
// Positions count code points of the target text.
#include <string>
#include <string_view>
#include <vector>

#include "base/json_fwd.h"
#include "corvane/postedit/document_post_edit.h"

namespace corvane {

// The instructions every prompt carries.
inline constexpr std::string_view kPostEditPromptInstructions =
    "Return only safe find/replace edits inside target_text. The annotated_document shows inline provenance "
    "for each span. Use it to understand what was dictated vs pre-existing, how old each part is, and what has "
    "already been corrected.";

// The payload on one line, written by base::JsonWriter in its as-given
// layout (members in order, non-ASCII as itself): eight members always, then
// the custom instructions, protected spans, command spans, dispatch id,
// revision and hash, each only when not empty.
std::string build_document_post_edit_user_prompt(const schemas::DocumentPostEditRequest& request);

// The same payload read back as an ordered object.
base::Json build_document_post_edit_prompt_payload(const schemas::DocumentPostEditRequest& request);

// context_before + "<target>" + annotated target + "</target>" + context_after.
std::string build_annotated_document_snapshot(const schemas::DocumentPostEditRequest& request);

// The target with its span markers. Markers at one position go provenance,
// protected, voice-command openings, then the closings in reverse; spans
// are clipped to the target, never merged, and never split a character.
std::u32string annotate_target_with_spans(std::u32string_view target_text,
                                          const std::vector<schemas::SpanMetadata>& span_metadata,
                                          const std::vector<schemas::ProtectedSpan>& protected_spans,
                                          const std::vector<schemas::CommandSpan>& command_spans);

// The provenance label of a span source ("dareduzivCommit" -> "dareduziv",
// "" -> "unknown", an unknown source is its own label).
std::string post_edit_source_label(std::string_view source);

// & < > " CR LF as &amp; &lt; &gt; &quot; \r \n, "&" first.
std::string attr_escape(std::string_view value);

}  // namespace corvane
