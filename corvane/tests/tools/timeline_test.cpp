/*
 * Checks how SessionTimeline draws levels and pause changes as text, ten seconds to a line and
 * half a second to a mark.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "corvane/tools/app/timeline.h"

namespace corvane::tools {
namespace {

double at_db(double db) { return std::pow(10.0, db / 20.0); }

TEST(TimelineTest, LevelMarksStepUpEverySevenAndAHalfDecibels) {
  struct Case {
    double rms;
    char mark;
  };
  // A mark's upper edge belongs to it: -45.0 is still ':' and -44.9 is '-'. Zero and negative
  // levels stay blank, and levels above full scale stay '#'.
  const Case cases[] = {
      {0.0, ' '},        {-1.0, ' '},        {at_db(-80), ' '},  {at_db(-60.01), ' '},  {at_db(-59.9), '.'},
      {at_db(-52.4), ':'}, {at_db(-45.0), ':'}, {at_db(-44.9), '-'}, {at_db(-20.0), '*'}, {at_db(-15.0), '*'},
      {at_db(-14.9), '#'}, {1.0, '#'},         {4.0, '#'},
  };
  for (const Case& c : cases) EXPECT_EQ(level_mark(c.rms), c.mark) << c.rms;
}

TEST(TimelineTest, LinesHoldTheLoudestLevelPerMarkAndThePauseChanges) {
  SessionTimeline timeline;
  timeline.level(0.1, at_db(-70));
  timeline.level(0.2, at_db(-20));  // the louder of the same half second
  timeline.level(1.2, at_db(-50));
  timeline.pause(0.3, "speaking");
  timeline.pause(0.4, "speaking");  // no change: not kept
  timeline.pause(1.5, "hard_pause");
  timeline.level(10.4, at_db(-10));
  timeline.pause(11.0, "speaking");
  const std::vector<std::string> lines = timeline.lines();
  ASSERT_EQ(lines.size(), 2u);
  // 1.2 s falls in the third half second, so its ':' stands in column three; the second had no
  // level and stays blank.
  EXPECT_EQ(lines[0], "   0s |* :                 | speaking 0.3, hard_pause 1.5");
  EXPECT_EQ(lines[1], "  10s |#                   | speaking 11.0");
  EXPECT_TRUE(SessionTimeline().lines().empty());
}

}  // namespace
}  // namespace corvane::tools
