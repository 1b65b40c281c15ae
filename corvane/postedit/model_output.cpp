/*
 * Reads a model's answer for a document edit, strict about types but tolerant of several spellings
 * of a value or key. Each edit passes through read_span, which renames alias keys and then uses
 * the macro reader for the shared fields, while `reason` is read separately. The top-level fields
 * take the same route by way of a macro record. Errors are gathered across the answer and thrown
 * before the single-edit form is migrated into the edit list.
 */
#include "corvane/postedit/model_output.h"

#include <array>
#include <charconv>
#include <cmath>
#include <optional>
#include <string_view>
#include <utility>

#include "base/json.h"
#include "base/unicode.h"
#include "base/utf.h"
#include "corvane/postedit/schema_validation.h"
#include "corvane/records/record_json.h"

namespace corvane::schemas {
namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kAliases{{
    {"find", "find_text"},
    {"search", "find_text"},
    {"from", "find_text"},
    {"replace", "replacement_text"},
    {"replacement", "replacement_text"},
    {"to", "replacement_text"},
    {"span_start", "start"},
    {"start_offset", "start"},
    {"span_end", "end"},
    {"end_offset", "end"},
}};

std::string_view canonical_name(std::string_view key) {
  // The match is exact in case, and a key that is not an alias comes back as it is, known field or
  // not.
  for (const auto& [alias, name] : kAliases) {
    if (alias == key) return name;
  }
  return key;
}

// A decimal integer text, optionally signed and surrounded by white space.
std::optional<std::int64_t> integer_from_text(const std::string& utf8) {
  const std::string text = base::u32_to_utf8(base::unicode::strip(base::utf8_to_u32(utf8)));
  std::string_view digits = text;
  // std::from_chars accepts a leading minus but no plus, so the plus is taken off by hand.
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  std::int64_t value = 0;
  const char* const last = digits.data() + digits.size();
  const auto [ptr, ec] = std::from_chars(digits.data(), last, value);
  // The whole text must be used up: "12px" and "3.0" stop early and give nothing, as does a number
  // too large for 64 bits.
  if (ec != std::errc() || ptr != last) return std::nullopt;
  return value;
}

// A real counts when it is whole, so 3.0 gives 3 and 3.5 gives nothing. A JSON boolean is no
// number here and is refused.
std::optional<std::int64_t> strict_integer(const base::Json& value) {
  if (value.is_number_integer()) return record_json::as_int(value);
  if (value.is_number_float()) {
    const double real = value.get<double>();
    // Beyond +-2^63 a real does not fit, and the conversion would be undefined.
    if (!std::isfinite(real) || std::trunc(real) != real || real < -9223372036854775808.0 ||
        real >= 9223372036854775808.0) {
      return std::nullopt;
    }
    return static_cast<std::int64_t>(real);
  }
  if (value.is_string()) return integer_from_text(value.get_ref<const std::string&>());
  return std::nullopt;
}

// The fields of one edit object after the alias step: the macro form's and
// the reason.
DocumentPostEditLLMSpan read_span(const base::Json& raw, FieldErrors& errors) {
  // The renaming must come first, since read_edit_fields looks up canonical names only.
  const base::Json edit = accept_field_aliases(raw);
  MacroPostEditLLMSpan shared;
  read_edit_fields(edit, shared, errors);
  DocumentPostEditLLMSpan span;
  read_text(edit, "reason", span.reason, errors);
  span.find_text = std::move(shared.find_text);
  span.replacement_text = std::move(shared.replacement_text);
  span.start = shared.start;
  span.end = shared.end;
  return span;
}

}  // namespace

void read_strict_integer(const base::Json& object, std::string_view key, std::int64_t& out, FieldErrors& errors) {
  const base::Json* value = record_json::member(object, key);
  if (!value) return;
  if (const auto integer = strict_integer(*value)) {
    out = *integer;
  } else {
    // `out` keeps its earlier value, so the error is the only sign that the field was bad.
    errors.add(key, "must be an integer");
  }
}

void read_answer_flag(const base::Json& object, std::string_view key, bool& out, FieldErrors& errors) {
  const base::Json* value = record_json::member(object, key);
  if (!value) return;
  if (value->is_boolean()) {
    out = value->get<bool>();
  } else if (value->is_number_integer() && (*value == 0 || *value == 1)) {
    // Besides real booleans, only the integers 0 and 1 and the exact texts "true" and "false"
    // pass; 1.0, 2 and "True" are errors.
    out = *value == 1;
  } else if (value->is_string() && (*value == "true" || *value == "false")) {
    out = *value == "true";
  } else {
    errors.add(key, "must be a boolean");
  }
}

base::Json accept_field_aliases(const base::Json& raw) {
  if (!raw.is_object()) return raw;
  base::Json renamed = base::Json::object();
  for (auto it = raw.cbegin(); it != raw.cend(); ++it) {
    const std::string_view name = canonical_name(it.key());
    const bool is_alias = name != it.key();
    // The canonical key wins in either order: met first, it blocks the alias here, and met later,
    // it overwrites it below. Of two aliases for one field, the first in iteration order stays.
    if (is_alias && renamed.contains(name)) continue;
    renamed[std::string(name)] = it.value();
  }
  return renamed;
}

DocumentPostEditLLMSpan validate_llm_span(const base::Json& raw) {
  // read_span makes no such test itself, and accept_field_aliases hands a non-object back
  // unchanged.
  if (!raw.is_object()) throw ValidationError("edit: must be an object");
  FieldErrors errors;
  DocumentPostEditLLMSpan span = read_span(raw, errors);
  errors.raise_if_any();
  return span;
}

DocumentPostEditModelOutput validate_model_output(const base::Json& answer) {
  if (!answer.is_object()) throw ValidationError("answer: must be an object");
  DocumentPostEditModelOutput output;
  FieldErrors errors;
  read_edit_list(answer, output.edits, errors, read_span);
  MacroPostEditModelOutput shared;
  // Aliases are not applied at this level: a top-level "find" is ignored, while inside an edit it
  // is read as `find_text`.
  read_answer_fields(answer, shared, errors);
  read_text(answer, "reason", output.reason, errors);
  errors.raise_if_any();
  output.changed = shared.changed;
  output.start = shared.start;
  output.end = shared.end;
  output.replacement_text = std::move(shared.replacement_text);
  output.find_text = std::move(shared.find_text);
  // Must follow the copies above, because the migrated edit takes its replacement and reason from
  // `output`.
  migrate_legacy_single_span(output);
  return output;
}

void migrate_legacy_single_span(DocumentPostEditModelOutput& output) {
  migrate_single_span(output, [&output](std::u32string find_text, std::int64_t start, std::int64_t end) {
    // The values are matched to fields by position, and three neighbours are texts, so reordering
    // the struct's fields could swap them without a compile error.
    return DocumentPostEditLLMSpan{std::move(find_text), output.replacement_text, output.reason, start, end};
  });
}

}  // namespace corvane::schemas
