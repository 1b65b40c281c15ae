#include "corvane/format/rules/text_tables.h"

#include <algorithm>
#include <vector>

#include "base/unicode.h"
#include "corvane/commands/list_sentinels.h"
#include "corvane/commands/phrase_match.h"

namespace corvane::rules {

namespace uc = base::unicode;

namespace {

constexpr auto kAnyCase = base::RegexFlags::case_insensitive;

// The words of `words`, sorted, escaped and joined by "|".
std::u32string sorted_alternation(std::vector<std::u32string_view> words) {
  std::sort(words.begin(), words.end());
  std::u32string out;
  for (const std::u32string_view word : words) {
    if (!out.empty()) out += U'|';
    out += commands::regex_escape(word);
  }
  return out;
}

// The match starts only where a word starts (one starting inside a word
// ends the same way, so the search found the word's start first) and the
// word's letters are possessive (a period follows them): each word is
// tried once, not from each of its letters with backtracking over it.
std::u32string conjunction_continuation_source() {
  return U"(?<![A-Za-z])([A-Za-z]{2,}+)\\.\\s+(" +
         sorted_alternation({LEADING_CONJUNCTIONS.begin(), LEADING_CONJUNCTIONS.end()}) + U")\\b";
}

std::u32string punct_after_sentinel_source() {
  return U"(?P<sentinel>" + std::u32string(SENTINEL_PATTERN) + U")[ \\t]*[.,!?;:]+[ \\t]*";
}

// Built once, member by member in declaration order: each after what it is
// built from.
struct TextTables {
  base::Regex conjunction_continuation{conjunction_continuation_source(), kAnyCase};
  base::Regex punct_after_sentinel{punct_after_sentinel_source()};
  base::Regex lone_litre{U"(?<![A-Za-z0-9])l(?![A-Za-z0-9])"};
  base::Regex vitamin_designator{U"\\b(vitamins?[ \\t]+)([a-e]|k)(\\d{0,2})\\b", kAnyCase};
  base::Regex bare_b12{U"\\bb12\\b"};
  base::Regex filler_word{U"\\b(?:uh+|um+|uhm+)\\b", kAnyCase};
};

const TextTables& tables() {
  static const TextTables built;
  return built;
}

template <std::size_t N>
bool contains(const std::array<std::u32string_view, N>& words, std::u32string_view word) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

}  // namespace

bool is_title_abbreviation(std::u32string_view word) { return contains(TITLE_ABBREVIATIONS, uc::to_lower(word)); }

bool is_dedupe_excluded_phrase(std::u32string_view phrase) {
  return contains(DEDUPE_EXCLUDED_PHRASES, uc::strip(uc::to_lower(phrase)));
}

const base::Regex& conjunction_continuation_pattern() { return tables().conjunction_continuation; }
const base::Regex& punct_after_formatting_sentinel() { return tables().punct_after_sentinel; }
const base::Regex& lone_litre_pattern() { return tables().lone_litre; }
const base::Regex& vitamin_designator_pattern() { return tables().vitamin_designator; }
const base::Regex& bare_b12_pattern() { return tables().bare_b12; }
const base::Regex& filler_word_pattern() { return tables().filler_word; }

}  // namespace corvane::rules
