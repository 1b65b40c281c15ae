/*
 * Pins down where a quoted text is found in a target, how offsets in white-space-collapsed text
 * map back to the original, and which indexes are word boundaries. Each test runs a table of cases
 * through one function. A quote lookup yields either one range or nullopt, and nullopt covers both
 * a quote that is absent and one whose nearest occurrences tie. Offsets count char32_t elements,
 * and ranges are half-open.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "corvane/postedit/guard/span_location.h"

namespace corvane::guard {
namespace {

struct ResolveCase {
  const char* name;
  std::u32string target;
  std::u32string find;
  std::int64_t anchor;
  // Holds the text as it stands in the target, which can differ from the quote: the quote "chest
  // pain" yields "chest\tpain".
  std::optional<LocatedSpan> expected;
};

TEST(ResolveFindTextSpan, StagesAndTheNearestCandidate) {
  // The occurrence whose midpoint, (start + end) / 2 rounded down, lies nearest the anchor wins.
  // In "abc abc" the midpoints are 1 and 5, both 2 away from anchor 3, so the tie gives nullopt;
  // unrounded midpoints of 1.5 and 5.5 would have picked the first. Overlapping occurrences count
  // separately, as [0,2) and [1,3) in "aaa".
  const std::array<ResolveCase, 16> cases{{
      {"two of three letters near 1", U"aaa", U"aa", 1, LocatedSpan{0, 2, U"aa"}},
      {"two of three letters near 2", U"aaa", U"aa", 2, LocatedSpan{1, 3, U"aa"}},
      {"rounded-down midpoints tie", U"abc abc", U"abc", 3, std::nullopt},
      {"distances 3, 5, 5", U"----ab------abab", U"ab", 10, LocatedSpan{12, 14, U"ab"}},
      {"distances 3, 3, 7", U"------ab----ab--ab", U"ab", 10, std::nullopt},
      {"one occurrence however far", U"ab----------", U"ab", 1000, LocatedSpan{0, 2, U"ab"}},
      {"far anchors never overflow", U"ab--ab", U"ab", std::numeric_limits<std::int64_t>::min(),
       LocatedSpan{0, 2, U"ab"}},
      {"trimmed quote", U"pt stable", U"stable ", 0, LocatedSpan{3, 9, U"stable"}},
      {"two spaces find a tab", U"no chest\tpain", U"chest  pain", 0, LocatedSpan{3, 13, U"chest\tpain"}},
      {"a line break finds a space", U"chest pain", U"chest\npain", 0, LocatedSpan{0, 10, U"chest pain"}},
      {"single spaces never collapse", U"chest\npain", U"chest pain", 0, std::nullopt},
      {"a leading space lets them collapse", U"chest\npain", U" chest pain", 0, LocatedSpan{0, 10, U"chest\npain"}},
      {"white space only", U"ab", U" \t", 0, std::nullopt},
      {"empty quote", U"ab", U"", 0, std::nullopt},
      // A no-break space is white space to the collapse, so the range
      // mapped back covers the whole match.
      {"no-break spaces", U"BP\u00a0\u00a0120 stable", U"BP  120", 0, LocatedSpan{0, 7, U"BP\u00a0\u00a0120"}},
      // A start after a run of two white-space characters begins on the
      // match, not inside the run.
      {"start after a double space", U"pain  severe\ttoday", U"severe  today", 0,
       LocatedSpan{6, 18, U"severe\ttoday"}},
  }};
  for (const ResolveCase& c : cases) {
    EXPECT_EQ(resolve_find_text_span(c.target, c.find, c.anchor), c.expected) << c.name;
  }
}

// In the original, b is at 3 and c at 6. Normalized offset 2 lies just after the collapsed space:
// as an end it maps to 2, one past the first space of the run, and as a start to 3, on b itself.
// Offset 99 is held to the original length, 7.
TEST(MapNormalizedOffset, EndsLeaveWhiteSpaceOutAndStartsSkipIt) {
  struct Case {
    std::int64_t norm;
    MappedEdge edge;
    std::int64_t expected;
  };
  // "a  b\u2028\u2028c" collapses to "a b c".
  const std::array<Case, 7> cases{{
      {0, MappedEdge::end, 0},
      {1, MappedEdge::end, 1},
      {2, MappedEdge::end, 2},
      {2, MappedEdge::start, 3},
      {4, MappedEdge::start, 6},
      {5, MappedEdge::end, 7},
      {99, MappedEdge::end, 7},
  }};
  for (const Case& c : cases) {
    EXPECT_EQ(map_normalized_offset_to_original(U"a  b\u2028\u2028c", c.norm, c.edge), c.expected) << c.norm;
  }
}

TEST(IsWordBoundary, LettersAndNumbersAreWordCharacters) {
  struct Case {
    std::u32string text;
    std::int64_t idx;
    // A start is judged by the character before idx, an end by the character at idx.
    BoundarySide side;
    bool expected;
  };
  const std::array<Case, 12> cases{{
      {U"ab", 0, BoundarySide::start, true},
      {U"ab", 1, BoundarySide::start, false},
      {U"a-b", 2, BoundarySide::start, true},
      {U"a'b", 2, BoundarySide::start, true},
      {U"a_b", 2, BoundarySide::start, true},
      {U"a b", 2, BoundarySide::start, true},
      {U"a.b", 2, BoundarySide::start, true},
      {U"\u00e9b", 1, BoundarySide::start, false},
      {U"\u00b2b", 1, BoundarySide::start, false},
      {U"ab", 2, BoundarySide::end, true},
      {U"a,", 1, BoundarySide::end, true},
      {U"ab", 1, BoundarySide::end, false},
  }};
  for (const Case& c : cases) {
    EXPECT_EQ(is_word_boundary(c.text, c.idx, c.side), c.expected) << c.idx;
  }
}

}  // namespace
}  // namespace corvane::guard
