/*
 * Turns loose JSON into the macro post-edit records and the records back into JSON. Each validator
 * first insists on an object, then reads the fields while gathering complaints in a FieldErrors,
 * and throws them through raise_if_any before it derives anything from the values. Migration of
 * the single-edit form and clamping therefore work on accepted fields only. Model answers have
 * their offsets read strictly, whereas requests and replies have theirs coerced. read_edit_fields
 * and read_answer_fields also serve the document reader.
 */
#include "corvane/postedit/macro_post_edit.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "base/json.h"
#include "base/utf.h"
#include "corvane/postedit/schema_validation.h"
#include "corvane/records/command_values.h"

namespace corvane::schemas {

namespace cv = command_values;

namespace {

// A placeholder's bound: a missing key counts as 0, a value that cannot be
// read drops the whole item.
std::optional<std::int64_t> bound(const base::Json& item, std::string_view key) {
  const base::Json* value = record_json::member(item, key);
  if (!value) return 0;
  return cv::try_coerce_int(*value);
}

// Never reports an error: a value that is no array gives no spans, and a bad item is left out
// while the others stay.
std::vector<PlaceholderSpan> coerce_placeholder_spans(const base::Json& raw) {
  std::vector<PlaceholderSpan> spans;
  if (!raw.is_array()) return spans;
  for (const auto& item : raw) {
    if (!item.is_object()) continue;
    auto start = bound(item, "start");
    auto end = bound(item, "end");
    // A missing bound is 0, so {"end": 5} gives 0 to 5 but {"start": 5} is dropped, its end lying
    // before its start. Equal bounds are kept as an empty span.
    if (!start || !end || *start < 0 || *end < *start) continue;
    spans.push_back({*start, *end});
  }
  return spans;
}

// Only the replacement text can add an error here. The offsets are coerced and not checked against
// each other, so a caller must not assume that start is at most end.
MacroPostEditSpan read_reply_span(const base::Json& span, FieldErrors& errors) {
  MacroPostEditSpan out;
  if (auto* v = record_json::member(span, "start")) out.start = cv::coerce_int(*v);
  if (auto* v = record_json::member(span, "end")) out.end = cv::coerce_int(*v);
  read_text(span, "replacement_text", out.replacement_text, errors);
  return out;
}

}  // namespace

// Knows the field names only, so a caller that accepts aliases must rename the keys first. An
// offset that is no integer is an error here, not a 0.
void read_edit_fields(const base::Json& edit, MacroPostEditLLMSpan& span, FieldErrors& errors) {
  read_text(edit, "find_text", span.find_text, errors);
  read_text(edit, "replacement_text", span.replacement_text, errors);
  read_strict_integer(edit, "start", span.start, errors);
  read_strict_integer(edit, "end", span.end, errors);
}

// A flag or offset that is absent leaves the record's default in place without an error.
void read_answer_fields(const base::Json& answer, MacroPostEditModelOutput& output, FieldErrors& errors) {
  read_answer_flag(answer, "changed", output.changed, errors);
  read_strict_integer(answer, "start", output.start, errors);
  read_strict_integer(answer, "end", output.end, errors);
  read_text(answer, "replacement_text", output.replacement_text, errors);
  read_text(answer, "find_text", output.find_text, errors);
}

MacroPostEditModelOutput validate_macro_model_output(const base::Json& answer) {
  if (!answer.is_object()) throw ValidationError("answer: must be an object");
  MacroPostEditModelOutput output;
  FieldErrors errors;
  read_edit_list(answer, output.edits, errors, [](const base::Json& edit, FieldErrors& own) {
    MacroPostEditLLMSpan span;
    read_edit_fields(edit, span, own);
    return span;
  });
  read_answer_fields(answer, output, errors);
  errors.raise_if_any();
  // Comes last because it decides from `changed`, the edit list and the single-edit fields, all of
  // which must have been read by then.
  migrate_legacy_single_span(output);
  return output;
}

void migrate_legacy_single_span(MacroPostEditModelOutput& output) {
  migrate_single_span(output, [&output](std::u32string find_text, std::int64_t start, std::int64_t end) {
    // The callback receives only the find text and the range, so the replacement is taken from the
    // captured record. It is copied, not moved, because the single-edit fields must keep their
    // values.
    return MacroPostEditLLMSpan{std::move(find_text), output.replacement_text, start, end};
  });
}

MacroPostEditSpan validate_macro_post_edit_span(const base::Json& span) {
  if (!span.is_object()) throw ValidationError("span: must be an object");
  FieldErrors errors;
  MacroPostEditSpan out = read_reply_span(span, errors);
  errors.raise_if_any();
  return out;
}

MacroPostEditResponse validate_macro_post_edit_response(const base::Json& reply) {
  if (!reply.is_object()) throw ValidationError("reply: must be an object");
  FieldErrors errors;
  MacroPostEditResponse out;
  // read_answer_flag passes over an absent key in silence, so the required field needs this test
  // of its own.
  if (!record_json::member(reply, "success")) errors.add("success", "field required");
  read_answer_flag(reply, "success", out.success, errors);
  read_answer_flag(reply, "changed", out.changed, errors);
  read_edit_list(reply, out.edits, errors, read_reply_span);
  read_text(reply, "model", out.model, errors);
  read_text(reply, "dispatch_id", out.dispatch_id, errors);
  read_text(reply, "error", out.error, errors);
  errors.raise_if_any();
  return out;
}

MacroPostEditRequest validate_macro_post_edit_request(const base::Json& payload) {
  if (!payload.is_object()) throw ValidationError("payload: must be an object");
  FieldErrors errors;
  MacroPostEditRequest request;
  read_required_text(payload, "macro_text", request.macro_text, errors);
  if (auto* v = record_json::member(payload, "cursor_offset")) request.cursor_offset = cv::coerce_int(*v);
  if (auto* v = record_json::member(payload, "placeholder_spans")) {
    request.placeholder_spans = coerce_placeholder_spans(*v);
  }
  if (auto* v = record_json::member(payload, "max_span_chars")) request.max_span_chars = cv::coerce_int(*v);
  read_text(payload, "dispatch_id", request.dispatch_id, errors);
  errors.raise_if_any();

  // The text is UTF-32, so its size is the count of code points that the offsets are measured in.
  const auto length = static_cast<std::int64_t>(request.macro_text.size());
  // The upper bound is the length itself, which lets the cursor stand after the last character: in
  // a text of 10, 15 becomes 10 and -3 becomes 0.
  request.cursor_offset = std::clamp<std::int64_t>(request.cursor_offset, 0, length);
  request.max_span_chars = std::clamp<std::int64_t>(request.max_span_chars, 1, kMaxSpanCharsLimit);
  for (PlaceholderSpan& span : request.placeholder_spans) {
    // The start is clamped first because the end is then held at or above it. In a text of 10, a
    // span 8 to 20 becomes 8 to 10, and 12 to 20 becomes the empty span 10 to 10.
    span.start = std::clamp<std::int64_t>(span.start, 0, length);
    span.end = std::max(span.start, std::min(span.end, length));
  }
  return request;
}

void to_json(base::Json& json, const PlaceholderSpan& value) {
  json = base::Json::object();
  json["start"] = value.start;
  json["end"] = value.end;
}

// The texts go out as UTF-8 but the offsets still count code points: "é" is one position though it
// takes two bytes.
void to_json(base::Json& json, const MacroPostEditLLMSpan& value) {
  json = base::Json::object();
  json["find_text"] = base::u32_to_utf8(value.find_text);
  json["replacement_text"] = base::u32_to_utf8(value.replacement_text);
  json["start"] = value.start;
  json["end"] = value.end;
}

void to_json(base::Json& json, const MacroPostEditModelOutput& value) {
  json = base::Json::object();
  json["changed"] = value.changed;
  // Each element is converted by the to_json overload for its own type, which the JSON library
  // finds through the record's namespace.
  json["edits"] = value.edits;
  json["start"] = value.start;
  json["end"] = value.end;
  json["replacement_text"] = base::u32_to_utf8(value.replacement_text);
  json["find_text"] = base::u32_to_utf8(value.find_text);
}

void to_json(base::Json& json, const MacroPostEditSpan& value) {
  json = base::Json::object();
  json["start"] = value.start;
  json["end"] = value.end;
  json["replacement_text"] = base::u32_to_utf8(value.replacement_text);
}

void to_json(base::Json& json, const MacroPostEditResponse& value) {
  json = base::Json::object();
  json["success"] = value.success;
  json["changed"] = value.changed;
  json["edits"] = value.edits;
  json["model"] = value.model;
  json["dispatch_id"] = value.dispatch_id;
  json["error"] = value.error;
}

}  // namespace corvane::schemas
