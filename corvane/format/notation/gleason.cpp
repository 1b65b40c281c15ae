#include "corvane/format/notation/gleason.h"

#include "base/unicode.h"
#include "corvane/format/notation/grammar.h"

namespace corvane::notation::gleason {

namespace {

constexpr base::RegexFlags kAnyCase = base::RegexFlags::case_insensitive;

// Between the validator's words any white space of the engine's set counts,
// the same set that splits the head afterwards.
std::u32string validator_pattern_text() {
  std::u32string ws(base::kWhitespaceClass);
  ws += U'+';
  std::u32string p = U"(?P<head>gleason(?:";
  p += ws;
  p += U"(?:score|grade))?(?:";
  p += ws;
  p += U"of)?)";
  p += ws;
  p += UR"re((?P<primary>[1-5])\+(?P<secondary>[1-5])(?:(?P<connector>=)(?P<total>\d{1,2}))?)re";
  return p;
}

const base::Regex& validator_pattern() {
  static const base::Regex pattern(validator_pattern_text(), kAnyCase);
  return pattern;
}

// "Gleason" and each later head word in lower case, single-spaced.
std::u32string canonical_head(std::u32string_view head) {
  std::u32string out;
  bool first = true;
  std::size_t i = 0;
  while (i < head.size()) {
    while (i < head.size() && base::unicode::is_whitespace(head[i])) ++i;
    const std::size_t start = i;
    while (i < head.size() && !base::unicode::is_whitespace(head[i])) ++i;
    if (start == i) break;
    if (first) {
      out = U"Gleason";
      first = false;
    } else {
      out += U' ';
      out += base::unicode::to_lower(head.substr(start, i - start));
    }
  }
  return out;
}

// The value of a decimal digit of any script. Unicode encodes every run of
// decimal digits contiguously, 0 to 9, so a digit's value is its distance
// from the start of its stretch of digits, modulo 10.
int decimal_value(char32_t c) {
  if (c >= U'0' && c <= U'9') return static_cast<int>(c - U'0');
  char32_t first = c;
  while (first > 0 && base::unicode::is_decimal_digit(first - 1)) --first;
  return static_cast<int>((c - first) % 10);
}

int decimal_value(std::u32string_view digits) {
  int value = 0;
  for (const char32_t c : digits) value = value * 10 + decimal_value(c);
  return value;
}

std::optional<std::u32string> canonical_from_match(const base::Match& match) {
  const int primary = static_cast<int>(match.str("primary").front() - U'0');
  const int secondary = static_cast<int>(match.str("secondary").front() - U'0');
  const int computed = primary + secondary;
  std::u32string canonical = canonical_head(match.str("head"));
  canonical += U' ';
  canonical += static_cast<char32_t>(U'0' + primary);
  canonical += U'+';
  canonical += static_cast<char32_t>(U'0' + secondary);
  canonical += U'=';
  for (const char c : std::to_string(computed)) canonical += static_cast<char32_t>(c);
  if (!match.matched("total") || decimal_value(match.str("total")) == computed) return canonical;
  // A contradicting total after "=" or "equals" is as likely a mis-hearing
  // of a pattern as of the sum: the whole score stays.
  if (base::unicode::to_lower(match.str("connector")) != U"is") return std::nullopt;
  const base::Span connector = match.span("connector");
  return canonical + U" " + std::u32string(match.subject().substr(connector.start, match.end() - connector.start));
}

}  // namespace

const base::Regex& in_text_pattern() {
  static const base::Regex pattern(
      UR"re(\b(?P<head>gleason(?:[ \t]+(?:score|grade))?(?:[ \t]+of)?)[ \t]+(?P<primary>[1-5])[ \t]*(?:plus|\+)[ \t]*)re"
      UR"re((?P<secondary>[1-5])(?:[ \t]*(?P<connector>=|equals?|is)[ \t]*(?P<total>\d{1,2}))?(?![0-9]))re",
      kAnyCase);
  return pattern;
}

std::u32string replace_match(const base::Match& match) {
  auto canonical = canonical_from_match(match);
  return canonical ? std::move(*canonical) : span_text(match);
}

std::u32string normalize_gleason(std::u32string_view text) {
  return substitution_pass(in_text_pattern(), replace_match, text);
}

std::optional<std::u32string> canonical_gleason(std::u32string_view candidate) {
  const auto match = validator_pattern().full_match(base::unicode::strip(candidate));
  if (!match) return std::nullopt;
  return canonical_from_match(*match);
}

}  // namespace corvane::notation::gleason
