/*
 * Tests splitting text into pairs of a whitespace run and the word after it, and the functions
 * that join, count and map such words. One table drives three tests: exact pairs with a lossless
 * round trip, the shape every split must have, and the word count. Separate tests cover how the
 * mapping calls its transform, and a second table covers the space put after a colon or semicolon.
 */
#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/unicode.h"
#include "corvane/text/text_spacing.h"
#include "corvane/text/text_tokens.h"

namespace corvane {

// Readable failure output for word pairs (found by argument-dependent lookup).
inline void PrintTo(const WordPair& p, std::ostream* os) {
  *os << "(" << ::testing::PrintToString(p.separator) << ", " << ::testing::PrintToString(p.word)
      << ")";
}

namespace {

// A pair holds the whitespace before its word, so trailing whitespace needs a last pair with an
// empty word: ` a  b` plus a newline gives three pairs for two words.
struct SplitCase {
  const char* name;
  std::u32string text;
  std::vector<WordPair> pairs;
};

void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

// What separates words is Unicode whitespace, so U+00A0, U+2028 and U+001C split, while the
// zero-width space and the byte order mark stay part of a word.
const std::array<SplitCase, 10> kSplitCases{{
    {"empty", U"", {}},
    {"only_spaces", U"   ", {{U"   ", U""}}},
    {"single_word", U"a", {{U"", U"a"}}},
    {"leading_space_double_space_trailing_newline",
     U" a  b\n",
     {{U" ", U"a"}, {U"  ", U"b"}, {U"\n", U""}}},
    {"tab_and_double_newline",
     U"one\ttwo\n\nthree ",
     {{U"", U"one"}, {U"\t", U"two"}, {U"\n\n", U"three"}, {U" ", U""}}},
    {"no_break_space_separates", U"a\u00A0b", {{U"", U"a"}, {U"\u00A0", U"b"}}},
    {"zero_width_space_does_not_separate", U"a\u200Bb", {{U"", U"a\u200Bb"}}},
    {"bom_is_not_whitespace", U"\uFEFFa b", {{U"", U"\uFEFFa"}, {U" ", U"b"}}},
    {"non_ascii_words_and_ideographic_space",
     U"Behçet\u3000côlon\u2028µg",
     {{U"", U"Behçet"}, {U"\u3000", U"côlon"}, {U"\u2028", U"µg"}}},
    {"information_separators_and_nel",
     U"x\u001Cy\u0085z\u205F",
     {{U"", U"x"}, {U"\u001C", U"y"}, {U"\u0085", U"z"}, {U"\u205F", U""}}},
}};

class SplitWordsTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitWordsTest, SplitsIntoPairsAndJoinsBackExactly) {
  const SplitCase& c = GetParam();
  const auto pairs = split_words_keeping_separators(c.text);
  EXPECT_EQ(pairs, c.pairs);
  // Joining must restore the input exactly, down to the kind and number of whitespace characters.
  EXPECT_EQ(join_words_with_separators(pairs), c.text);
}

// Only the first pair may lack a separator, only the last may lack a word, and no pair may lack
// both. With the character checks below, this leaves one possible split for a text.
TEST_P(SplitWordsTest, PairsKeepTheirShapeInvariants) {
  const auto pairs = split_words_keeping_separators(GetParam().text);
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    EXPECT_FALSE(pairs[i].separator.empty() && pairs[i].word.empty()) << i;
    if (i > 0) {
      EXPECT_FALSE(pairs[i].separator.empty()) << i;
    }
    if (i + 1 < pairs.size()) {
      EXPECT_FALSE(pairs[i].word.empty()) << i;
    }
    for (char32_t c : pairs[i].separator) EXPECT_TRUE(base::unicode::is_whitespace(c)) << i;
    for (char32_t c : pairs[i].word) EXPECT_FALSE(base::unicode::is_whitespace(c)) << i;
  }
}

