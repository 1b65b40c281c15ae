/*
 * Checks how accepted post-edit spans are narrowed down to those that are returned. The first
 * tests call single steps: sorting and removing overlaps, trying the edits out in order on a
 * working text, and tidying the spacing around slashes. The last one sends a mixed list of edits
 * through the whole guard. Dropped edits are checked by their log lines as well as by the kept
 * spans, and those lines give text lengths instead of the text.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "base/log.h"
#include "corvane/postedit/guard/acceptance.h"
#include "corvane/tests/postedit/guard/guard_run.h"

namespace corvane::guard {
namespace {

using Lines = std::vector<std::string>;
using Spans = std::vector<PostEditResultSpan>;

// Offsets are half-open, so equal start and end mean an insertion. The default replacement serves
// cases where only the positions matter.
PostEditResultSpan span(std::int64_t start, std::int64_t end, std::u32string replacement = U"x") {
  return {.start = start, .end = end, .replacement_text = std::move(replacement), .reason = ""};
}

TEST(OrderWithoutOverlaps, EarlierSpanWins) {
  struct Case {
    const char* name;
    Spans accepted;
    Spans kept;
    Lines lines;
  };
  // Sorting keeps the given order for equal starts. In the first case that gives [3, 8), [3, 6),
  // [20, 25), so the loser is reported as #1 although it was passed third. An insertion at 10 fits
  // before [10, 15), but after it, it starts before 15 and is dropped.
  const std::array<Case, 5> cases{{
      {"sorted by start, the position printed",
       {span(20, 25), span(3, 8), span(3, 6)},
       {span(3, 8), span(20, 25)},
       {"Post-edit dropped edit #1: overlaps previous accepted edit (dispatch_id=d)"}},
      {"touching spans", {span(5, 10), span(10, 12)}, {span(5, 10), span(10, 12)}, {}},
      {"an insertion first", {span(10, 10), span(10, 15)}, {span(10, 10), span(10, 15)}, {}},
      {"an insertion after", {span(10, 15), span(10, 10)}, {span(10, 15)},
       {"Post-edit dropped edit #1: overlaps previous accepted edit (dispatch_id=d)"}},
      {"out of order, apart", {span(12, 20), span(2, 4)}, {span(2, 4), span(12, 20)}, {}},
  }};
  for (const Case& c : cases) {
    base::log::Capture capture;
    EXPECT_EQ(order_without_overlaps(c.accepted, "d"), c.kept) << c.name;
    EXPECT_EQ(capture.messages("corvane.post_edit_common"), c.lines) << c.name;
  }
}

TEST(SimulateAndFilterEdits, JudgesEachEditOnTheTextTheEarlierOnesLeft) {
  // The third span is judged at [22, 27) of the working text: only there
  // does its replacement meet the word after it.
  const std::u32string rebased = U"aaaaa-----cc--------eeeee tail";
  struct Case {
    const char* name;
    std::u32string target;
    Spans edits;
    Spans kept;
    Lines lines;
  };
  // In the first case the kept edits add three characters and remove one, so 20 becomes 22, while
  // the log still gives the original 20. In the third, "one one" would shift later edits by four
  // if it were counted, moving [8, 13) to [12, 17).
  const std::array<Case, 4> cases{{
      {"rebased on the kept spans", rebased,
       {span(0, 5, U"AAAAAAAA"), span(10, 12, U"C"), span(20, 25, U"tail")},
       {span(0, 5, U"AAAAAAAA"), span(10, 12, U"C")},
       {"Post-edit dropped edit during simulation: duplicate boundary artifact (dispatch_id=d, start=20, end=25, "
        "replacement=\u20394 chars\u203a)"}},
      {"two commas together", U"pain stable today", {span(5, 11, U"stable,"), span(11, 17, U", today")},
       {span(5, 11, U"stable,")},
       {"Post-edit dropped edit during simulation: duplicate boundary artifact (dispatch_id=d, start=11, end=17, "
        "replacement=\u20397 chars\u203a)"}},
      // Shifted by the dropped span, the second would miss the word it
      // repeats.
      {"a dropped span shifts nothing", U"one two three four", {span(0, 3, U"one one"), span(8, 13, U"four")}, {},
       {"Post-edit dropped edit during simulation: duplicate boundary artifact (dispatch_id=d, start=0, end=3, "
        "replacement=\u20397 chars\u203a)",
        "Post-edit dropped edit during simulation: duplicate boundary artifact (dispatch_id=d, start=8, end=13, "
        "replacement=\u20394 chars\u203a)"}},
      {"a repeated mark already in the text", U"noted. . Next", {span(0, 5, U"Noted")}, {},
       {"Post-edit dropped edit during simulation: duplicate boundary artifact (dispatch_id=d, start=0, end=5, "
        "replacement=\u20395 chars\u203a)"}},
  }};
  for (const Case& c : cases) {
    base::log::Capture capture;
    EXPECT_EQ(simulate_and_filter_edits(c.target, c.edits, "d"), c.kept) << c.name;
    EXPECT_EQ(capture.messages("corvane.post_edit_common"), c.lines) << c.name;
  }
}

TEST(SimulateAndFilterEdits, GivesTheReplacementsWholeLengthNotItsWords) {
  // 104 characters, four from the repeated words and 100 of padding; the log must give that full
  // count.
  const std::u32string long_repeat = U"a a " + std::u32string(100, U'z');
  base::log::Capture capture;
  EXPECT_TRUE(simulate_and_filter_edits(U"x", {span(0, 1, long_repeat)}, "d").empty());
  EXPECT_EQ(capture.messages("corvane.post_edit_common"),
            Lines{"Post-edit dropped edit during simulation: duplicate boundary artifact (dispatch_id=d, start=0, "
                  "end=1, replacement=\u2039104 chars\u203a)"});
}

TEST(FinishAccepted, SlashesJoinedWithinTheirLine) {
  struct Case {
    const char* name;
    std::u32string target;
    Spans simulated;
    Spans result;
  };
  // A slash is joined only when text stands on both sides of it in the same line; spaces and tabs
  // around it go, a line break stays.
  const std::array<Case, 5> cases{{
      {"words and numbers", U"and or 1 2", {span(0, 6, U"and / or"), span(7, 10, U"1 / 2")},
       {span(0, 6, U"and/or"), span(7, 10, U"1/2")}},
      {"a slash at an edge keeps its spacing", U"ab", {span(0, 1, U"/ x"), span(1, 2, U"y /")},
       {span(0, 1, U"/ x"), span(1, 2, U"y /")}},
      {"a line break stays", U"Plan Next", {span(0, 9, U"Plan /\nNext")}, {span(0, 9, U"Plan /\nNext")}},
      {"tabs go", U"a b", {span(0, 3, U"a\t/\tb")}, {span(0, 3, U"a/b")}},
      // Joined, it is the text it would replace: no change to return.
      {"back to the old text", U"and/or", {span(0, 6, U"and / or")}, {}},
  }};
  for (const Case& c : cases) {
    EXPECT_EQ(finish_accepted(c.target, c.simulated), c.result) << c.name;
  }
}

TEST(ValidatePostEditOutput, EditsJudgedOneByOneThenTogether) {
  PostEditGuardInput input{.target_text = U"Pt has pian, BP 120 today and/or later.", .dispatch_id = "d"};
  input.output.changed = true;
  // Given out of text order on purpose. "pian" sits at [7, 11) and "pian," at [7, 12), so the
  // second overlaps the first.
  input.output.edits = {
      test::offset_edit(20, 25, U"now"),
      test::find_edit(U"pian", U"pain"),
      test::find_edit(U"absent", U"x"),
      test::find_edit(U"pian,", U"pain,"),
      test::find_edit(U"and/or", U"and / or"),
  };
  const test::GuardRun run = test::run_guard(input);
  // The and/or edit leaves neither a span nor a log line: once its slash is joined it equals the
  // text it would replace.
  EXPECT_EQ(run.spans, (Spans{span(7, 11, U"pain"), span(20, 25, U"now")}));
  // The two numbers count differently: #2 is the place in the edit list as given, #1 the place
  // among the sorted spans.
  EXPECT_EQ(run.lines, (Lines{
                           "Post-edit dropped edit #2: find_text not found or ambiguous (find=\u20396 chars\u203a, "
                           "target_excerpt=\u203939 chars\u203a, dispatch_id=d)",
                           // Its position once sorted.
                           "Post-edit dropped edit #1: overlaps previous accepted edit (dispatch_id=d)",
                       }));
}

}  // namespace
}  // namespace corvane::guard
