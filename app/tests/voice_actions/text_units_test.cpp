#include "app/voice_actions/text/text_units.h"

#include <gtest/gtest.h>

namespace app::text_units {
namespace {

FocusedTextInfo readAt(const char32_t* text, std::int64_t caret, std::int64_t selStart = -1,
                       std::int64_t selEnd = -1) {
  if (selStart < 0) selStart = selEnd = caret;
  return FocusedTextInfo({.text = text, .caret = caret, .selectionStart = selStart, .selectionEnd = selEnd});
}

TEST(TextUnitsTest, SentenceStarts) {
  struct Case {
    const char32_t* text;
    std::int64_t pos;
    std::int64_t start;
  };
  for (const auto& c : {Case{U"Dose 2.5 mg daily. Next", 23, 19}, Case{U"Really?!", 8, 7},
                        Case{U"Note: stable.", 13, 6}, Case{U"Hi.  ", 5, 0}, Case{U"One. Two. ", 10, 5},
                        Case{U"", 0, 0}, Case{U"abc", -3, 0}, Case{U"abc. def", 99, 5}}) {
    EXPECT_EQ(sentenceStartBefore(c.text, c.pos), c.start) << toUtf8(c.text) << " @" << c.pos;
  }
  EXPECT_FALSE(isSentenceBoundaryAt(U"2.5", 1));
  EXPECT_TRUE(isSentenceBoundaryAt(U"a.5", 1));
  EXPECT_TRUE(isSentenceBoundaryAt(U"a\nb", 1));
  EXPECT_FALSE(isSentenceBoundaryAt(U"a\rb", 1));
}

TEST(TextUnitsTest, NextAndPreviousSentence) {
  const char32_t* text = U"One. Two three. Four.";
  struct Case {
    std::int64_t caret;
    std::optional<TextSpan> next;
    std::optional<TextSpan> previous;
  };
  for (const auto& c : {Case{0, TextSpan{0, 4}, std::nullopt}, Case{3, TextSpan{0, 4}, TextSpan{0, 4}},
                        Case{4, TextSpan{5, 15}, TextSpan{0, 4}}, Case{5, TextSpan{5, 15}, TextSpan{0, 4}},
                        Case{6, TextSpan{5, 15}, TextSpan{5, 15}}, Case{21, std::nullopt, TextSpan{16, 21}}}) {
    EXPECT_EQ(nextSentenceSpan(readAt(text, c.caret)), c.next) << c.caret;
    EXPECT_EQ(previousSentenceSpan(readAt(text, c.caret)), c.previous) << c.caret;
  }
  // A selection: backward from its start, forward from its end.
  EXPECT_EQ(nextSentenceSpan(readAt(text, 0, 0, 16)), (TextSpan{16, 21}));
  EXPECT_EQ(previousSentenceSpan(readAt(text, 21, 16, 21)), (TextSpan{5, 15}));
}

TEST(TextUnitsTest, SelectionSentenceTrims) {
  EXPECT_EQ(firstSentenceOvershoot(U"One two. Three four"), 10);
  EXPECT_EQ(firstSentenceOvershoot(U"abc."), 0);
  EXPECT_EQ(firstSentenceOvershoot(U"no end"), std::nullopt);
  EXPECT_EQ(lastSentenceLead(U"end. Start of"), 5);
  EXPECT_EQ(lastSentenceLead(U"x. "), std::nullopt);
}

TEST(TextUnitsTest, Paragraphs) {
  struct Case {
    const char32_t* text;
    std::int64_t pos;
    std::int64_t start;
    std::int64_t end;
  };
  for (const auto& c : {Case{U"p1 a\np1 b\n\np2", 0, 0, 10}, Case{U"p1 a\np1 b\n\np2", 7, 0, 10},
                        Case{U"p1 a\np1 b\n\np2", 10, 0, 10}, Case{U"p1 a\np1 b\n\np2", 12, 11, 13},
                        Case{U"A\r\n\r\nB", 5, 5, 6}, Case{U"A\n \nB", 4, 0, 5}}) {
    EXPECT_EQ(paragraphStart(c.text, c.pos), c.start) << toUtf8(c.text) << " @" << c.pos;
    EXPECT_EQ(paragraphEnd(c.text, c.pos), c.end) << toUtf8(c.text) << " @" << c.pos;
  }
  EXPECT_TRUE(isParagraphStart(U"A\r\n\r\nB", 5));
  EXPECT_TRUE(isParagraphStart(U"A\n\uFEFF\nB", 4));
}

TEST(TextUnitsTest, LineBreaks) {
  EXPECT_EQ(lineBreakStartBefore(U"a\r\nb", 3), 1);
  EXPECT_EQ(lineBreakStartBefore(U"a\n\u200Bb", 3), 1);
  EXPECT_EQ(lineBreakStartBefore(U"ab", 2), 2);
  EXPECT_EQ(lineBreakEndAt(U"a\r\nb", 1), 3);
  EXPECT_EQ(lineBreakEndAt(U"a\nb", 1), 2);
  EXPECT_EQ(lineBreakEndAt(U"ab", 1), 1);
}

TEST(TextUnitsTest, DictatedLines) {
  struct Case {
    const char32_t* text;
    std::int64_t pos;
    std::int64_t start;
    std::int64_t end;
  };
  for (const auto& c : {Case{U"BP: 120.", 7, 4, 8}, Case{U"Is it? Yes", 10, 0, 10},
                        Case{U"Temp 98.6 today", 15, 0, 15}, Case{U"abc\ndef", 7, 4, 7},
                        // The caret at the start of a line that holds text: the
                        // line above stays out of the span.
                        Case{U"abc\ndef", 4, 4, 7}}) {
    EXPECT_EQ(lineClauseStartBefore(c.text, c.pos), c.start) << toUtf8(c.text) << " @" << c.pos;
    EXPECT_EQ(lineClauseEndAfter(c.text, c.pos), c.end) << toUtf8(c.text) << " @" << c.pos;
  }
  EXPECT_EQ(lineClauseTerminatorBefore(U"BP: 120. ", 9), 7);
  EXPECT_EQ(lineClauseTerminatorBefore(U"BP 120", 6), 6);
}

TEST(TextUnitsTest, Words) {
  EXPECT_EQ(lastWordBefore(U"hello world.", 12), (TextSpan{6, 11}));
  EXPECT_EQ(widenForDeletion(U"hello world.", {6, 11}), (TextSpan{5, 12}));
  EXPECT_EQ(lastWordBefore(U"it's well-known, ok", 16), (TextSpan{5, 15}));
  EXPECT_EQ(widenForDeletion(U"it's well-known, ok", {5, 15}), (TextSpan{4, 16}));
  EXPECT_EQ(widenForDeletion(U"a\nword", {2, 6}), (TextSpan{2, 6}));
  EXPECT_EQ(lastWordBefore(U"    ", 4), std::nullopt);
  EXPECT_EQ(nextWordAfter(U"hello world", 5), (TextSpan{6, 11}));
  EXPECT_EQ(nextWordAfter(U"hello", 5), std::nullopt);
  EXPECT_EQ(lastWordBefore(U"привет мир", 10), (TextSpan{7, 10}));
  EXPECT_TRUE(isInsideLargerWord(U"the cat", {5, 7}));
  EXPECT_TRUE(isInsideLargerWord(U"cats", {0, 3}));
  EXPECT_FALSE(isInsideLargerWord(U"the cat, sat", {4, 7}));
  EXPECT_EQ(nonWordRunAhead(U"   ...,,hello", 0), 5);
  EXPECT_EQ(nonWordRunAhead(U"  x", 0), 2);
  EXPECT_EQ(nonWordRunBehind(U"hi  ", 4), 2);
}

TEST(TextUnitsTest, AnchorsAndSubstrings) {
  EXPECT_EQ(trimAnchorText(U"\n\uFEFFabc \r\n"), (AnchorTrim{U"abc ", 2, 2}));
  EXPECT_EQ(trimAnchorText(U"\n\u200B\n"), (AnchorTrim{U"", 3, 0}));
  EXPECT_EQ(safeSubstring(U"abc", 1, 1), std::nullopt);
  EXPECT_EQ(safeSubstring(U"abc", -1, 2), std::nullopt);
  EXPECT_EQ(safeSubstring(U"abc", 1, 4), std::nullopt);
  EXPECT_EQ(safeSubstring(U"abc", 1, 3), Text{U"bc"});
}

TEST(TextUnitsTest, CaretsOfAWindowedRead) {
  // A window of the field starting at document offset 100.
  const FocusedTextInfo read({.text = U"hello world",
                              .caret = 111,
                              .selectionStart = 106,
                              .selectionEnd = 103,
                              .windowed = true,
                              .textSliceStartOffset = 100});
  EXPECT_EQ(caretBeforeSelection(read), 6);
  EXPECT_EQ(caretAfterSelection(read), 3);
  EXPECT_EQ(clampToSlice(read, 50), 100);
  EXPECT_EQ(clampToSlice(read, 500), 111);
  EXPECT_FALSE(atTextEdge(read, true));
  const FocusedTextInfo outside({.text = U"abc", .caret = 9});
  EXPECT_EQ(caretBeforeSelection(outside), 3);
  EXPECT_TRUE(atTextEdge(outside, false));
}

}  // namespace
}  // namespace app::text_units
