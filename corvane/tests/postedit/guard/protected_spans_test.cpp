/*
 * Tests the offset arithmetic that decides whether an edit may touch a place in the target. Ranges
 * are half-open: start is included and end is not. Protected spans block an edit, editable records
 * admit it within a tolerance, and fresh unedited records mark text still being worked on. The
 * line helpers supply the bounds of the line around an edit.
 */
#include "corvane/postedit/guard/protected_spans.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace corvane::guard {
namespace {

// The defaults describe the freshest state, age 0 and not yet edited, so fence tests need to give
// positions alone.
schemas::SpanMetadata meta(std::int64_t offset, std::int64_t length, std::int64_t age_ms = 0, bool edited = false) {
  schemas::SpanMetadata record;
  record.offset = offset;
  record.length = length;
  record.age_ms = age_ms;
  record.already_post_edited = edited;
  return record;
}

TEST(ProtectedSpans, IntersectionIsHalfOpen) {
  const std::vector<schemas::ProtectedSpan> spans = {{10, 20, "vitals"}};
  struct Case {
    std::int64_t start, end;
    bool expected;
  };
  // An insertion at the span's first offset, 10, is outside it, while one at 11 falls inside.
  const std::array<Case, 5> cases{{{5, 10, false}, {5, 11, true}, {10, 10, false}, {11, 11, true}, {20, 25, false}}};
  for (const Case& c : cases) {
    EXPECT_EQ(intersects_protected(c.start, c.end, spans), c.expected) << c.start << "," << c.end;
  }
  EXPECT_FALSE(intersects_protected(5, 11, {}));
}

TEST(ProtectedSpans, EditableFenceWithinTolerance) {
  // The gap is measured between the nearest ends: a record at 67 of length 5 ends at 72, which is
  // 28 before 100. Empty records and empty edits do not intersect, even when one lies within the
  // other.
  const auto fence = [](std::int64_t offset, std::int64_t length) {
    return std::vector<schemas::SpanMetadata>{meta(offset, length)};
  };
  EXPECT_TRUE(span_intersects_editable_fence(100, 110, fence(138, 5), 28));   // gap 28
  EXPECT_FALSE(span_intersects_editable_fence(100, 110, fence(139, 5), 28));  // gap 29
  EXPECT_TRUE(span_intersects_editable_fence(100, 110, fence(67, 5), 28));    // ends 28 before
  EXPECT_TRUE(span_intersects_editable_fence(100, 110, fence(105, 2), 0));    // overlap
  EXPECT_FALSE(span_intersects_editable_fence(100, 110, fence(105, 0), 28));  // empty record
  EXPECT_FALSE(span_intersects_editable_fence(105, 105, fence(100, 10), 28)); // empty edit
  EXPECT_FALSE(span_intersects_editable_fence(100, 110, {}, 28));
}

TEST(ProtectedSpans, FenceTolerance) {
  struct Case {
    const char* name;
    std::u32string old_text, new_text, target;
    std::int64_t start, end;
    std::int64_t expected;
  };
  const std::u32string long_old = std::u32string(64, U'a') + U",";
  // The base is 28, or 64 when the line starts with a list marker, and a punctuation change adds
  // 16: 28 + 16 = 44 and 64 + 16 = 80. At 65 characters the old text is too long for that
  // addition. "10 mg" reads as a marker, so a quantity line gets 64 too.
  const std::array<Case, 9> cases{{
      {"ordinary", U"pian", U"pain", U"Pt has pian today", 7, 11, 28},
      {"list line", U"pian", U"pain", U"2. Pt has pian", 10, 14, 64},
      {"list with parenthesis", U"pian", U"pain", U"2) pian", 3, 7, 64},
      {"a quantity line", U"pian", U"pain", U"10 mg pian", 6, 10, 64},
      {"section-label colon repair", U"History :", U"History:", U"History :", 0, 9, 44},
      {"punctuation only on a list line", U"a, b", U"a; b", U"3. a, b", 3, 7, 80},
      {"punctuation only, 65 characters", long_old, std::u32string(64, U'a') + U";", long_old, 0, 65, 28},
      {"an empty edit gets no list widening", U"", U"x", U"2. Plan", 3, 3, 28},
      {"without target", U"a, b", U"a; b", U"", 0, 0, 44},
  }};
  for (const Case& c : cases) {
    EXPECT_EQ(editable_fence_tolerance_for_edit(c.old_text, c.new_text, c.target, c.start, c.end), c.expected)
        << c.name;
  }
}

TEST(ProtectedSpans, FreshUneditedStretches) {
  struct Case {
    const char* name;
    schemas::SpanMetadata record;
    std::int64_t start, end;
    bool expected;
  };
  // The age limit of 2200 is inclusive. A record that merely touches the edit's end does not
  // intersect it.
  const std::array<Case, 6> cases{{
      {"age 2200 is fresh", meta(0, 10, 2200), 2, 4, true},
      {"age 2201 is not", meta(0, 10, 2201), 2, 4, false},
      {"already post-edited", meta(0, 10, 0, true), 2, 4, false},
      {"not yet post-edited", meta(0, 10, 0, false), 2, 4, true},
      {"ends where the stretch begins", meta(10, 5), 5, 10, false},
      {"empty stretch", meta(0, 0), 0, 4, false},
  }};
  for (const Case& c : cases) {
    EXPECT_EQ(span_intersects_fresh_unedited_span(c.start, c.end, {c.record}), c.expected) << c.name;
  }
}

TEST(ProtectedSpans, LineHelpers) {
  const std::u32string text = U"abc\ndef";
  EXPECT_EQ(line_bounds(text, 1, 2), (LineBounds{0, 3}));
  // The end offset 4 lies just past the break, on the second line, so the bounds grow to cover
  // both lines.
  EXPECT_EQ(line_bounds(text, 0, 4), (LineBounds{0, 7}));
  EXPECT_EQ(line_bounds(text, 4, 5), (LineBounds{4, 7}));
  EXPECT_EQ(line_bounds(U"ab\rcd", 4, 4), (LineBounds{3, 5}));
  // Offsets outside the text are held inside it.
  EXPECT_EQ(line_bounds(text, -3, 99), (LineBounds{0, 7}));

  // The prefix is what follows the last line break and the suffix is what precedes the first one.
  // A lone carriage return counts as a break.
  EXPECT_EQ(same_line_prefix(U"abc\r\ndef"), U"def");
  EXPECT_EQ(same_line_prefix(U"abc"), U"abc");
  EXPECT_EQ(same_line_prefix(U"abc\n"), U"");
  EXPECT_EQ(same_line_suffix(U"abc\ndef"), U"abc");
  EXPECT_EQ(same_line_suffix(U"\nabc"), U"");
  EXPECT_EQ(same_line_suffix(U"ab\rc\nd"), U"ab");
}

}  // namespace
}  // namespace corvane::guard
