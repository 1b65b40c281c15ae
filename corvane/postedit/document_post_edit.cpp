#include "corvane/postedit/document_post_edit.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "base/json.h"
#include "base/unicode.h"
#include "base/utf.h"
#include "corvane/postedit/schema_validation.h"
#include "corvane/records/command_values.h"
#include "corvane/records/record_json.h"

namespace corvane::schemas {

namespace cv = command_values;
namespace uc = base::unicode;

namespace {

std::string trimmed(std::string_view utf8) {
  const std::u32string text = base::utf8_to_u32(utf8);
  return base::u32_to_utf8(uc::strip(text));
}

std::string lowered(std::string_view utf8) {
  return base::u32_to_utf8(uc::to_lower(base::utf8_to_u32(utf8)));
}

bool is_truthy_word(const std::string& lower) {
  return lower == "1" || lower == "true" || lower == "yes" || lower == "on";
}

// `kind`, `source`, `command` and `surface` of a raw entry: a false value
// gives the empty text, a text stays, any other value gives its text form.
std::string entry_text(const base::Json& entry, std::string_view key) {
  const base::Json* value = record_json::member(entry, key);
  if (!value || !cv::truthy(*value)) return {};
  return cv::text_form(*value);
}

// An integer field of a raw span entry; absent when it cannot be read. A
// missing key counts as 0.
std::optional<std::int64_t> entry_int(const base::Json& entry, std::string_view key) {
  const base::Json* value = record_json::member(entry, key);
  if (!value) return 0;
  return cv::try_coerce_int(*value);
}

// The flag of a raw span-metadata entry: a boolean stays, a text is true for
// a truthy word, anything else by its truth.
bool entry_flag(const base::Json& entry, std::string_view key) {
  const base::Json* value = record_json::member(entry, key);
  if (!value) return false;
  if (value->is_boolean()) return value->get<bool>();
  if (value->is_string()) return is_truthy_word(lowered(trimmed(value->get_ref<const std::string&>())));
  return cv::truthy(*value);
}

std::vector<ProtectedSpan> coerce_spans(const base::Json& raw) {
  std::vector<ProtectedSpan> spans;
  if (!raw.is_array()) return spans;
  for (const auto& item : raw) {
    if (!item.is_object()) continue;
    auto start = entry_int(item, "start");
    auto end = entry_int(item, "end");
    if (!start || !end || *start < 0 || *end < *start) continue;
    spans.push_back({*start, *end, trimmed(entry_text(item, "kind"))});
  }
  return spans;
}

struct SpanNumbers {
  std::int64_t offset = 0;
  std::int64_t length = 0;
  std::int64_t age_ms = 0;
};

std::optional<SpanNumbers> span_numbers(const base::Json& item) {
  auto offset = entry_int(item, "offset");
  auto length = entry_int(item, "length");
  auto age_ms = entry_int(item, "age_ms");
  if (!offset || !length || !age_ms || *offset < 0 || *length < 0 || *age_ms < 0) {
    return std::nullopt;
  }
  return SpanNumbers{*offset, *length, *age_ms};
}

std::vector<SpanMetadata> coerce_span_metadata(const base::Json& raw) {
  std::vector<SpanMetadata> entries;
  if (!raw.is_array()) return entries;
  for (const auto& item : raw) {
    if (!item.is_object()) continue;
    auto numbers = span_numbers(item);
    if (!numbers) continue;
    entries.push_back({numbers->offset, numbers->length, numbers->age_ms,
                       trimmed(entry_text(item, "source")),
                       entry_flag(item, "already_post_edited")});
  }
  return entries;
}

std::vector<CommandSpan> coerce_command_spans(const base::Json& raw) {
  std::vector<CommandSpan> spans;
  if (!raw.is_array()) return spans;
  for (const auto& item : raw) {
    if (!item.is_object()) continue;
    auto numbers = span_numbers(item);
    if (!numbers) continue;
    spans.push_back({numbers->offset, numbers->length, numbers->age_ms,
                     trimmed(entry_text(item, "command")),
                     base::utf8_to_u32(entry_text(item, "surface"))});
  }
  return spans;
}

// Stores `value` under `name`: a name seen before keeps its place and takes
// the later value.
void put_hint(StructureHints& hints, std::string name, StructureHintValue value) {
  auto it = std::find_if(hints.begin(), hints.end(),
                         [&](const auto& entry) { return entry.first == name; });
  if (it != hints.end()) {
    it->second = std::move(value);
  } else {
    hints.emplace_back(std::move(name), std::move(value));
  }
}

StructureHints coerce_structure_hints(const base::Json& raw) {
  StructureHints hints;
  if (!raw.is_object()) return hints;
  for (const auto& [key, value] : raw.items()) {
    std::string name = trimmed(key);
    if (name.empty()) continue;
    auto coerced = coerce_structure_hint_value(value);
    if (!coerced) continue;
    put_hint(hints, std::move(name), std::move(*coerced));
  }
  return hints;
}

// The text rule of a structure-hint value.
StructureHintValue hint_from_text(const std::string& text) {
  std::string value = trimmed(text);
  const std::string lower = lowered(value);
  if (lower == "yes" || lower == "true" || lower == "1" || lower == "on") return true;
  if (lower == "0" || lower == "false" || lower == "off" || lower == "no") return false;
  if (auto number = cv::try_coerce_int(base::Json(value))) return *number;
  return value;
}

std::int64_t clamp_to(std::int64_t value, std::int64_t low, std::int64_t high) {
  return std::max(low, std::min(value, high));
}

}  // namespace

std::optional<StructureHintValue> coerce_structure_hint_value(const base::Json& value) {
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number_integer() || value.is_number_unsigned()) return cv::coerce_int(value);
  if (value.is_number_float()) {
    if (!std::isfinite(value.get<double>())) return std::nullopt;
    return cv::coerce_int(value);
  }
  if (value.is_string()) return hint_from_text(value.get_ref<const std::string&>());
  return std::nullopt;
}

