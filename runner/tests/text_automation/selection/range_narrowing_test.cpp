/*
 * Exercises the repairs applied to a range that a host's text search reported too wide or in the
 * wrong place. The main table gives a document, the wrong hit and the expected text, then checks
 * the repaired range together with the log line of the route that produced it. The remaining tests
 * take the building blocks one by one: occurrence search, shifting left, and collapsing the
 * range's ends. Scripted endpoint moves imitate hosts that move less than asked.
 */
#include "runner/text_automation/selection/range_narrowing.h"

#include <gtest/gtest.h>

#include "runner/tests/text_automation/selection/fake_selection_field.h"

namespace runner::text_automation {
namespace {

using testing::FieldUnderTest;

TEST(NarrowFoundRangeTest, RepairsTheWaysHostsWidenOrShiftAHit) {
  struct Case {
    const char* name;
    std::u32string document;
    std::u32string expected;
    TextRange hit;
    bool allow_marker;
    std::optional<TextRange> narrowed;  // nullopt: not narrowed, range unchanged
    const char* log_line;
  };
  // In the shift cases the hit has the right length at the wrong place: 2-6 reads 'bcde' and moves
  // by -1, 0-4 reads 'xyab' and moves by 2. The unrelated hit 0-4 is five characters from the text
  // and stays as it was.
  const Case cases[] = {
      {"list marker trimmed", U"x\n1. {{date}}\ny", U"{{date}}", {2, 13}, true, TextRange{5, 13},
       "list-marker trimmed range accepted"},
      {"suffix collapsed from the end", U"see {{a}} now", U"{{a}}", {0, 9}, true, TextRange{4, 9},
       "boundary collapse matched expected text (units=5)"},
      {"prefix collapsed from the start", U"{{a}} and", U"{{a}}", {0, 9}, true, TextRange{0, 5},
       "boundary collapse matched expected text (units=5)"},
      {"without the flag only the nested search narrows", U"{{a}} and", U"{{a}}", {0, 9}, false, TextRange{0, 5},
       "narrowed via nested FindText"},
      {"shifted right by one", U"xabcdex", U"abcd", {2, 6}, true, TextRange{1, 5},
       "whole-string shift recovery succeeded (shift=-1 dir=right)"},
      {"shifted left by two", U"xyabcdex", U"abcd", {0, 4}, true, TextRange{2, 6},
       "whole-string shift recovery succeeded (shift=2 dir=left)"},
      {"zero-width space counts as matched", U"a\u200Bbc", U"ab", {0, 3}, true, TextRange{0, 3}, "found text"},
      {"unrelated text", U"wxyz abcd", U"abcd", {0, 4}, true, std::nullopt, "found text"},
  };
  for (const Case& c : cases) {
    FieldUnderTest f(c.document);
    // Passed by reference and changed in place; on failure it must still equal the hit, since
    // callers go on to use it.
    TextRange range = c.hit;
    std::u32string found;
    const bool narrowed = NarrowFoundRange(f.call(), range, c.expected, c.allow_marker, "test", &found);
    EXPECT_EQ(narrowed, c.narrowed.has_value()) << c.name;
    EXPECT_EQ(range, c.narrowed.value_or(c.hit)) << c.name;
    // A range accepted unchanged may still hold a zero-width space, so its raw text need not equal
    // the expected text.
    if (narrowed && range != c.hit) {
      EXPECT_EQ(found, c.expected) << c.name;
    }
    // Several routes can end on the same range, such as 0-5 for '{{a}} and' with and without the
    // marker flag; the log line shows which one ran.
    EXPECT_TRUE(f.log.contains(c.log_line)) << c.name;
  }
}

TEST(NarrowFoundRangeTest, MarkerRangeTheHostCannotTrimGoesToOffsetsAtOnce) {
  FieldUnderTest f(U"\u2022 {{a}}");
  f.field.short_move = [](TextRange, Endpoint endpoint, int count) -> std::optional<int> {
    // The bullet and its space are two characters, so a move of the end by 2 that reports 1 makes
    // the marker impossible to step over.
    if (endpoint == Endpoint::end && count == 2) return 1;
    return std::nullopt;
  };
  TextRange range{0, 7};
  EXPECT_FALSE(NarrowFoundRange(f.call(), range, U"{{a}}", true, "test"));
  EXPECT_EQ(range, (TextRange{0, 7}));
  EXPECT_TRUE(f.log.contains("did not narrow cleanly"));
  EXPECT_FALSE(f.log.contains("boundary collapse"));
}

TEST(FindTextOccurrenceTest, CountsNonOverlappingHits) {
  FieldUnderTest f(U"x x x");
  // The index is zero-based, so 2 asks for the third 'x', at 4. The range 0-3 below holds just
  // two.
  EXPECT_EQ(FindTextOccurrence(f.field, {0, 5}, U"x", 2), (TextRange{4, 5}));
  EXPECT_EQ(FindTextOccurrence(f.field, {0, 3}, U"x", 2), std::nullopt);
  EXPECT_EQ(FindTextOccurrence(f.field, {0, 5}, U"x", -1), std::nullopt);
  FieldUnderTest overlapping(U"aaaa");
  // The next search starts at the end of the last hit, so index 1 is 2-4 and not the overlapping
  // 1-3, and there is no index 2.
  EXPECT_EQ(FindTextOccurrence(overlapping.field, {0, 4}, U"aa", 1), (TextRange{2, 4}));
  EXPECT_EQ(FindTextOccurrence(overlapping.field, {0, 4}, U"aa", 2), std::nullopt);
}

TEST(FindLeftShiftedRangeTest, FindsTheTextUpToEightCharactersLeft) {
  FieldUnderTest f(U"ab\r\ncd efgh");
  // The hit 3-9 moved left by 3 reads 'ab\r\ncd', which matches 'ab\ncd' because the line breaks
  // compare as equal. The range keeps its six characters, one more than the text sought.
  std::optional<ShiftedRange> shifted = FindLeftShiftedRange(f.field, {3, 9}, U"ab\ncd");
  ASSERT_TRUE(shifted);
  EXPECT_EQ(shifted->shift, 3);
  EXPECT_EQ(shifted->range, (TextRange{0, 6}));

  FieldUnderTest far(U"abcd..........");
  // The text starts 9 characters to the left of the hit, one more than the search tries.
  EXPECT_FALSE(FindLeftShiftedRange(far.field, {9, 13}, U"abcd"));
}

TEST(BoundaryCollapseTest, TrimsOneCharacterAtATimeWhenNoLengthFits) {
  // The host does not move the end of a collapsed range, so no length of
  // the sweep lands on the text; trimming the end reaches it.
  FieldUnderTest f(U"{{a}} and");
  f.field.short_move = [](TextRange range, Endpoint endpoint, int) -> std::optional<int> {
    if (endpoint == Endpoint::end && range.start == range.end) return 0;
    return std::nullopt;
  };
  std::optional<TextRange> collapsed = BoundaryCollapse(f.call(), {0, 9}, U"{{a}}", false, "test");
  ASSERT_TRUE(collapsed);
  EXPECT_EQ(*collapsed, (TextRange{0, 5}));
  // The end goes from 9 to 5, dropping ' and' in four single steps.
  EXPECT_TRUE(f.log.contains("incremental boundary trim matched after 4 step(s)"));
}

}  // namespace
}  // namespace runner::text_automation