TEST_P(SplitWordsTest, CountWordsCountsNonEmptyWords) {
  const SplitCase& c = GetParam();
  std::size_t expected = 0;
  // Counted from the table and not from the splitter, so a fault there can't hide one in
  // count_words. The text of three spaces has one pair and no words.
  for (const auto& p : c.pairs) expected += p.word.empty() ? 0 : 1;
  EXPECT_EQ(count_words(c.text), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, SplitWordsTest, ::testing::ValuesIn(kSplitCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(JoinWordsTest, EmptyListJoinsToEmptyText) {
  EXPECT_EQ(join_words_with_separators({}), U"");
}

TEST(MapWordsTest, UpperCasingKeepsEveryWhitespaceRun) {
  const auto upper = [](std::u32string_view w) { return base::unicode::to_upper(w); };
  EXPECT_EQ(map_words_keeping_separators(U" a  b\n", upper), U" A  B\n");
  // The sharp s becomes SS, so a word may grow from 6 to 7 characters without disturbing the
  // whitespace around it.
  EXPECT_EQ(map_words_keeping_separators(U"straße\tça\u00A0", upper), U"STRASSE\tÇA\u00A0");
}

TEST(MapWordsTest, TransformCalledOncePerWordInOrderAndNeverForTrailingWhitespace) {
  std::vector<std::u32string> seen;
  const auto result = map_words_keeping_separators(U"\tone  two\n\n", [&](std::u32string_view w) {
    // Stores an owned copy, so the check after the call doesn't depend on how long the view stays
    // valid.
    seen.emplace_back(w);
    return std::u32string(U"[") + std::u32string(w) + U" x]";
  });
  EXPECT_EQ(seen, (std::vector<std::u32string>{U"one", U"two"}));
  // The returned text, spaces included, goes in unchanged.
  EXPECT_EQ(result, U"\t[one x]  [two x]\n\n");
}

// Such text is a single pair with an empty word, which must be copied through and not handed to
// the transform as an empty string.
TEST(MapWordsTest, WhitespaceOnlyTextNeverCallsTransform) {
  int calls = 0;
  const auto result = map_words_keeping_separators(U" \n ", [&](std::u32string_view w) {
    ++calls;
    return std::u32string(w);
  });
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(result, U" \n ");
}

struct SpacingCase {
  const char* name;
  std::u32string text;
  std::u32string expected;
};

void PrintTo(const SpacingCase& c, std::ostream* os) { *os << c.name; }

// A space goes in only when an ASCII letter directly follows the mark. In `x::y` the first colon
// is followed by a colon and stays, and the second gets the space. Times and URL schemes are left
// alone because a digit or a slash follows, and the Kelvin sign doesn't count as a K.
const std::array<SpacingCase, 13> kSpacingCases{{
    {"colon_before_word", U"includes:paroxysmal", U"includes: paroxysmal"},
    {"colon_and_semicolon", U"a:b;c", U"a: b; c"},
    {"semicolon_before_capital", U"time;Later", U"time; Later"},
    {"clock_time", U"12:30", U"12:30"},
    {"semicolon_before_digit", U"a;1", U"a;1"},
    {"already_spaced", U"x: y", U"x: y"},
    {"colon_before_tab", U"x:\ty", U"x:\ty"},
    {"colon_before_accented_letter", U"x:\u00E9t\u00E9", U"x:\u00E9t\u00E9"},
    {"double_colon", U"x::y", U"x:: y"},
    {"scheme_separator", U"https://example", U"https://example"},
    {"mark_at_end", U"Plan:", U"Plan:"},
    {"kelvin_sign_is_not_ascii", U"x:\u212A", U"x:\u212A"},
    {"empty", U"", U""},
}};

class LabelSpacingTest : public ::testing::TestWithParam<SpacingCase> {};

// Rows that are already spaced or end in a mark must come back unchanged, so the function adds no
// doubled or trailing space.
TEST_P(LabelSpacingTest, SpacesOnlyMarksDirectlyBeforeAsciiLetters) {
  EXPECT_EQ(ensure_label_separator_word_spacing(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, LabelSpacingTest, ::testing::ValuesIn(kSpacingCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace corvane
