// The pure steps of a turn reconcile: finding the turn's provisional text
// in a read, the caret's touch of the turn, the narrowed browser range, the
// caret hint and the outcome line.
#include "app/injection/reconcile/turn_reconcile_steps.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace app {
namespace {

FocusedTextInfo readOf(Text text, std::int64_t caret, std::int64_t selectionStart, std::int64_t selectionEnd,
                       std::int64_t sliceStart = 0, bool browser = false) {
  return FocusedTextInfo({.text = std::move(text),
                          .caret = caret,
                          .selectionStart = selectionStart,
                          .selectionEnd = selectionEnd,
                          .textPattern = true,
                          .isTextField = true,
                          .windowed = sliceStart > 0,
                          .textSliceStartOffset = sliceStart,
                          .browserTextPattern = browser});
}

FocusedTextInfo caretAt(Text text, std::int64_t caret, std::int64_t sliceStart = 0) {
  return readOf(std::move(text), caret, caret, caret, sliceStart);
}

TEST(LocateTurnTextTest, FindsTheTextWhereItIsOrTheNearestOccurrenceWithinReach) {
  struct Case {
    const char* name;
    Text read;
    std::int64_t sliceStart;
    std::int64_t start;
    std::int64_t end;
    Text turnText;
    std::optional<std::int64_t> foundStart;
    std::optional<std::int64_t> foundEnd;
    bool moved;
  };
  const Case cases[] = {
      // Trailing blanks and CR LF against LF do not keep it from matching.
      {"inPlace", U"Seen: knee pain \r\nok", 0, 5, 18, U" knee pain \n", 5, 18, false},
      {"inPlaceInAWindow", U"knee pain today", 200, 200, 209, U"knee pain", 200, 209, false},
      // Equally far either side of the tracked start: the earlier wins.
      {"equalDistances", U"pain----------------pain", 0, 10, 14, U"pain", 0, 4, true},
      // An occurrence may overlap the one before it.
      {"overlapping", U"aaaa", 0, 3, 5, U"aaa", 1, 4, true},
      // The match spans an invisible character the read holds.
      {"acrossAnInvisible", U"Note: knee\u200B pain", 0, 0, 9, U"knee pain", 6, 16, true},
      {"emptyKey", U"Note:   ", 0, 5, 8, U"   ", std::nullopt, std::nullopt, false},
      {"absent", U"Note: hip pain", 0, 5, 14, U"knee pain", std::nullopt, std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<TurnRangeAnchor> anchor =
        locateTurnText(caretAt(c.read, c.sliceStart, c.sliceStart), c.end, c.start, c.turnText);
    ASSERT_EQ(anchor.has_value(), c.foundStart.has_value());
    if (!anchor) continue;
    EXPECT_EQ((*anchor)->start, *c.foundStart);
    EXPECT_EQ((*anchor)->end, *c.foundEnd);
    EXPECT_EQ((*anchor)->moved, c.moved);
    EXPECT_EQ((*anchor)->liveText, c.read.substr(static_cast<std::size_t>(*c.foundStart - c.sliceStart),
                                                 static_cast<std::size_t>(*c.foundEnd - *c.foundStart)));
  }
}

TEST(LocateTurnTextTest, ReachesFortyEightCharactersAndNoFurther) {
  for (const std::int64_t shift : {48, 49}) {
    Text read(static_cast<std::size_t>(shift), U'-');
    read += U"knee pain";
    const std::optional<TurnRangeAnchor> anchor = locateTurnText(caretAt(read, 0), 9, 0, U"knee pain");
    EXPECT_EQ(anchor.has_value(), shift == 48) << shift;
  }
}

TEST(CaretTouchesRangeTest, ACaretInsideOrASelectionOverlapping) {
  struct Case {
    std::int64_t caret;
    std::int64_t selectionStart;
    std::int64_t selectionEnd;
    bool touches;
  };
  // The turn stands at [10, 20).
  const Case cases[] = {
      {10, 10, 10, true},  {19, 19, 19, true},  {20, 20, 20, false}, {9, 9, 9, false},
      {5, 5, 11, true},    {5, 5, 10, false},   {19, 19, 25, true},  {20, 20, 25, false},
      // A reversed selection counts as its normal form.
      {25, 25, 15, true},
  };
  for (const Case& c : cases) {
    const FocusedTextInfo read = readOf(Text(30, U'x'), c.caret, c.selectionStart, c.selectionEnd);
    EXPECT_EQ(caretTouchesRange(read, 20, 10), c.touches) << c.caret << " " << c.selectionStart << "-"
                                                          << c.selectionEnd;
  }
}

TEST(TurnReconcileCaretHintTest, TheAnchorsEndUnlessTheCaretWasLeftOutsideTheTurn) {
  const TurnRangeAnchor anchor({.start = 40, .end = 60, .liveText = Text(20, U'x'), .moved = false});
  const Text text(80, U'x');
  EXPECT_EQ(turnReconcileCaretHint(caretAt(text, 10), anchor), 10);
  EXPECT_EQ(turnReconcileCaretHint(caretAt(text, 50), anchor), 60);
  EXPECT_EQ(turnReconcileCaretHint(caretAt(text, 70), anchor), 70);
  // A caret the host reports past its text or before it.
  EXPECT_EQ(turnReconcileCaretHint(caretAt(text, 200), anchor), 80);
  EXPECT_EQ(turnReconcileCaretHint(caretAt(text, -4), anchor), 0);
  // A selection elsewhere is not a place to put the caret back.
  EXPECT_EQ(turnReconcileCaretHint(readOf(text, 10, 5, 10), anchor), 60);
}

TEST(NarrowTurnReplacementTest, ABrowserSurfaceKeepsTheSharedLeadingWords) {
  struct Case {
    const char* name;
    Text live;
    Text replacement;
    std::int64_t start;
    Text existing;
    Text replacing;
  };
  const Case cases[] = {
      {"fromTheFirstDifferentWord", U"the patient has no fever", U"the patient has mild fever", 16, U"no fever",
       U"mild fever"},
      // A difference inside a word rewrites the whole word.
      {"midWord", U"the patient has no fever", U"the patient has not fever", 16, U"no fever", U"not fever"},
      {"onlyAdded", U"knee pain", U"knee pain is worse", 5, U"pain", U"pain is worse"},
      // All of the live text shared, up to its trailing blank: its last word
      // is still rewritten, so the range is never empty.
      {"allShared", U"knee pain ", U"knee pain is worse", 5, U"pain ", U"pain is worse"},
      {"nothingShared", U"knee pain", U"Hip pain", 0, U"knee pain", U"Hip pain"},
      // Invisible characters of the live text are skipped by the comparison
      // and kept inside the range it maps back to.
      {"invisible", U"the \u200Bpatient has no fever", U"the patient has mild fever", 17, U"no fever",
       U"mild fever"},
      {"onlyInvisible", U"\u200B\u200B", U"knee", 0, U"\u200B\u200B", U"knee"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto end = static_cast<std::int64_t>(c.live.size());
    const FocusedTextInfo browser = readOf(c.live, end, end, end, 0, true);
    const TurnReplacement narrowed = narrowTurnReplacement(browser, end, c.live, c.replacement, 0);
    EXPECT_EQ(narrowed->start, c.start);
    EXPECT_EQ(narrowed->end, end);
    EXPECT_EQ(narrowed->existingText, c.existing);
    EXPECT_EQ(narrowed->replacementText, c.replacing);

    const TurnReplacement whole = narrowTurnReplacement(caretAt(c.live, end), end, c.live, c.replacement, 0);
    EXPECT_EQ(whole->start, 0);
    EXPECT_EQ(whole->existingText, c.live);
    EXPECT_EQ(whole->replacementText, c.replacement);
  }
}

TEST(TurnReconcileOutcomeLineTest, NamesThePresentItemsInOrder) {
  EXPECT_EQ(turnReconcileOutcomeLine(TurnReconcileReport({.turn = 4})),
            "Turn reconcile outcome: turn=4 outcome=aborted");
  EXPECT_EQ(turnReconcileOutcomeLine(TurnReconcileReport({.turn = 7,
                                                          .outcome = TurnReconcileOutcome::refused,
                                                          .refusal = Text(U"reconcile_skipped_unanchored"),
                                                          .rangeMovedBy = Text(U"voiceCommand"),
                                                          .invalidatedBy = Text(U"externalDeletion"),
                                                          .unrecordedShift = -3,
                                                          .caretBefore = 40,
                                                          .caretAfter = 31,
                                                          .textDelta = -9,
                                                          .caretInsideTurn = true})),
            "Turn reconcile outcome: turn=7 outcome=refused refusal=reconcile_skipped_unanchored "
            "range_moved_by=voiceCommand invalidated_by=externalDeletion unrecorded_shift=-3 caret_before=40 "
            "caret_after=31 caret_moved=9 text_delta=-9 caret_inside_turn=true");
  // The caret's move only with both carets.
  EXPECT_EQ(turnReconcileOutcomeLine(TurnReconcileReport(
                {.turn = 7, .outcome = TurnReconcileOutcome::failed, .caretBefore = 40, .caretInsideTurn = false})),
            "Turn reconcile outcome: turn=7 outcome=failed caret_before=40 caret_inside_turn=false");
}

}  // namespace
}  // namespace app
