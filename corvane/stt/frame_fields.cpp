/*
 * Reads typed values out of a decoded JSON frame, with no state of its own. The readers look a key
 * up through one helper that gives null when the frame is not an object or lacks the key, then
 * check the JSON type before converting, since a conversion from the wrong type would throw. The
 * cut verdict reader builds on these and is the one place where an invalid field rejects a whole
 * result instead of reading as absent.
 */
#include "corvane/stt/frame_fields.h"

#include <array>
#include <cctype>
#include <algorithm>

#include "base/json.h"
#include "base/utf.h"
#include "corvane/cutmarks/cut_mark_verdict.h"
#include "corvane/text/control_characters.h"

namespace corvane {

namespace {
constexpr std::array<std::string_view, 3> CUT_MARK_HOWS{"exact", "alias", "fuzzy"};
constexpr std::array<std::u32string_view, 3> CONNECTING_MARKS{U";", U",", U":"};

// The pointer refers into `frame`, so it is valid only while the frame lives unchanged. A JSON
// null comes back as a non-null pointer, which the callers' type checks then turn away.
const base::Json* field(const base::Json& frame, std::string_view key) {
  if (!frame.is_object()) return nullptr;
  const auto it = frame.find(key);
  return it == frame.end() ? nullptr : &*it;
}

template <typename Set, typename Value>
bool contains(const Set& set, const Value& value) {
  return std::find(set.begin(), set.end(), value) != set.end();
}

// Length is counted after decoding to code points, so an em dash, three bytes in UTF-8, still
// passes as one character.
std::optional<std::u32string> single_char_text(const base::Json* value) {
  if (value == nullptr || !value->is_string()) return std::nullopt;
  std::u32string text = base::utf8_to_u32(value->get<std::string>());
  if (text.size() != 1) return std::nullopt;
  return text;
}
}  // namespace

std::string folded_text(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n\f\v");
  std::string out;
  for (char c : text.substr(first, last - first + 1)) {
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which bytes above 127 have where char is signed.
    out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  return out;
}

std::optional<std::int64_t> signed_int_field(const base::Json& frame, std::string_view key) {
  const base::Json* value = field(frame, key);
  if (value == nullptr || !value->is_number_integer()) return std::nullopt;
  // is_number_integer() holds for unsigned values too. One above INT64_MAX, such as
  // 9223372036854775808, would turn negative in the cast, so it reads as absent.
  if (value->is_number_unsigned()) {
    const auto raw = value->get<std::uint64_t>();
    if (raw > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<std::int64_t>(raw);
  }
  return value->get<std::int64_t>();
}

std::optional<std::int64_t> int_field(const base::Json& frame, std::string_view key) {
  const auto value = signed_int_field(frame, key);
  if (!value || *value < 0) return std::nullopt;
  return value;
}

std::optional<double> number_field(const base::Json& frame, std::string_view key) {
  const base::Json* value = field(frame, key);
  if (value == nullptr || !value->is_number()) return std::nullopt;
  return value->get<double>();
}

std::string text_field(const base::Json& frame, std::string_view key) {
  const base::Json* value = field(frame, key);
  return value != nullptr && value->is_string() ? value->get<std::string>() : std::string{};
}

std::string word_lag_kind_of(const base::Json& server_timing) { return text_field(server_timing, "word_lag_kind"); }

std::u32string transcript_field(const base::Json& frame, std::string_view key) {
  return without_control_characters(base::utf8_to_u32(text_field(frame, key)));
}

std::u32string connecting_mark_field(const base::Json& frame, std::string_view key) {
  const auto mark = single_char_text(field(frame, key));
  return mark && contains(CONNECTING_MARKS, std::u32string_view(*mark)) ? *mark : std::u32string{};
}

bool is_placeable_cut_mark(const base::Json& value) {
  const auto mark = single_char_text(&value);
  return mark && is_placeable_cut_mark(std::u32string_view(*mark));
}

std::optional<ProxyCutMark> proxy_cut_mark_field(const base::Json& frame) {
  const base::Json* outcome = field(frame, "cut_mark_outcome");
  if (outcome == nullptr || !outcome->is_string()) return std::nullopt;
  const std::string outcome_text = outcome->get<std::string>();
  if (!is_cut_mark_outcome(outcome_text)) return std::nullopt;
  const base::Json* mark = field(frame, "cut_mark");
  // An explicit null counts as no mark, the same as a missing key, and does not reject the
  // verdict.
  const bool has_mark = mark != nullptr && !mark->is_null();
  // An unplaceable mark rejects the whole verdict even when the outcome is not a match and the
  // mark would be dropped below.
  if (has_mark && !is_placeable_cut_mark(*mark)) return std::nullopt;

  ProxyCutMark verdict;
  verdict.outcome = outcome_text;
  // The mark is kept for a match only. The check above has already proved it a string, so get()
  // cannot throw here.
  if (has_mark && outcome_text == OUTCOME_MATCH) verdict.mark = base::utf8_to_u32(mark->get<std::string>());
  verdict.score = number_field(frame, "cut_mark_score");
  const std::string how = text_field(frame, "cut_mark_how");
  // An unknown word leaves `how` at its default and the rest of the verdict stands.
  if (contains(CUT_MARK_HOWS, std::string_view(how))) verdict.how = how;
  verdict.offset_ms = signed_int_field(frame, "cut_mark_offset_ms");
  const base::Json* covered = field(frame, "shadow_covered");
  // Only a JSON true counts; 1 or "true" reads as not covered.
  verdict.covered = covered != nullptr && covered->is_boolean() && covered->get<bool>();
  return verdict;
}

}  // namespace corvane
