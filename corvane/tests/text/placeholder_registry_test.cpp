/*
 * Checks two suffix tests on placeholder text against one table, then the pattern objects behind
 * them. Each row goes through both functions, so a row fixes where the narrower marker test and
 * the broader one agree and where they part. Two further tests cover the order and identity of the
 * shared patterns and a character that looks like a space but isn't one.
 */
#include <array>
#include <string>

#include <gtest/gtest.h>

#include "base/regex.h"
#include "corvane/text/placeholder_registry.h"

namespace corvane {
namespace {

// In every row a true `marker` comes with a true `any`: the second test accepts whatever the first
// does, and bracket forms as well.
struct PlaceholderCase {
  const char* name;
  std::u32string text;
  bool marker;  // ends_with_placeholder_marker
  bool any;     // ends_with_any_placeholder
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in place of the
// whole value.
void PrintTo(const PlaceholderCase& c, std::ostream* os) { *os << c.name; }

// Keep the array size in step with the rows: a larger size would add rows with a null name. The
// rows pin some narrow rules. One percent sign may follow a marker, but not two. It may follow
// empty brackets, as in `[]%`, but not `[x]%`. A second marker earlier in the text makes both
// results false, while an earlier bracket, as in `[a] {{b}}`, doesn't.
const std::array<PlaceholderCase, 42> kCases{{
    {"spo2_with_percent", U"SpO2: {{spo2}}%", true, true},
    {"temperature", U"Temperature: {{temp}}", true, true},
    {"plain_text", U"Heart rate 80", false, false},
    {"spaces_inside_marker", U"{{ temp }}", true, true},
    {"space_before_percent", U"{{temp}} %", true, true},
    {"trailing_space", U"{{temp}} ", true, true},
    {"trailing_line_break", U"{{temp}}\n", true, true},
    {"trailing_no_break_space", U"{{temp}}\u00A0", true, true},
    {"trailing_ideographic_space", U"{{temp}}\u3000", true, true},
    {"no_break_space_inside_marker", U"{{\u00A0temp\u2003}}", true, true},
    {"upper_case_name", U"{{TEMP_1}}", true, true},
    {"underscore_name", U"{{_x9}}", true, true},
    {"name_starting_with_digit", U"{{1abc}}", false, false},
    {"hyphen_in_name", U"{{a-b}}", false, false},
    {"empty_marker", U"{{}}", false, false},
    {"non_ascii_name", U"{{t\u00E9mp}}", false, false},
    // Caseless matching must not let letters that fold to an ASCII letter in.
    {"kelvin_sign_name", U"{{\u212A}}", false, false},
    {"long_s_name", U"{{\u017F}}", false, false},
    {"kelvin_sign_inside_name", U"{{a\u212Ab}}", false, false},
    {"long_s_inside_name", U"{{_\u017F}}", false, false},
    {"ascii_k_both_cases", U"{{k_K}}", true, true},
    {"ascii_s_both_cases", U"{{S1s}}", true, true},
    {"two_percent_signs", U"{{temp}}%%", false, false},
    {"period_after_marker", U"{{a}}.", false, false},
    {"two_markers_spaced", U"{{a}} {{b}}", false, false},
    {"two_markers_adjacent", U"{{a}}{{b}}", false, false},
    {"blood_pressure_pair", U"BP {{sys}}/{{dia}}", false, false},
    {"bracket_then_marker", U"[a] {{b}}", true, true},
    {"marker_then_bracket", U"{{a}} [b]", false, true},
    {"empty_brackets_with_space", U"Dose [ ]", false, true},
    {"empty_brackets_percent", U"Dose []%", false, true},
    {"empty_brackets_space_percent", U"[ ] %", false, true},
    {"date_upper_case", U"[DATE]", false, true},
    {"text_mixed_case", U"[Text]", false, true},
    {"word_bracket", U"[x]", false, true},
    {"digit_bracket", U"[12]", false, true},
    {"underscore_bracket", U"[_]", false, true},
    {"non_ascii_letter_bracket", U"[\u00E9]", false, true},
    {"percent_after_word_bracket", U"[x]%", false, false},
    {"two_words_in_brackets", U"[a b]", false, false},
    {"empty", U"", false, false},
    {"whitespace_only", U" \t\n\u00A0", false, false},
}};

class PlaceholderTest : public ::testing::TestWithParam<PlaceholderCase> {};

TEST_P(PlaceholderTest, EndsWithMarkerAndAnyPlaceholder) {
  const PlaceholderCase& c = GetParam();
  EXPECT_EQ(ends_with_placeholder_marker(c.text), c.marker);
  EXPECT_EQ(ends_with_any_placeholder(c.text), c.any);
}

// Row names become test names, so they must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, PlaceholderTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PlaceholderPatternsTest, MarkerPatternComesFirstAndPatternsAreShared) {
  const auto& all = all_placeholder_patterns();
  // Compares addresses, so an equal copy of a pattern would fail: the list has to point at the
  // very objects that the accessors return.
  EXPECT_EQ(all[0], &placeholder_marker_pattern());
  EXPECT_EQ(all[1], &bracket_placeholder_pattern());
  // The published delimiters are the ones the marker pattern recognises.
  const std::u32string marker =
      std::u32string(PLACEHOLDER_START_DELIM) + U"temp" + std::u32string(PLACEHOLDER_END_DELIM);
  EXPECT_TRUE(placeholder_marker_pattern().contains(marker));
  EXPECT_TRUE(ends_with_placeholder_marker(marker));
}

// U+200B lacks the Unicode White_Space property, unlike the no-break space accepted in the table.
// Inside the braces it breaks the name, and after them it counts as trailing text.
TEST(PlaceholderPatternsTest, ZeroWidthSpaceIsNotWhitespaceInsideMarker) {
  EXPECT_FALSE(placeholder_marker_pattern().contains(U"{{\u200Btemp}}"));
  EXPECT_FALSE(ends_with_placeholder_marker(U"{{temp}}\u200B"));
}

}  // namespace
}  // namespace corvane
