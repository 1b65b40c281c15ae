#include "corvane/format/notation/rads.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "base/unicode.h"
#include "corvane/format/notation/grammar.h"

namespace corvane::notation::rads {

namespace {

// One reporting system.
struct RadsFamily {
  std::u32string_view name;
  std::uint16_t categories = 0;                    // bit n: category n is legal
  std::array<std::u32string_view, 10> subletters;  // upper-case letters category n takes
  char32_t modifier = 0;                           // the one modifier letter, or none
};

constexpr std::uint16_t categories_from_to(int first, int last) {
  std::uint16_t bits = 0;
  for (int n = first; n <= last; ++n) bits = static_cast<std::uint16_t>(bits | (1u << n));
  return bits;
}

constexpr RadsFamily kBiRads{U"BI-RADS", categories_from_to(0, 6), {{{}, {}, {}, {}, U"ABC"}}, 0};
constexpr RadsFamily kLungRads{U"Lung-RADS", categories_from_to(0, 4), {{{}, {}, {}, {}, U"ABX"}}, U'S'};
constexpr RadsFamily kPiRads{U"PI-RADS", categories_from_to(1, 5), {}, 0};
constexpr RadsFamily kTiRads{U"TI-RADS", categories_from_to(1, 5), {}, 0};
constexpr RadsFamily kLiRads{U"LI-RADS", categories_from_to(1, 5), {}, 0};
constexpr RadsFamily kORads{U"O-RADS", categories_from_to(0, 5), {}, 0};
constexpr RadsFamily kCadRads{U"CAD-RADS", categories_from_to(0, 5), {}, 0};
constexpr RadsFamily kNiRads{U"NI-RADS", categories_from_to(1, 4), {}, 0};
constexpr RadsFamily kViRads{U"VI-RADS", categories_from_to(1, 5), {}, 0};

struct FamilyToken {
  std::u32string_view token;  // lower case
  const RadsFamily* family;
};

// The families' own spoken names: normalised even without a category.
constexpr std::array<FamilyToken, 9> kLiteralTokens{{
    {U"bi", &kBiRads},
    {U"lung", &kLungRads},
    {U"pi", &kPiRads},
    {U"ti", &kTiRads},
    {U"li", &kLiRads},
    {U"o", &kORads},
    {U"cad", &kCadRads},
    {U"ni", &kNiRads},
    {U"vi", &kViRads},
}};

// How recognition hears the names as everyday words: rewritten only with a
// category or "category" after them, so "delivered by rads" stays.
constexpr std::array<FamilyToken, 23> kHomophoneTokens{{
    {U"by", &kBiRads},    {U"bye", &kBiRads},   {U"buy", &kBiRads},   {U"bee", &kBiRads},
    {U"pie", &kPiRads},   {U"py", &kPiRads},    {U"pee", &kPiRads},   {U"tie", &kTiRads},
    {U"thy", &kTiRads},   {U"thigh", &kTiRads}, {U"ty", &kTiRads},    {U"tee", &kTiRads},
    {U"lie", &kLiRads},   {U"ly", &kLiRads},    {U"lee", &kLiRads},   {U"oh", &kORads},
    {U"owe", &kORads},    {U"cat", &kCadRads},  {U"kad", &kCadRads},  {U"knee", &kNiRads},
    {U"nee", &kNiRads},   {U"vee", &kViRads},   {U"vie", &kViRads},
}};

struct FamilyLookup {
  const RadsFamily* family = nullptr;
  bool needs_category = false;
};

FamilyLookup family_for(std::u32string_view token) {
  for (const auto& entry : kLiteralTokens) {
    if (entry.token == token) return {entry.family, false};
  }
  for (const auto& entry : kHomophoneTokens) {
    if (entry.token == token) return {entry.family, true};
  }
  return {};
}

std::vector<std::u32string_view> longest_first(std::vector<std::u32string_view> tokens) {
  std::stable_sort(tokens.begin(), tokens.end(), [](auto a, auto b) { return a.size() > b.size(); });
  return tokens;
}

// Homophones longest first; then the two-letter literals with one optional
// blank between their letters ("b i rads"); then the other literals.
std::u32string family_token_pattern() {
  std::vector<std::u32string_view> homophones;
  for (const auto& entry : kHomophoneTokens) homophones.push_back(entry.token);
  std::vector<std::u32string> alternatives;
  for (const auto token : longest_first(homophones)) alternatives.emplace_back(token);
  std::vector<std::u32string_view> other_literals;
  for (const auto& entry : kLiteralTokens) {
    if (entry.token.size() == 2) {
      alternatives.push_back(std::u32string(1, entry.token[0]) + U"[ \\t]?" + entry.token[1]);
    } else {
      other_literals.push_back(entry.token);
    }
  }
  for (const auto token : longest_first(other_literals)) alternatives.emplace_back(token);
  std::u32string pattern = U"(?P<family>";
  for (std::size_t i = 0; i < alternatives.size(); ++i) {
    if (i > 0) pattern += U'|';
    pattern += alternatives[i];
  }
  return pattern + U")";
}

// A single digit, then at most one of: a glued sub-letter with an optional
// glued s, one blank and a sub-letter, a bare s. Taken only when no letter
// or digit follows, so "bi rads 10" and "bi rads 4d" carry no category.
constexpr std::u32string_view kCategoryPattern =
    UR"re((?:[ \t]+(?P<category_word>category))?(?:[ \t]+(?P<category>[0-9]))re"
    UR"re((?:(?P<sub>[a-cx])(?P<modifier>s)?|[ \t](?P<spaced_sub>[a-cx])|(?P<bare_modifier>s))?(?![A-Za-z0-9]))?)re";

std::u32string first_set(const base::Match& match, std::string_view a, std::string_view b) {
  if (match.matched(a)) return std::u32string(match.str(a));
  return std::u32string(match.str(b));
}

std::optional<std::u32string> canonical_category(const RadsFamily& family, const base::Match& match) {
  const int category = static_cast<int>(match.str("category").front() - U'0');
  if ((family.categories & (1u << category)) == 0) return std::nullopt;
  const std::u32string sub = base::unicode::to_upper(first_set(match, "sub", "spaced_sub"));
  if (!sub.empty() && family.subletters[static_cast<std::size_t>(category)].find(sub) == std::u32string_view::npos) {
    return std::nullopt;
  }
  const std::u32string modifier = base::unicode::to_upper(first_set(match, "modifier", "bare_modifier"));
  if (!modifier.empty() && (family.modifier == 0 || modifier != std::u32string(1, family.modifier))) {
    return std::nullopt;
  }
  return std::u32string(1, static_cast<char32_t>(U'0' + category)) + sub + modifier;
}

std::optional<std::u32string> canonical_from_match(const base::Match& match, bool strict) {
  std::u32string token;
  for (const char32_t c : match.str("family")) {
    if (!base::unicode::is_whitespace(c)) token += c;
  }
  const FamilyLookup lookup = family_for(base::unicode::to_lower(token));
  // Every alternative of the pattern is a table token; this guards only
  // against a letter whose lower case is not the one the pattern folded to.
  if (lookup.family == nullptr) return std::nullopt;
  const std::u32string category_word = match.matched("category_word") ? U" Category" : U"";
  std::u32string out = std::u32string(lookup.family->name) + category_word;
  if (!match.matched("category")) {
    if (lookup.needs_category && category_word.empty()) return std::nullopt;
    return out;
  }
  std::optional<std::u32string> category = canonical_category(*lookup.family, match);
  if (!category) {
    if (strict) return std::nullopt;
    // Kept as spoken so that a reviewer sees the illegal category.
    const base::Span digit = match.span("category");
    category = std::u32string(match.subject().substr(digit.start, match.end() - digit.start));
  }
  return out + U" " + *category;
}

}  // namespace

const base::Regex& in_text_pattern() {
  static const base::Regex pattern(U"\\b" + family_token_pattern() + U"[ \\t-]?rads\\b" + std::u32string(kCategoryPattern),
                                   base::RegexFlags::case_insensitive);
  return pattern;
}

std::u32string replace_match(const base::Match& match) {
  auto canonical = canonical_from_match(match, /*strict=*/false);
  return canonical ? std::move(*canonical) : span_text(match);
}

std::u32string normalize_rads(std::u32string_view text) {
  return substitution_pass(in_text_pattern(), replace_match, text);
}

std::optional<std::u32string> canonical_rads(std::u32string_view candidate) {
  const auto match = in_text_pattern().full_match(base::unicode::strip(candidate));
  if (!match) return std::nullopt;
  return canonical_from_match(*match, /*strict=*/true);
}

}  // namespace corvane::notation::rads
