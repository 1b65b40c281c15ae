#pragma once
// The validated and normalised form of a document post-edit request, with
// its span records and structure hints.
//
// Offsets, lengths, `start` and `end` count code points of `target_text`.
// Validation rejects a payload whose essential parts are missing or of the
// wrong kind and silently repairs everything else; a request that comes out
// of it satisfies:
//   0 <= anchor_offset <= L, 1 <= max_span_chars <= 10000,
//   profile in {"owned_cleanup", "sealed_local", "macro"},
//   the identifier and instruction texts carry no surrounding whitespace,
//   every span lies inside the target (0 <= start <= end <= L, and
//   offset/length within it), ages are >= 0, a command span's surface has
//   at most `length` characters, and every structure-hint key is non-empty
//   and trimmed.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/json_fwd.h"
#include "base/utf.h"

namespace corvane::schemas {

// A validation failure. Its text names the offending fields and what is
// wrong with each, never their values.
class ValidationError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A stretch of the target that no edit may touch.
struct ProtectedSpan {
  std::int64_t start = 0;
  std::int64_t end = 0;
  std::string kind;

  bool operator==(const ProtectedSpan&) const = default;
};

// Provenance and age of one passage of the target.
struct SpanMetadata {
  std::int64_t offset = 0;
  std::int64_t length = 0;
  std::int64_t age_ms = 0;
  std::string source;
  bool already_post_edited = false;

  bool operator==(const SpanMetadata&) const = default;
};

// A passage of the target that a voice command wrote.
struct CommandSpan {
  std::int64_t offset = 0;
  std::int64_t length = 0;
  std::int64_t age_ms = 0;
  std::string command;
  std::u32string surface;  // kept exactly, whitespace included

  bool operator==(const CommandSpan&) const = default;
};

using StructureHintValue = std::variant<bool, std::int64_t, std::string>;
// Named hints in the order given; names are unique.
using StructureHints = std::vector<std::pair<std::string, StructureHintValue>>;

inline constexpr std::int64_t kDefaultMaxSpanChars = 2000;
inline constexpr std::int64_t kMaxSpanCharsLimit = 10000;

struct DocumentPostEditRequest {
  std::u32string target_text;  // required, at least one character
  std::int64_t anchor_offset = 0;
  std::vector<ProtectedSpan> protected_spans;
  std::u32string context_before;
  std::u32string context_after;
  std::int64_t max_span_chars = kDefaultMaxSpanChars;
  std::string dispatch_id;
  std::string profile = "sealed_local";
  std::string custom_instructions;
  std::string user_hints;
  std::string system_prompt;
  bool preserve_numbers = true;
  bool preserve_protected_spans = true;
  std::string target_revision;
  std::string target_hash;
  StructureHints structure_hints;
  std::vector<SpanMetadata> span_metadata;
  std::vector<CommandSpan> command_spans;

  bool operator==(const DocumentPostEditRequest&) const = default;
};

// Validates a payload (a JSON object; keys that are not field names are
// ignored) and normalises the result. Throws ValidationError.
DocumentPostEditRequest validate_document_post_edit_request(const base::Json& payload);

// The normalisation that ends every validation: clamps offsets, limits and
// spans into the target, trims the identifier and instruction texts and
// applies the profile rule. Leaves a normalised request unchanged.
void normalize(DocumentPostEditRequest& request);

// Trimmed; "" and "document_background" give "sealed_local"; the supported
// profiles stay; anything else gives "sealed_local". Case-sensitive.
std::string normalize_post_edit_profile(std::string_view value);

// One structure-hint value: a boolean or integer unchanged, a finite real
// truncated toward zero, a text trimmed and read as a truthy/falsy word
// ("yes"/"true"/"1"/"on", "0"/"false"/"off"/"no"), else as an optionally
// signed integer, else kept as the trimmed text. Absent for null, lists,
// maps and non-finite reals.
std::optional<StructureHintValue> coerce_structure_hint_value(const base::Json& value);

// The members of a span in field order, as `member(name, value)` with an
// std::int64_t or a UTF-8 std::string: the one list behind both to_json and
// the post-edit prompt, which writes the spans without a value tree.
template <class Member>
void for_each_member(const ProtectedSpan& value, Member&& member) {
  member("start", value.start);
  member("end", value.end);
  member("kind", value.kind);
}

template <class Member>
void for_each_member(const CommandSpan& value, Member&& member) {
  member("offset", value.offset);
  member("length", value.length);
  member("age_ms", value.age_ms);
  member("command", value.command);
  member("surface", base::u32_to_utf8(value.surface));
}

// Plain map forms, keys in field order.
void to_json(base::Json& json, const ProtectedSpan& value);
void to_json(base::Json& json, const SpanMetadata& value);
void to_json(base::Json& json, const CommandSpan& value);

}  // namespace corvane::schemas
