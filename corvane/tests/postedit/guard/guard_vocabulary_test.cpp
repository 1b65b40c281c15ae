/*
 * Fixes the exact reach of the guard's regular expressions and word lists, including matches that
 * look odd but that callers may depend on. The table test runs a search per row and compares the
 * whole match and up to two groups. A second test covers replacing, splitting and list contents.
 * The last feeds very long runs to the patterns to show that their cost stays within the engine's
 * limit.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "corvane/postedit/guard/guard_vocabulary.h"

namespace corvane::guard {
namespace {

using PatternFn = const base::Regex& (*)();

struct SearchCase {
  const char* name;
  // A pointer to the accessor, not the expression itself, so the table can be built without
  // touching a pattern; it is called when the row runs.
  PatternFn pattern;
  std::u32string text;
  // The first match and its groups 1 and 2 (empty when unset); nothing for
  // no match.
  std::optional<std::vector<std::u32string>> expected;
};

// Turns a match into plain strings that can be compared and printed. The list has one entry for
// the whole match and one for each group the pattern defines, up to two.
std::optional<std::vector<std::u32string>> first_match(const base::Regex& re, std::u32string_view text) {
  const std::optional<base::Match> m = re.search(text);
  if (!m) return std::nullopt;
  std::vector<std::u32string> parts{std::u32string(m->str())};
  // size() counts the whole match as group 0, so the bound of 3 stops after group 2 and a pattern
  // without groups skips the loop. A group that exists but did not take part adds an empty string,
  // which is why "status post 3" expects three entries.
  for (std::size_t g = 1; g < std::min<std::size_t>(m->size(), 3); ++g) parts.emplace_back(m->str(g));
  return parts;
}

using V = std::vector<std::u32string>;

// A row's expected list must have as many entries as the pattern has groups plus one, so adding or
// removing a capturing group in a pattern breaks its rows even if the matched text is unchanged.
TEST(GuardVocabulary, PatternsMatchAsWritten) {
  const std::vector<SearchCase> cases = {
      {"status post", status_post_pattern, U"s/p: status post", V{U"status post"}},
      {"Status-post", status_post_pattern, U"Status-post", V{U"Status-post"}},
      {"status.post", status_post_pattern, U"status.post", V{U"status.post"}},
      {"STATUS, POST", status_post_pattern, U"STATUS, POST", V{U"STATUS, POST"}},
      {"statuspost", status_post_pattern, U"statuspost", V{U"statuspost"}},
      {"status posterior", status_post_pattern, U"status posterior", std::nullopt},
      {"nonstatus post", status_post_pattern, U"nonstatus post", std::nullopt},
      {"tail days", status_post_numeric_tail_pattern, U"status post 3 days", V{U"status post 3 days", U"3", U"days"}},
      {"tail week", status_post_numeric_tail_pattern, U"status post 2-week", V{U"status post 2-week", U"2", U"week"}},
      {"tail two spaces", status_post_numeric_tail_pattern, U"status post 2  weeks",
       V{U"status post 2  weeks", U"2", U"weeks"}},
      {"tail no word", status_post_numeric_tail_pattern, U"status post 3", V{U"status post 3", U"3", U""}},
      {"tail tab only", status_post_numeric_tail_pattern, U"status post 3\tdays", V{U"status post 3", U"3", U""}},
      {"tail day first", status_post_numeric_tail_pattern, U"status post day 3", std::nullopt},
      {"list 2.", numbered_list_marker_pattern, U"2. Chest pain", V{U"2. "}},
      {"list 3)", numbered_list_marker_pattern, U"3) Plan", V{U"3) "}},
      {"list 7,", numbered_list_marker_pattern, U"  7, x", V{U"  7, "}},
      {"list 12abc", numbered_list_marker_pattern, U"12abc", std::nullopt},
      {"list 10.5 mg", numbered_list_marker_pattern, U"10.5 mg", std::nullopt},
      {"exact 4:", numbered_list_marker_exact_pattern, U"4:   ", V{U"4:   "}},
      {"exact 4: Plan", numbered_list_marker_exact_pattern, U"4: Plan", std::nullopt},
      {"5 cm", measurement_unit_pattern, U"5 cm", V{U"5 cm"}},
      {"5cm", measurement_unit_pattern, U"5cm", V{U"5cm"}},
      {"5 lbs", measurement_unit_pattern, U"5 lbs", V{U"5 lbs"}},
      {"37.5 C", measurement_unit_pattern, U"37.5 \u00b0C", V{U"5 \u00b0C"}},
      {"5 in the morning", measurement_unit_pattern, U"5 in the morning", V{U"5 in"}},
      {"5% at the end", measurement_unit_pattern, U"5%", std::nullopt},
      {"5% before a space", measurement_unit_pattern, U"5% now", std::nullopt},
      {"bare degree", measurement_unit_pattern, U"5\u00b0", std::nullopt},
      {"5 inches", measurement_unit_pattern, U"5 inches", std::nullopt},
      {"5 mmHg", measurement_unit_pattern, U"5 mmHg", std::nullopt},
      {"lenient 5%", measurement_unit_pattern_lenient, U"5%", V{U"5%"}},
      {"lenient degree", measurement_unit_pattern_lenient, U"5\u00b0", V{U"5\u00b0"}},
      {"lenient inches", measurement_unit_pattern_lenient, U"5 inches", V{U"5 in"}},
      {"lenient mmHg", measurement_unit_pattern_lenient, U"5 mmHg", V{U"5 mm"}},
      {"lenient lbs", measurement_unit_pattern_lenient, U"5 lbs", V{U"5 lb"}},
      {"corrupted decimal", corrupted_decimal_unit_pattern, U"4 lb.7 kg", V{U"4 lb.7 kg"}},
      {"corrupted oz", corrupted_decimal_unit_pattern, U"wt 4 lb 7 oz", V{U"4 lb 7 oz"}},
      {"clean decimal", clean_decimal_unit_pattern, U"4.7 kg", V{U"4.7 kg"}},
      {"clean not corrupted", clean_decimal_unit_pattern, U"4 lb.7 kg", std::nullopt},
      {"trailing kg", trailing_short_alpha_after_number_pattern, U"weight 70 kg", V{U"70 kg", U"70", U"kg"}},
      {"trailing ok", trailing_short_alpha_after_number_pattern, U"4.5, ok", V{U"4.5, ok", U"4.5", U"ok"}},
      {"trailing fraction", trailing_short_alpha_after_number_pattern, U"pain 5/10", std::nullopt},
      {"roman II", roman_numeral_pattern, U"grade II/VI", V{U"II", U"II"}},
      {"roman VIII", roman_numeral_pattern, U"stage VIII", V{U"VIII", U"VIII"}},
      {"roman lower", roman_numeral_pattern, U"ii", std::nullopt},
      {"roman IX", roman_numeral_pattern, U"IX", std::nullopt},
      {"roman IIII", roman_numeral_pattern, U"IIII", std::nullopt},
      {"digits of any script", numeric_component_pattern, U"x \u0663\u0664", V{U"\u0663\u0664"}},
      {"no-break space collapses", whitespace_collapse_pattern, U"a\u00a0\u2028b", V{U"\u00a0\u2028"}},
  };
  for (const SearchCase& c : cases) {
    EXPECT_EQ(first_match(c.pattern(), c.text), c.expected) << c.name;
  }
}

TEST(GuardVocabulary, ReplacementsAndSplits) {
  // Every slash in the text is tightened, between words and between numbers alike, in one call.
  EXPECT_EQ(slash_space_pattern().replace(U"and / or, 120 / 80", U"/"), U"and/or, 120/80");
  std::vector<std::u32string> tokens;
  // A token holds at most one hyphen: "follow-up" is taken first, the second hyphen is skipped,
  // and "visit" stands alone.
  for (const base::Match& m : token_base_pattern().find_all(U"follow-up-visit")) tokens.emplace_back(m.str());
  EXPECT_EQ(tokens, (std::vector<std::u32string>{U"follow-up", U"visit"}));
  // The apostrophe belongs to the delimiters, so quote balance takes it into account.
  EXPECT_NE(DELIMITER_CHARS.find(U'\''), std::u32string_view::npos);
  // Adding one of these words to the list would widen what counts as conjunction churn; "so the"
  // to "the" is expected not to count.
  for (const std::u32string_view word : {U"so", U"yet", U"nor", U"then"}) {
    EXPECT_EQ(std::find(LEADING_CONJUNCTIONS.begin(), LEADING_CONJUNCTIONS.end(), word), LEADING_CONJUNCTIONS.end());
  }
}

// Model text is outside input: a pattern must stay linear on it, or a long
// run would reach the engine's match limit and fail the whole call.
TEST(GuardVocabulary, LongRunsStayWithinTheMatchLimit) {
  // If each start position rescanned the rest of the run, 20000 digits would cost about 200
  // million steps, which is the growth this length is meant to expose.
  const std::u32string digits(20000, U'7');
  // No word follows the spaces, so the optional unit after the number has to be given up at the
  // end of the run.
  const std::u32string spaces = U"status post 3" + std::u32string(20000, U' ');
  for (PatternFn pattern : {trailing_short_alpha_after_number_pattern, corrupted_decimal_unit_pattern,
                            clean_decimal_unit_pattern, measurement_unit_pattern, numeric_component_pattern}) {
    // The trailing " x" is no unit, so the unit patterns cannot succeed early and must go through
    // the whole run. The result is discarded, as only the absence of an exception matters.
    EXPECT_NO_THROW((void)pattern().search(digits + U" x"));
  }
  EXPECT_NO_THROW((void)status_post_numeric_tail_pattern().search(spaces));
  // There is no slash, so each space in the run is a possible start that must fail cheaply.
  EXPECT_NO_THROW((void)slash_space_pattern().replace(U"a" + std::u32string(20000, U' ') + U"b", U"/"));
}

}  // namespace
}  // namespace corvane::guard