std::string normalize_post_edit_profile(std::string_view value) {
  std::string profile = trimmed(value);
  if (profile == "owned_cleanup" || profile == "sealed_local" || profile == "macro") {
    return profile;
  }
  return "sealed_local";
}

void normalize(DocumentPostEditRequest& request) {
  const auto length = static_cast<std::int64_t>(request.target_text.size());
  request.anchor_offset = clamp_to(request.anchor_offset, 0, length);
  request.max_span_chars = clamp_to(request.max_span_chars, 1, kMaxSpanCharsLimit);
  request.profile = normalize_post_edit_profile(request.profile);
  for (std::string* text : {&request.dispatch_id, &request.custom_instructions,
                            &request.user_hints, &request.system_prompt,
                            &request.target_revision, &request.target_hash}) {
    *text = trimmed(*text);
  }
  for (ProtectedSpan& span : request.protected_spans) {
    span.start = clamp_to(span.start, 0, length);
    span.end = std::max(span.start, std::min(span.end, length));
    span.kind = trimmed(span.kind);
  }
  StructureHints hints;
  for (auto& [key, value] : request.structure_hints) {
    std::string name = trimmed(key);
    if (name.empty()) continue;
    if (auto* text = std::get_if<std::string>(&value)) value = hint_from_text(*text);
    put_hint(hints, std::move(name), std::move(value));
  }
  request.structure_hints = std::move(hints);
  for (SpanMetadata& entry : request.span_metadata) {
    entry.offset = clamp_to(entry.offset, 0, length);
    entry.length = clamp_to(entry.length, 0, std::max<std::int64_t>(0, length - entry.offset));
    entry.age_ms = std::max<std::int64_t>(0, entry.age_ms);
    entry.source = trimmed(entry.source);
  }
  for (CommandSpan& span : request.command_spans) {
    span.offset = clamp_to(span.offset, 0, length);
    span.length = clamp_to(span.length, 0, std::max<std::int64_t>(0, length - span.offset));
    span.surface = span.length > 0
                       ? span.surface.substr(0, static_cast<std::size_t>(span.length))
                       : std::u32string();
    span.age_ms = std::max<std::int64_t>(0, span.age_ms);
    span.command = trimmed(span.command);
  }
}

DocumentPostEditRequest validate_document_post_edit_request(const base::Json& payload) {
  FieldErrors errors;
  if (!payload.is_object()) throw ValidationError("payload: must be an object");
  DocumentPostEditRequest request;
  read_required_text(payload, "target_text", request.target_text, errors);
  if (auto* v = record_json::member(payload, "anchor_offset")) request.anchor_offset = cv::coerce_int(*v);
  if (auto* v = record_json::member(payload, "protected_spans")) request.protected_spans = coerce_spans(*v);
  read_text(payload, "context_before", request.context_before, errors);
  read_text(payload, "context_after", request.context_after, errors);
  if (auto* v = record_json::member(payload, "max_span_chars")) request.max_span_chars = cv::coerce_int(*v);
  read_text(payload, "dispatch_id", request.dispatch_id, errors);
  read_text(payload, "profile", request.profile, errors);
  read_text(payload, "custom_instructions", request.custom_instructions, errors);
  read_text(payload, "user_hints", request.user_hints, errors);
  read_text(payload, "system_prompt", request.system_prompt, errors);
  read_flag(payload, "preserve_numbers", request.preserve_numbers, errors);
  read_flag(payload, "preserve_protected_spans", request.preserve_protected_spans, errors);
  read_text(payload, "target_revision", request.target_revision, errors);
  read_text(payload, "target_hash", request.target_hash, errors);
  if (auto* v = record_json::member(payload, "structure_hints")) request.structure_hints = coerce_structure_hints(*v);
  if (auto* v = record_json::member(payload, "span_metadata")) request.span_metadata = coerce_span_metadata(*v);
  if (auto* v = record_json::member(payload, "command_spans")) request.command_spans = coerce_command_spans(*v);
  errors.raise_if_any();
  normalize(request);
  return request;
}

namespace {

template <class Span>
void span_to_json(base::Json& json, const Span& value) {
  json = base::Json::object();
  for_each_member(value, [&json](const char* name, const auto& member) { json[name] = member; });
}

}  // namespace

void to_json(base::Json& json, const ProtectedSpan& value) { span_to_json(json, value); }

void to_json(base::Json& json, const SpanMetadata& value) {
  json = base::Json::object();
  json["offset"] = value.offset;
  json["length"] = value.length;
  json["age_ms"] = value.age_ms;
  json["source"] = value.source;
  json["already_post_edited"] = value.already_post_edited;
}

void to_json(base::Json& json, const CommandSpan& value) { span_to_json(json, value); }

}  // namespace corvane::schemas
