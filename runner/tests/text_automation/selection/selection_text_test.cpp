/*
 * Checks the text helpers behind selection: stripping list markers, tolerant comparison, counting
 * occurrences, trimming breaks, choosing a snippet and working out small corrections. They are
 * called directly on strings and numbers, with no field or fixture, so the tests share no state
 * and can run in any order. Offsets count UTF-32 units, and larger sets of inputs are written as
 * tables looped over one function.
 */
#include "runner/text_automation/selection/selection_text.h"

#include <gtest/gtest.h>

#include "base/utf.h"

namespace runner::text_automation {
namespace {

// Narrow streams do not take a u32string, so texts are converted before they are compared or
// printed in a failure message.
std::string utf8(std::u32string_view text) { return base::u32_to_utf8(text); }

TEST(StripListMarkerTest, RemovesNumberAndBulletMarkersOnly) {
  struct Case {
    std::u32string text;
    std::u32string stripped;
  };
  // Digits count as a marker only with punctuation and white space after them, so '12x' and '12'
  // stay whole. A bullet needs no space after it, but only one is removed. A tab before a bullet
  // goes with it, while leading spaces without a marker are kept.
  const Case cases[] = {
      {U"12) x", U"x"},          {U"\u2022 x", U"x"},      {U"\t- x", U"x"},
      {U"\u2014 x", U"x"},       {U"1. {{name}}", U"{{name}}"}, {U"3:\tdose", U"dose"},
      {U"12x", U"12x"},          {U"1. ", U""},            {U"  plain", U"  plain"},
      {U"12", U"12"},            {U"", U""},               {U"\u25AB\u25AB x", U"\u25AB x"},
  };
  for (const Case& c : cases) EXPECT_EQ(utf8(StripListMarker(c.text)), utf8(c.stripped)) << utf8(c.text);
}

TEST(TextComparisonTest, NormalisedAndInvisibleInsensitiveForms) {
  // Every kind of line break becomes a single LF and breaks at the end are dropped, so both sides
  // come to 'a', LF, 'b'. A blank line in the middle is kept, which is why the fourth comparison
  // fails.
  EXPECT_TRUE(NormalizedTextEquals(U"a\r\nb\r\n\r\n", U"a\nb"));
  EXPECT_TRUE(NormalizedTextEquals(U"a\u2029b", U"a\nb"));
  EXPECT_TRUE(NormalizedTextEquals(U"a\rb\u200E", U"a\nb"));
  EXPECT_FALSE(NormalizedTextEquals(U"a\n\nb", U"a\nb"));
  EXPECT_EQ(NormalizeForCompare(U""), U"");

  EXPECT_TRUE(InvisibleInsensitiveEquals(U"a\u200Bb", U"ab"));
  EXPECT_TRUE(InvisibleInsensitiveEquals(U"\uFEFFab\uFFFC", U"a\u2060b"));
  // Dropping the zero-width space would leave both sides empty, yet an empty text is not accepted
  // as a match.
  EXPECT_FALSE(InvisibleInsensitiveEquals(U"", U"\u200B"));
  EXPECT_FALSE(InvisibleInsensitiveEquals(U"a\u202Ab", U"ab"));
}

TEST(TextComparisonTest, MarkerPrefixedMatchNeedsAShortMarkerBeforeTheText) {
  EXPECT_TRUE(IsMarkerPrefixedMatch(U"2. {{plan}}", U"{{plan}}"));
  EXPECT_TRUE(IsMarkerPrefixedMatch(U"\u2022 {{a}}", U"{{a}}"));
  // Nine digits, a dot and a space put 11 characters before the text, too many for a marker; '2. '
  // above has three.
  EXPECT_FALSE(IsMarkerPrefixedMatch(U"123456789. {{a}}", U"{{a}}"));
  EXPECT_FALSE(IsMarkerPrefixedMatch(U"see {{a}}", U"{{a}}"));
  EXPECT_FALSE(IsMarkerPrefixedMatch(U"{{a}}", U"{{a}}x"));
  EXPECT_FALSE(IsMarkerPrefixedMatch(U"", U""));
}

TEST(OccurrenceTest, CountsAndNearestIncludeOverlaps) {
  EXPECT_EQ(CountOccurrences(U"aaaa", U"aa"), 3);
  EXPECT_EQ(CountOccurrences(U"abc", U""), 0);
  EXPECT_EQ(NearestOccurrenceIndex(U"x.x.x.x", U"x", 3), 1);  // 2 and 4 tie: the first
  // Hits are at 0, 2, 4 and 6, and the answer is an index into that list, not an offset. From 5,
  // the hits at 4 and 6 tie, and the earlier one has index 2.
  EXPECT_EQ(NearestOccurrenceIndex(U"x.x.x.x", U"x", 5), 2);
  EXPECT_EQ(NearestOccurrenceIndex(U"x.x", U"x", -4), 0);
  EXPECT_EQ(NearestOccurrenceIndex(U"x.x", U"y", 1), -1);
  EXPECT_EQ(NearestOccurrenceIndex(U"x.x", U"", 1), -1);
}

TEST(OccurrenceTest, DocumentOccurrenceCountsWholeHitsBeforeTheOffset) {
  struct Case {
    std::u32string document;
    std::u32string target;
    int start;
    int occurrence;
  };
  // 'the' at 0, 10, 20 and 120.
  std::u32string doc(130, U'.');
  // Replaces three characters with three, so the length stays 130 and the later offsets still
  // hold.
  for (int at : {0, 10, 20, 120}) doc.replace(at, 3, U"the");
  const Case cases[] = {
      {doc, U"the", 120, 3},
      {doc, U"the", 2, 0},       // start inside the target's length
      {doc, U"the", 10, 1},
      {doc, U"the", 13, 2},
      {U"aaaa", U"aa", 4, 3},    // overlapping hits, each resuming one after
      {U"abc", U"zz", 3, 0},
  };
  // A hit counts when it ends at or before the start: at 13 the hit from 10 to 13 is included,
  // giving 2, while at 10 only the one at 0 is.
  for (const Case& c : cases) {
    EXPECT_EQ(DocumentOccurrenceBefore(c.document, c.target, c.start), c.occurrence)
        << utf8(c.target) << " at " << c.start;
  }
}

TEST(OccurrenceTest, WindowOccurrenceBeforeAHint) {
  EXPECT_EQ(WindowOccurrenceBefore(U"ab", U"abc", 5), 0);
  // Here a hit counts as soon as it begins before the hint. The second 'foo' covers 6 to 9, so
  // hint 7 already counts it, though it is not yet complete, and hint 6 does not.
  EXPECT_EQ(WindowOccurrenceBefore(U"foo x foo y foo", U"foo", 7), 2);
  EXPECT_EQ(WindowOccurrenceBefore(U"foo x foo y foo", U"foo", 6), 1);
  EXPECT_EQ(WindowOccurrenceBefore(U"foo x foo y foo", U"foo", 0), 0);
}

TEST(TrimmedTargetTest, LeadingBreaksAdvanceTheStartTrailingOnesAreCut) {
  TrimmedTarget t = TrimTargetLineBreaks(U"\nfoo", 10);
  EXPECT_EQ(t.text, U"foo");
  EXPECT_EQ(t.start, 11);
  // The start advances by one for each break character removed, so CR LF takes it from 4 to 6. The
  // breaks at the end shorten the text and leave the start alone.
  t = TrimTargetLineBreaks(U"\r\nfoo\r\n", 4);
  EXPECT_EQ(t.text, U"foo");
  EXPECT_EQ(t.start, 6);
  t = TrimTargetLineBreaks(U"\n\n", 3);
  EXPECT_EQ(t.text, U"");
  EXPECT_EQ(t.start, 5);
}

TEST(CleanSnippetTest, ForwardRunElseBackwardRun) {
  struct Case {
    const char* name;
    std::u32string text;
    int offset;
    int length;
    std::optional<std::u32string> snippet;
    int snippet_offset;
  };
  // The 'y' and 'z' make the tail recognisable. From offset 40 the forward run is only 'bcd'
  // before the CR, so the expected snippet is the 31 characters from 9 up to the offset.
  std::u32string forty(40, U'a');
  forty[38] = U'y';
  forty[39] = U'z';
  const Case cases[] = {
      {"forward run", U"0123456789abcdefghij", 2, 8, U"23456789", 2},
      {"forward cut by CR LF, backward run", forty + U"bcd\r\nefghijk", 40, 10, forty.substr(9, 31), 9},
      {"backward stops after the previous CR LF", U"ab\r\nxyz uvw", 11, 3, U"\nxyz uvw", 3},
      {"backward over trailing breaks", U"hello\n\n", 7, 0, U"hello", 0},
      {"at offset 0 with a short length", U"hello", 0, 5, std::nullopt, 0},
      {"two characters are too few", U"ab", 2, 0, std::nullopt, 0},
      {"negative offset", U"abc", -1, 9, std::nullopt, 0},
      {"empty text", U"", 3, 9, std::nullopt, 0},
  };
  for (const Case& c : cases) {
    std::optional<CleanSnippet> got = GetCleanSnippet(c.text, c.offset, c.length);
    // Asserted first because the optional is dereferenced below; rows without a snippet stop here
    // and their snippet_offset is not looked at.
    ASSERT_EQ(got.has_value(), c.snippet.has_value()) << c.name;
    if (!got) continue;
    EXPECT_EQ(utf8(got->text), utf8(*c.snippet)) << c.name;
    EXPECT_EQ(got->offset, c.snippet_offset) << c.name;
  }
}

TEST(OffsetConversionTest, CaretNudge) {
  struct Case {
    int requested;
    int actual;
    int delta;
  };
  // The delta is requested minus actual, given only for a distance of up to 3: 8 against 11 gives
  // -3, while 10 against 6 is 4 apart and gives 0. A negative offset on either side gives 0 too.
  const Case cases[] = {{10, 8, 2}, {8, 11, -3}, {10, 6, 0}, {5, 5, 0}, {-1, 2, 0}, {3, -1, 0}};
  for (const Case& c : cases) EXPECT_EQ(CaretNudgeDelta(c.requested, c.actual), c.delta) << c.requested;
}

TEST(WholeStringShiftTest, MovesTowardsTheExpectedText) {
  // 'bcde' was read where 'abcd' was wanted, so the selection lies one character too far right and
  // must move by -1. The direction names the side it landed on, not the way it has to move.
  std::vector<ShiftMove> moves = WholeStringShiftMoves(U"bcde", U"abcd");
  ASSERT_FALSE(moves.empty());
  EXPECT_EQ(moves.front().move, -1);
  EXPECT_STREQ(moves.front().direction, "right");

  moves = WholeStringShiftMoves(U"zabc", U"abcd");
  ASSERT_FALSE(moves.empty());
  EXPECT_EQ(moves.front().move, 1);
  EXPECT_STREQ(moves.front().direction, "left");

  // No move is offered when the lengths differ, when the texts share no overlap, or for a single
  // character that already matches.
  EXPECT_TRUE(WholeStringShiftMoves(U"abc", U"abcd").empty());
  EXPECT_TRUE(WholeStringShiftMoves(U"wxyz", U"abcd").empty());
  EXPECT_TRUE(WholeStringShiftMoves(U"a", U"a").empty());
}

}  // namespace
}  // namespace runner::text_automation
