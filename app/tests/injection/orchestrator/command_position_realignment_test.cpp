#include "app/injection/orchestrator/command_position_realignment.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace app {
namespace {

struct RealignmentCase {
  std::string name;
  Text oldText;
  Text newText;
  std::vector<std::int64_t> positions;
  std::vector<std::int64_t> kept;
  std::vector<std::int64_t> dropped;
};

class RealignmentTest : public ::testing::TestWithParam<RealignmentCase> {};

TEST_P(RealignmentTest, KeepsThePositionsWhoseCharacterStandsUnchanged) {
  const RealignmentCase& c = GetParam();
  const CommandPositionRealignment realigned = realignCommandPositions(c.newText, c.oldText, c.positions);
  EXPECT_EQ(realigned.kept, c.kept);
  EXPECT_EQ(realigned.dropped, c.dropped);
}

INSTANTIATE_TEST_SUITE_P(
    Rewrites, RealignmentTest,
    ::testing::Values(
        RealignmentCase{"no_positions", U"a, b", U"a b", {}, {}, {}},
        RealignmentCase{"same_text_drops_only_out_of_range", U"a, b", U"a, b", {1, -1, 4, 3}, {1, 3}, {-1, 4}},
        // The capital changes the head only; the mark lies in the common tail.
        RealignmentCase{"capitalised_head_keeps_the_tail", U"hello world.", U"Hello world.", {11}, {11}, {}},
        RealignmentCase{"removed_comma_drops_it", U"a, b", U"a b", {1}, {}, {1}},
        // A shorter head moves the tail's marks left by the difference.
        RealignmentCase{"tail_moves_with_a_shorter_head", U"um, so, next line.", U"so, next line.", {6, 17},
                        {2, 13}, {}},
        RealignmentCase{"head_stays_when_the_tail_is_cut", U"a, b start flow c", U"a, b", {1, 9}, {1}, {9}},
        RealignmentCase{"out_of_range_always_dropped", U"a, b.", U"A, b.", {-3, 5, 50}, {}, {-3, 5, 50}},
        // Repeated characters: the tail may not reach into the head, so a
        // position in the changed middle finds no image.
        RealignmentCase{"changed_middle_has_no_image", U"aaXaa", U"aaYaa", {2, 0, 4}, {0, 4}, {2}},
        RealignmentCase{"grown_text_keeps_the_head", U"aa", U"aaa", {0, 1}, {0, 1}, {}},
        RealignmentCase{"non_bmp_counts_one_position", U"\U0001F600 x, y", U"\U0001F600 x y", {0, 3}, {0}, {3}}),
    [](const ::testing::TestParamInfo<RealignmentCase>& info) { return info.param.name; });

}  // namespace
}  // namespace app
