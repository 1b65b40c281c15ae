/*
 * Checks how field edits turn into writes on plain and browser surfaces, how those writes become
 * an undo plan, and how the line breaks of the filled text are verified. The result of
 * planFieldEdits goes into buildFillPlan together with the same reading. Offsets count from the
 * start of the document, so a windowed reading adds its slice offset.
 */
#include "app/dictation/flow/flow_fill_plan.h"

#include <vector>

#include <gtest/gtest.h>


namespace app {
namespace {

// A non-zero slice marks the reading as windowed, and position p in the text then stands at
// document offset slice + p.
FocusedTextInfo readOf(Text text, bool browser, std::int64_t slice = 0) {
  return FocusedTextInfo({.text = std::move(text),
                          .windowed = slice != 0,
                          .textSliceStartOffset = slice,
                          .browserTextPattern = browser});
}

// Placeholder edits on a browser line can merge into one write, while free fields are written
// alone; the last flag tells the two apart.
FlowFieldEdit placeholder(std::int64_t start, std::int64_t end, Text value, Text current) {
  return {RangeEdit{start, end, std::move(value), std::move(current)}, true};
}

FlowFieldEdit freeField(std::int64_t start, std::int64_t end, Text value, Text current) {
  return {RangeEdit{start, end, std::move(value), std::move(current)}, false};
}

// The surfaces more than one case plans over, with their edits.
class FlowFillPlanTest : public ::testing::Test {
 protected:
  // Two placeholders on one line.
  const std::vector<FlowFieldEdit> lineEdits{placeholder(2, 7, U"1", U"{{a}}"), placeholder(10, 15, U"2", U"{{b}}")};
  const FocusedTextInfo plainLine = readOf(U"A {{a}} B {{b}}", false);
  // A free field between two placeholders on one line of a browser field.
  const FocusedTextInfo mixedLine = readOf(U"{{a}} {{f}} {{b}}", true);
  const std::vector<FlowFieldEdit> mixedEdits{placeholder(0, 5, U"A", U"{{a}}"), freeField(6, 11, U"F", U"{{f}}"),
                                              placeholder(12, 17, U"B", U"{{b}}")};
};

TEST_F(FlowFillPlanTest, WritesPerSurface) {
  struct Case {
    const char* name;
    FocusedTextInfo info;
    std::vector<FlowFieldEdit> edits;
    std::vector<RangeEdit> writes;
    // The region spans all the writes in the plain and free-field cases, such as 2 to 15, but is
    // the first write alone where a browser fill with placeholders has several, such as 0 to 7.
    std::int64_t regionStart;
    std::int64_t regionEnd;
  };
  // In the windowed case the line starts at 2 in the text, so at 102, and its 15 characters end at
  // 117. In the mixed line the free field at 6 to 11 cuts the line in three, and the spaces go to
  // the placeholder writes beside it.
  const Case cases[] = {
      {"plain surface: the edits themselves, sorted",
       plainLine,
       {lineEdits[1], lineEdits[0]},
       {{2, 7, U"1", U"{{a}}"}, {10, 15, U"2", U"{{b}}"}},
       2,
       15},
      {"browser: two fields on one line give one whole-line write",
       readOf(U"A {{a}} B {{b}}\nrest", true),
       lineEdits,
       {{0, 15, U"A 1 B 2", U"A {{a}} B {{b}}"}},
       0,
       15},
      {"browser, windowed read: document offsets kept",
       readOf(U"x\nA {{a}} B {{b}}", true, 100),
       {placeholder(104, 109, U"1", U"{{a}}"), placeholder(112, 117, U"2", U"{{b}}")},
       {{102, 117, U"A 1 B 2", U"A {{a}} B {{b}}"}},
       102,
       117},
      {"browser: an empty line between joins the write",
       readOf(U"X {{a}}\n\nY {{b}}\nZ", true),
       {placeholder(2, 7, U"1", U"{{a}}"), placeholder(11, 16, U"2", U"{{b}}")},
       {{0, 16, U"X 1\n\nY 2", U"X {{a}}\n\nY {{b}}"}},
       0,
       16},
      {"browser: a line of text between splits the writes",
       readOf(U"X {{a}}\nmid\nY {{b}}", true),
       {placeholder(2, 7, U"1", U"{{a}}"), placeholder(14, 19, U"2", U"{{b}}")},
       {{0, 7, U"X 1", U"X {{a}}"}, {12, 19, U"Y 2", U"Y {{b}}"}},
       0,
       7},
      {"browser: a free field on the line is written alone, the next write starts after it",
       mixedLine,
       mixedEdits,
       {{0, 6, U"A ", U"{{a}} "}, {6, 11, U"F", U"{{f}}"}, {11, 17, U" B", U" {{b}}"}},
       0,
       6},
      {"browser: free fields only",
       readOf(U"{{f}} {{g}}", true),
       {freeField(6, 11, U"G", U"{{g}}"), freeField(0, 5, U"F", U"{{f}}")},
       {{0, 5, U"F", U"{{f}}"}, {6, 11, U"G", U"{{g}}"}},
       0,
       11},
  };
  for (const Case& c : cases) {
    const FlowFieldEdits plan = planFieldEdits(c.info, c.edits);
    EXPECT_EQ(plan.writes, c.writes) << c.name;
    EXPECT_EQ(plan.regionStart, c.regionStart) << c.name;
    EXPECT_EQ(plan.regionEnd, c.regionEnd) << c.name;
    EXPECT_EQ(plan.regionText, c.info->textBetween(c.regionStart, c.regionEnd)) << c.name;
    EXPECT_EQ(plan.log.has_value(), c.info->browserTextPattern) << c.name;
  }
}

TEST_F(FlowFillPlanTest, BrowserLogLineCountsWritesAndFields) {
  const auto plan = planFieldEdits(readOf(U"X {{a}}\r\n\r\nY {{b}}", true),
                                   {placeholder(2, 7, U"1", U"{{a}}"), placeholder(13, 18, U"2", U"{{b}}")});
  ASSERT_TRUE(plan.log);
  // A CRLF pair counts as one character and one break: 7 + 2 + 7 gives len=16 for the text before
  // the fill, and the two adjacent breaks form one run.
  EXPECT_EQ(plan.log->text, "Flow: browser surface \u2014 1 edit(s) for 2 fields (len=16 breaks=2 runs=1)");
  // CRLF, LF and a lone CR each count as a break: one after a, two after b and one after c make 4
  // breaks in 3 runs.
  EXPECT_EQ(lineBreakSignature(U"a\r\nb\n\nc\r"), "len=7 breaks=4 runs=3");
}

TEST_F(FlowFillPlanTest, UndoPlanShiftsLaterWritesByEarlierLengthChanges) {
  const FlowUndoInfo split = buildFillPlan(U"A ", mixedLine, planFieldEdits(mixedLine, mixedEdits));
  EXPECT_EQ(split->start, 0);
  EXPECT_EQ(split->previousText, U"{{a}} ");
  EXPECT_EQ(split->afterText, U"A ");
  // "A F B" once written: "F" at 2, " B" at 3.
  ASSERT_EQ(split->pieces.size(), 2u);
  // The first write shortens the text by 4, from 6 characters to 2, which moves F from 6 to 2; F's
  // own write takes off 4 more, so the last piece moves from 11 to 3.
  EXPECT_EQ(split->pieces[0]->start, 2);
  EXPECT_EQ(split->pieces[0]->afterText, U"F");
  EXPECT_EQ(split->pieces[1]->start, 3);
  EXPECT_EQ(split->pieces[1]->previousText, U" {{b}}");

  // One write, on any surface, is the region.
  const FlowUndoInfo whole = buildFillPlan(U"1 B 2", plainLine, planFieldEdits(plainLine, lineEdits));
  EXPECT_EQ(whole->start, 2);
  EXPECT_EQ(whole->previousText, U"{{a}} B {{b}}");
  EXPECT_EQ(whole->afterText, U"1 B 2");
  // The plain plan holds two writes, yet its region of 2 to 15 covers both, so the undo needs no
  // pieces.
  EXPECT_TRUE(whole->pieces.empty());
}

TEST_F(FlowFillPlanTest, LineStructureCheck) {
  struct Case {
    const char* name;
    std::optional<FocusedTextInfo> refreshed;
    FlowLogLine line;
  };
  const Case cases[] = {
      {"no refreshed read", std::nullopt,
       {true, "Flow: filled region structure not verifiable (expected[len=3 breaks=1 runs=1], no refreshed read "
              "covering 10-13)"}},
      {"a window that starts after the region", readOf(U"a\nb", false, 11),
       {true, "Flow: filled region structure not verifiable (expected[len=3 breaks=1 runs=1], no refreshed read "
              "covering 10-13)"}},
      {"kept", readOf(U"a\nb tail", false, 10),
       {false, "Flow: filled region line-break structure preserved [len=3 breaks=1 runs=1]"}},
      {"a break lost", readOf(U"xxxxxxxxxxa b", false),
       {false, "Flow: filled region line-break structure changed: expected[len=3 breaks=1 runs=1] "
               "observed[len=3 breaks=0 runs=0]"}},
  };
  // The region checked is 10 to 13. A window from 11 misses its first character, and a slice at 10
  // supplies it whole; in the last case the observed "a b" has the same length of 3, so the break
  // count alone reveals the change.
  for (const Case& c : cases) EXPECT_EQ(verifyLineStructure(U"a\nb", c.refreshed, 10, 13), c.line) << c.name;
}

}  // namespace
}  // namespace app
