#include "corvane/postedit/macro_post_edit.h"

#include <algorithm>
#include <optional>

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

std::vector<PlaceholderSpan> coerce_placeholder_spans(const base::Json& raw) {
  std::vector<PlaceholderSpan> spans;
  if (!raw.is_array()) return spans;
  for (const auto& item : raw) {
    if (!item.is_object()) continue;
    auto start = bound(item, "start");
    auto end = bound(item, "end");
    if (!start || !end || *start < 0 || *end < *start) continue;
    spans.push_back({*start, *end});
  }
  return spans;
}

}  // namespace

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

  const auto length = static_cast<std::int64_t>(request.macro_text.size());
  request.cursor_offset = std::clamp<std::int64_t>(request.cursor_offset, 0, length);
  request.max_span_chars = std::clamp<std::int64_t>(request.max_span_chars, 1, kMaxSpanCharsLimit);
  for (PlaceholderSpan& span : request.placeholder_spans) {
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

}  // namespace corvane::schemas
