#include "corvane/postedit/post_edit_prompt.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "base/json.h"
#include "base/json_as_given.h"
#include "base/utf.h"

namespace corvane {
namespace {

struct MarkerEvent {
  std::int64_t position;
  int rank;
  std::u32string text;
};

constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kSourceLabels{{
    {"dareduzivCommit", "dareduziv"},
    {"dareduziv", "dareduziv"},
    {"voiceCommand", "voice_command"},
    {"voice_command", "voice_command"},
    {"macroInsert", "macro"},
    {"macro", "macro"},
    {"backgroundPostEdit", "post_edit"},
    {"post_edit", "post_edit"},
}};

std::u32string u32(std::string_view utf8) { return base::utf8_to_u32(utf8); }

std::u32string decimal(std::int64_t value) { return u32(std::to_string(value)); }

}  // namespace

std::string post_edit_source_label(std::string_view source) {
  for (const auto& [name, label] : kSourceLabels) {
    if (name == source) return std::string(label);
  }
  return source.empty() ? "unknown" : std::string(source);
}

std::string attr_escape(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (const char c : value) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      default: out += c;
    }
  }
  return out;
}

std::u32string annotate_target_with_spans(std::u32string_view target_text,
                                          const std::vector<schemas::SpanMetadata>& span_metadata,
                                          const std::vector<schemas::ProtectedSpan>& protected_spans,
                                          const std::vector<schemas::CommandSpan>& command_spans) {
  if (target_text.empty()) return {};
  const auto length = static_cast<std::int64_t>(target_text.size());
  std::vector<MarkerEvent> events;
  for (const schemas::SpanMetadata& span : span_metadata) {
    if (span.length <= 0) continue;
    const std::string label = post_edit_source_label(span.source);
    if (label == "voice_command") continue;
    std::u32string open = U"<span source=\"" + u32(attr_escape(label)) + U"\" age_ms=\"" + decimal(span.age_ms) + U"\"";
    if (span.already_post_edited) open += U" corrected=\"true\"";
    open += U">";
    events.push_back({span.offset, 0, std::move(open)});
    events.push_back({std::min(span.offset + span.length, length), 5, U"</span>"});
  }
  for (const schemas::ProtectedSpan& span : protected_spans) {
    if (span.end <= span.start) continue;
    // The kind is escaped like every other attribute: a quote or an angle
    // bracket in it would otherwise end the marker and blur the target's
    // bounds. The plain-word kinds come out unchanged.
    events.push_back({span.start, 1, U"<protected kind=\"" + u32(attr_escape(span.kind)) + U"\">"});
    events.push_back({std::min(span.end, length), 4, U"</protected>"});
  }
  for (const schemas::CommandSpan& span : command_spans) {
    if (span.length <= 0) continue;
    events.push_back({span.offset, 2,
                      U"<voice-command name=\"" + u32(attr_escape(span.command)) + U"\" surface=\"" +
                          u32(attr_escape(base::u32_to_utf8(span.surface))) + U"\" age_ms=\"" +
                          decimal(span.age_ms) + U"\">"});
    events.push_back({std::min(span.offset + span.length, length), 3, U"</voice-command>"});
  }
  std::stable_sort(events.begin(), events.end(), [](const MarkerEvent& l, const MarkerEvent& r) {
    return l.position != r.position ? l.position < r.position : l.rank < r.rank;
  });

  std::u32string out;
  std::int64_t cursor = 0;
  for (const MarkerEvent& event : events) {
    const std::int64_t at = std::max(cursor, std::min(event.position, length));
    if (at > cursor) out.append(target_text.substr(static_cast<std::size_t>(cursor), static_cast<std::size_t>(at - cursor)));
    out += event.text;
    cursor = at;
  }
  if (cursor < length) out.append(target_text.substr(static_cast<std::size_t>(cursor)));
  return out;
}

std::string build_annotated_document_snapshot(const schemas::DocumentPostEditRequest& request) {
  std::u32string document = request.context_before;
  document += U"<target>";
  document += annotate_target_with_spans(request.target_text, request.span_metadata, request.protected_spans,
                                         request.command_spans);
  document += U"</target>";
  document += request.context_after;
  return base::u32_to_utf8(document);
}

base::Json build_document_post_edit_prompt_payload(const schemas::DocumentPostEditRequest& request) {
  base::Json payload = base::Json::object();
  payload["target_text"] = base::u32_to_utf8(request.target_text);
  payload["annotated_document"] = build_annotated_document_snapshot(request);
  base::Json context = base::Json::object();
  context["chars_before"] = request.context_before.size();
  context["chars_after"] = request.context_after.size();
  context["target_chars"] = request.target_text.size();
  payload["target_span_context"] = std::move(context);
  payload["anchor_offset"] = request.anchor_offset;
  payload["context_before"] = base::u32_to_utf8(request.context_before);
  payload["context_after"] = base::u32_to_utf8(request.context_after);
  payload["max_span_chars"] = request.max_span_chars;
  payload["instructions"] = kPostEditPromptInstructions;
  if (!request.custom_instructions.empty()) payload["custom_instructions"] = request.custom_instructions;
  if (!request.protected_spans.empty()) payload["protected_spans"] = request.protected_spans;
  if (!request.command_spans.empty()) payload["command_spans"] = request.command_spans;
  if (!request.dispatch_id.empty()) payload["dispatch_id"] = request.dispatch_id;
  if (!request.target_revision.empty()) payload["target_revision"] = request.target_revision;
  if (!request.target_hash.empty()) payload["target_hash"] = request.target_hash;
  return payload;
}

std::string build_document_post_edit_user_prompt(const schemas::DocumentPostEditRequest& request) {
  return base::as_given_json(build_document_post_edit_prompt_payload(request));
}

}  // namespace corvane
