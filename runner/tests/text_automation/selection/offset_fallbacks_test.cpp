/*
 * Checks the routes that select by counted offsets when a found range cannot be used as it is. The
 * field's landing hook moves a selection after it was asked for, and its move rules cut endpoint
 * moves short, so the tests can tell what was requested from what took effect. Requests are read
 * from the field's list of selects, and some routes are told apart by their log lines. Offsets are
 * either of the document or local to a window, and the tests convert between the two.
 */
#include "runner/text_automation/selection/offset_fallbacks.h"

#include <gtest/gtest.h>

#include "runner/tests/text_automation/selection/fake_selection_field.h"

namespace runner::text_automation {
namespace {

using testing::FieldUnderTest;

// select() still returns true under this hook, so the drift can be noticed only by reading the
// selection back.
std::function<TextRange(TextRange)> landsShiftedBy(int shift) {
  return [shift](TextRange r) { return TextRange{r.start + shift, r.end + shift}; };
}

// A drift of one is forgiven for a caret, and for a range if the text there equals the expected
// text. Without expected text a shifted range has no proof and is refused. With 'xxaa' asked at
// 8-12, the shifted 9-13 reads 'xaaa' and is refused as well.
TEST(FastSelectOffsetsTest, DriftIsAcceptedForACaretOrWhenTheTextIsRight) {
  struct Case {
    const char* name;
    int start;
    int end;
    std::u32string expected;
    int shift;
    bool selected;
  };
  // 'aaaa' at 10-14 and at 11-15 read the same.
  const Case cases[] = {
      {"exact range", 10, 14, U"aaaa", 0, true},
      {"caret one off", 10, 10, U"", 1, true},
      {"caret two off", 10, 10, U"", 2, false},
      {"range one off, same text", 10, 14, U"aaaa", 1, true},
      {"range one off, no expected text", 10, 14, U"", 1, false},
      {"range one off, other text", 8, 12, U"xxaa", 1, false},
      {"end before start", 12, 10, U"", 0, false},
      {"past the document's end", 17, 25, U"", 0, false},
  };
  for (const Case& c : cases) {
    FieldUnderTest f(U"xxxxxxxxxxaaaaaxxxx");
    f.field.landing = landsShiftedBy(c.shift);
    EXPECT_EQ(FastSelectOffsets(f.call(), c.start, c.end, "test", c.expected), c.selected) << c.name;
  }
}

TEST(SelectWindowLocalOffsetsTest, ScansAroundTheHintInsideTheWindow) {
  // The window is 5-15 of the document.
  const TextRange window{5, 15};
  struct Case {
    const char* name;
    std::u32string document;
    int hint;
    int max_delta;
    std::optional<TextRange> selected;
  };
  const std::u32string inside = U"......foo.......";  // 'foo' at window-local 1
  const std::u32string before = U"..foo...........";  // 'foo' 3 before the window
  // Local offset 1 is document offset 5 + 1 = 6. A hint of 3 with delta 1 tries 2 to 4 and misses
  // it. In the fourth case local -3 would reach the text, but offsets before the window are not
  // tried. A negative hint is refused outright, although a delta of 4 from -1 would cover 1.
  const Case cases[] = {
      {"at the hint", inside, 1, 0, TextRange{6, 9}},
      {"one after a hint of 0", inside, 0, 1, TextRange{6, 9}},
      {"beyond the delta", inside, 3, 1, std::nullopt},
      {"never before the window's start", before, 0, 3, std::nullopt},
      {"negative hint", inside, -1, 4, std::nullopt},
  };
  for (const Case& c : cases) {
    FieldUnderTest f(c.document);
    EXPECT_EQ(SelectWindowLocalOffsets(f.call(), window, c.hint, U"foo", {}, "test", c.max_delta),
              c.selected.has_value())
        << c.name;
    if (c.selected) {
      ASSERT_FALSE(f.field.selects.empty()) << c.name;
      EXPECT_EQ(f.field.selects.back(), *c.selected) << c.name;
    } else {
      // The text is compared before anything is selected, so a failed scan leaves the user's
      // selection alone.
      EXPECT_TRUE(f.field.selects.empty()) << c.name;
    }
  }
}

TEST(BuildWindowLocalRangeTest, NoRangeWhereTheHostMovesLessThanAsked) {
  FieldUnderTest f(U"0123456789");
  EXPECT_EQ(BuildWindowLocalRange(f.call(), {4, 10}, 2, 3, "test"), (TextRange{6, 9}));
  // Start 4 + 4 = 8 leaves two characters before the end at 10, so a move of 3 reports 2. A
  // partial move gives no range, not a shorter one.
  EXPECT_EQ(BuildWindowLocalRange(f.call(), {4, 10}, 4, 3, "test"), std::nullopt);  // runs past the end
  EXPECT_TRUE(f.log.contains("BuildWindowLocalRange failed moving length=3 (moved=2)"));
}

TEST(DeriveWindowStartHintTest, HintOnlyForATargetInsideTheWindow) {
  // The zero-width space takes a place in field positions but is not counted in document offsets,
  // so field position 3 is document offset 2.
  FieldUnderTest f(U"a\u200Bbcdefghijklmnop");
  // The window starts after 'a', U+200B and 'b': document offset 2.
  const TextRange window{3, 10};
  // 5 - 2 = 3. Of the refused targets, 1 lies before the window, 10 would give 8 in a window of 7
  // characters, and -1 is no position.
  EXPECT_EQ(DeriveWindowStartHint(f.call(), window, 5, 7), 3);
  EXPECT_EQ(DeriveWindowStartHint(f.call(), window, 1, 7), std::nullopt);
  EXPECT_EQ(DeriveWindowStartHint(f.call(), window, 10, 7), std::nullopt);
  EXPECT_EQ(DeriveWindowStartHint(f.call(), window, -1, 7), std::nullopt);
  EXPECT_TRUE(f.log.contains("select_by_text_window: found-range start offset=2"));
}

// 'foo' is 4 into 'see foo', so the late anchor points at 10 + 4 = 14; the scan finds the text two
// to the left, at 12.
TEST(SelectAnchoredToFoundRangeTest, RecoversAnOffByTwoAnchorWithTheNearbyScan) {
  FieldUnderTest f(U"one two see foo three");
  // The hit 'see foo' (8-15) is reported two characters late.
  EXPECT_TRUE(SelectAnchoredToFoundRange(f.call(), {10, 17}, U"see foo", U"foo", "test"));
  EXPECT_EQ(f.field.selects.back(), (TextRange{12, 15}));
  EXPECT_TRUE(f.log.contains("recovered selection with nearby start delta -2"));

  FieldUnderTest absent(U"one two see foo three");
  // The anchor is reported correctly here, but 'bar' does not occur in it, so there is no offset
  // to start from.
  EXPECT_FALSE(SelectAnchoredToFoundRange(absent.call(), {8, 15}, U"see foo", U"bar", "test"));
}

TEST(SelectViaSnippetFindTextTest, SelectionIsReadBackBeforeItCounts) {
  const std::u32string document = U"alpha beta\ngamma beta\ndelta";
  struct Case {
    const char* name;
    int shift;
    bool selected;
  };
  const Case cases[] = {
      {"lands where placed", 0, true},
      {"host places it elsewhere", 3, false},
  };
  for (const Case& c : cases) {
    FieldUnderTest f(document);
    f.field.landing = landsShiftedBy(c.shift);
    // The second 'beta' (at 17) found through the run 'gamma beta' at 11; a
    // caret after it.
    EXPECT_EQ(SelectViaSnippetFindText(f.call(), document, 11, U"gamma beta", 21, 0, U"", "test"), c.selected)
        << c.name;
    ASSERT_FALSE(f.field.selects.empty()) << c.name;
    // The field records what was asked, not where it landed, so the request is 21 in both cases.
    // The second is refused because the caret reads back at 24.
    EXPECT_EQ(f.field.selects.back(), (TextRange{21, 21})) << c.name;
  }
  // 'ab' occurs at 0, 3 and 6. The snippet offset 6 must lead to the third hit; taking the first
  // would select 0-2.
  FieldUnderTest repeated(U"ab ab ab");
  EXPECT_TRUE(SelectViaSnippetFindText(repeated.call(), repeated.field.document(), 6, U"ab", 6, 2, U"ab", "test"));
  EXPECT_EQ(repeated.field.selects.back(), (TextRange{6, 8}));
}

}  // namespace
}  // namespace runner::text_automation
