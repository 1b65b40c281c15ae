#include "corvane/format/rules/spoken_numbers.h"

#include <algorithm>
#include <cstddef>

#include "base/regex.h"
#include "base/unicode.h"
#include "corvane/format/rules/number_tables.h"

namespace corvane {

namespace {

// How far past the blanks next to the word the context patterns read.
constexpr std::size_t kContextReach = 64;

bool is_blank(char32_t c) { return c == U' ' || c == U'\t'; }

// True when `pattern`, which ends in "$", finds a match ending at the end of
// `before`. Matching starts at the window but looks behind it, so word
// boundaries and look-behinds see the real text there.
bool found_at_end(const base::Regex& pattern, std::u32string_view before) {
  std::size_t end = before.size();
  while (end > 0 && is_blank(before[end - 1])) --end;
  const std::size_t from = end > kContextReach ? end - kContextReach : 0;
  return pattern.search(before, from).has_value();
}

// True when `pattern` matches at the start of `after`.
bool matches_at_start(const base::Regex& pattern, std::u32string_view after) {
  std::size_t lead = 0;
  while (lead < after.size() && (is_blank(after[lead]) || after[lead] == U'-')) ++lead;
  return pattern.match_at(after, 0, std::min(after.size(), lead + kContextReach)).has_value();
}

// One pass of `pattern` over `text` that keeps or rewrites each match by its
// context, read from the text as the pass found it, with `left` in front.
template <typename Decide>
std::u32string context_pass(const base::Regex& pattern, std::u32string_view text, std::u32string_view left,
                            Decide decide) {
  std::u32string whole(left);
  whole += text;
  const std::u32string_view context(whole);
  return pattern.replace(text, [&](const base::Match& m) {
    const std::u32string_view before = context.substr(0, left.size() + m.start());
    return decide(m, before, text.substr(m.end()));
  });
}

}  // namespace

bool one_is_quantity(std::u32string_view before, std::u32string_view after) {
  const NumberTables& t = number_tables();
  return matches_at_start(t.ONE_QUANTITY_AFTER, after) || matches_at_start(t.ONE_ACRONYM_AFTER, after) ||
         found_at_end(t.ONE_QUANTITY_BEFORE, before) || found_at_end(t.ONE_ACRONYM_BEFORE, before);
}

bool times_is_multiplier(std::u32string_view before, std::u32string_view after) {
  const NumberTables& t = number_tables();
  if (found_at_end(t.TIMES_NOT_MULTIPLIER_BEFORE, before)) return false;
  return matches_at_start(t.TIMES_COUNT_AFTER, after);
}

std::u32string convert_word_numbers(std::u32string_view text, std::u32string_view preceding_text) {
  const NumberTables& t = number_tables();
  const std::u32string digits = t.number_word_pattern.replace(text, [](const base::Match& m) {
    const auto value = lookup_folded(SIMPLE_NUMBERS, m.str());
    return std::u32string(value ? *value : m.str());
  });

  std::u32string left(preceding_text);
  if (!left.empty() && !base::unicode::is_whitespace(left.back())) left += U' ';

  const std::u32string spelled =
      context_pass(t.SPELLED_ONE_PATTERN, digits, left,
                   [](const base::Match& m, std::u32string_view before, std::u32string_view after) {
                     return one_is_quantity(before, after) ? std::u32string(U"1") : std::u32string(m.str());
                   });
  return context_pass(t.BARE_DIGIT_ONE_PATTERN, spelled, left,
                      [](const base::Match&, std::u32string_view before, std::u32string_view after) {
                        return std::u32string(one_is_quantity(before, after) ? U"1" : U"one");
                      });
}

std::u32string normalize_times_multiplier(std::u32string_view text) {
  return context_pass(number_tables().TIMES_MULTIPLIER_PATTERN, text, {},
                      [](const base::Match& m, std::u32string_view before, std::u32string_view after) {
                        if (!times_is_multiplier(before, after)) return std::u32string(m.str());
                        std::u32string multiplier = U"x";
                        multiplier += m.str(1);
                        return multiplier;
                      });
}

}  // namespace corvane
