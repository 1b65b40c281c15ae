/*
 * Checks how markers written as {{label}} or [label] are found: in a whole text, inside a range of
 * it, and as a text that is nothing but one marker. Most cases are rows of a table, and describe
 * turns matches into strings so that one comparison covers offsets, label, token and order.
 * Offsets count char32_t elements, so one code point is one step. Ends are exclusive.
 */
#include "app/placeholders/placeholder_tokens.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace app {
namespace {

// "start-end:label" per match.
std::vector<std::string> describe(const std::vector<PlaceholderMatch>& matches) {
  std::vector<std::string> out;
  for (const auto& match : matches) {
    // The token follows the label after a bar, so {{a}} at the start of a text reads
    // "0-5:a|{{a}}". Printing both shows whether the delimiters were cut from the label and kept
    // in the token.
    out.push_back(std::to_string(match->start) + "-" + std::to_string(match->end) + ":" + toUtf8(match->label) + "|" +
                  toUtf8(match->text));
  }
  return out;
}

struct GrammarRow {
  const char* name;
  const char32_t* text;
  std::vector<std::string> matches;
};

class PlaceholderGrammar : public ::testing::TestWithParam<GrammarRow> {};

TEST_P(PlaceholderGrammar, FindsEveryMarkerInOrder) {
  EXPECT_EQ(describe(findPlaceholderMatches(GetParam().text)), GetParam().matches);
}

// A bracket pair wholly inside braces yields no match of its own, yet in "[a {{b] c}}" the two
// spans only overlap (0-7 and 3-11) and both are reported. A label may contain an opening brace or
// a line break, but a lone closing brace ends the attempt, which is why "{{ {{ {{a} }}" gives
// nothing.
INSTANTIATE_TEST_SUITE_P(
    Rows, PlaceholderGrammar,
    ::testing::Values(
        GrammarRow{"BracesBracketsBraces", U"{{a}} [b] {{c}}", {"0-5:a|{{a}}", "6-9:b|[b]", "10-15:c|{{c}}"}},
        GrammarRow{"BracketInsideBraces", U"{{x [y] z}}", {"0-11:x [y] z|{{x [y] z}}"}},
        GrammarRow{"UnclosedBracketBeforeBraces", U"see [ {{a}}", {"6-11:a|{{a}}"}},
        GrammarRow{"EmptyMarkers", U"{{}} []", {"0-4:|{{}}", "5-7:|[]"}},
        GrammarRow{"DoubleBrackets", U"[[x]]", {"0-4:[x|[[x]"}},
        GrammarRow{"BracketOverlappingBraces", U"[a {{b] c}}", {"0-7:a {{b|[a {{b]", "3-11:b] c|{{b] c}}"}},
        GrammarRow{"LabelWithALineBreak", U"{{a\nb}}", {"0-7:a\nb|{{a\nb}}"}},
        GrammarRow{"SingleClosingBrace", U"{{a} b", {}},
        GrammarRow{"TripleOpeningBraces", U"{{{a}}}", {"0-6:{a|{{{a}}"}},
        GrammarRow{"SingleClosingBraceAfterNestedOpenings", U"{{ {{ {{a} }}", {}},
        GrammarRow{"CodePointOffsets", U"\U0001F600 {{a}}", {"2-7:a|{{a}}"}},
        GrammarRow{"Nothing", U"plain text", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PlaceholderGrammarScale, TenThousandMarkersAreAllFound) {
  Text text;
  for (int i = 0; i < 10000; ++i) text += i % 2 == 0 ? U"{{f}} " : U"[g] ";
  const auto matches = findPlaceholderMatches(text);
  ASSERT_EQ(matches.size(), 10000u);
  // The last index, 9999, is odd, so the last marker is "[g]". The size is asserted first because
  // back() needs a non-empty vector.
  EXPECT_EQ(matches.back()->label, U"g");
  // Long runs of braces: thousands of openings without a doubled closing
  // brace are no marker; an opening before thousands of closings is one.
  const Text unclosed = U"{{" + Text(20000, U'}').substr(1);
  // A scan that ran to the end of the text from each of the 20000 openings would do quadratic work
  // here.
  EXPECT_EQ(findPlaceholderMatches(Text(20000, U'{') + U"}").size(), 0u);
  EXPECT_EQ(findPlaceholderMatches(unclosed).size(), 1u);
}

struct RangeRow {
  const char* name;
  std::int64_t start;
  std::int64_t end;
  std::vector<std::string> matches;
};

class PlaceholdersInRange : public ::testing::TestWithParam<RangeRow> {};

// The text has 18 code points, so an end of 18 is valid, while 19 or a start of -1 gives no
// matches instead of being clamped. A range from 4 cuts the first brace off {{x}}, and [y] still
// reports 12-15, not its distance from 4.
TEST_P(PlaceholdersInRange, GiveOffsetsOfTheWholeText) {
  EXPECT_EQ(describe(findPlaceholdersInRange(U"ab {{x}} cd [y] ef", GetParam().start, GetParam().end)),
            GetParam().matches);
}

INSTANTIATE_TEST_SUITE_P(Rows, PlaceholdersInRange,
                         ::testing::Values(RangeRow{"Empty", 3, 3, {}}, RangeRow{"NegativeStart", -1, 8, {}},
                                           RangeRow{"EndBeyondTheText", 0, 19, {}},
                                           RangeRow{"Valid", 3, 18, {"3-8:x|{{x}}", "12-15:y|[y]"}},
                                           RangeRow{"CutMarkerIsNotOne", 4, 15, {"12-15:y|[y]"}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ShiftPlaceholderMatch, MovesBothEndsAndKeepsLabelAndToken) {
  const PlaceholderMatch match({.start = 2, .end = 7, .text = U"{{a}}", .label = U"a"});
  EXPECT_EQ(describe({shiftPlaceholderMatch(match, 5)}), (std::vector<std::string>{"7-12:a|{{a}}"}));
  EXPECT_EQ(describe({shiftPlaceholderMatch(match, 0)}), (std::vector<std::string>{"2-7:a|{{a}}"}));
}

struct WholeTextRow {
  const char* name;
  const char32_t* text;
  std::optional<std::string> match;
};

class WholeTextPlaceholder : public ::testing::TestWithParam<WholeTextRow> {};

TEST_P(WholeTextPlaceholder, IsRecognisedOnlyWhenOneMarkerCoversTheText) {
  const Text text = stripListMarker(GetParam().text);
  // The offsets passed in come back unchanged: {{x}} is five long, yet its match reads 10-20. The
  // caller decides where the text lies.
  const auto match = placeholderMatchForText(text, 10, 20);
  if (!GetParam().match) {
    // The streamed message is evaluated only if the expectation fails, that is, when match holds a
    // value, so the dereference never meets an empty optional.
    EXPECT_FALSE(match.has_value()) << describe({*match})[0];
    return;
  }
  ASSERT_TRUE(match.has_value());
  EXPECT_EQ(describe({*match})[0], *GetParam().match);
}

// Exactly one list marker is removed, with the spaces before it. "1. - {{a}}" therefore becomes "-
// {{a}}", which is no longer a marker alone.
INSTANTIATE_TEST_SUITE_P(
    Rows, WholeTextPlaceholder,
    ::testing::Values(WholeTextRow{"NumberedBrace", U"1. {{x}}", "10-20:x|{{x}}"},
                      WholeTextRow{"BulletBracket", U"\u2022 [left]", "10-20:left|[left]"},
                      WholeTextRow{"HyphenAndParenthesis", U"  - {{a}}", "10-20:a|{{a}}"},
                      WholeTextRow{"NumberWithColon", U"12: [b]", "10-20:b|[b]"},
                      WholeTextRow{"TwoMarkers", U"{{a}}{{b}}", std::nullopt},
                      WholeTextRow{"TextAfterTheMarker", U"{{a}} x", std::nullopt},
                      WholeTextRow{"OnlyOneListMarkerGoes", U"1. - {{a}}", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace app
