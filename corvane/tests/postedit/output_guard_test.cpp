/*
 * Covers the path of a model's edits through the guard: finding a quote near an anchor, refusing
 * edits that cannot be applied, sorting the rest, and writing bounded log lines about the
 * refusals. The log capture stands beside the returned spans, so the tests check both what was
 * kept and why the others were not.
 */
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/log.h"
#include "corvane/postedit/guard/log_clip.h"
#include "corvane/postedit/guard/span_location.h"
#include "corvane/postedit/guard/validate.h"

namespace corvane::guard {
namespace {

using Range = std::optional<std::pair<std::int64_t, std::int64_t>>;

TEST(LocateFindText, NearestMidpointAndTiesDrop) {
  struct Case {
    std::int64_t anchor;
    const char32_t* find;
    Range expected;
  };
  // "ab ab ab": occurrences at 0, 3 and 6 (midpoints 1, 4, 7).
  const std::array<Case, 6> cases{{
      {0, U"ab", Range{{0, 2}}},
      {4, U"ab", Range{{3, 5}}},
      {8, U"ab", Range{{6, 8}}},
      {2, U"ab", Range{{0, 2}}},  // 1 away from 1, 2 away from 4
      {0, U"zz", std::nullopt},
      {0, U"", std::nullopt},
  }};
  for (const Case& c : cases) {
    EXPECT_EQ(locate_find_text(U"ab ab ab", c.find, c.anchor), c.expected) << c.anchor;
  }
  // Equally near two occurrences: dropped.
  EXPECT_EQ(locate_find_text(U"ab  ab", U"ab", 3), std::nullopt);
}

TEST(ClipForLog, OneBoundedLine) {
  EXPECT_EQ(clip_for_log(std::nullopt), "<none>");
  EXPECT_EQ(clip_for_log("a\r\nb"), "a\\r\\nb");
  EXPECT_EQ(clip_for_log("x\x1b[2Jy\x0b"), "x\\x1b[2Jy\\x0b");
  EXPECT_EQ(clip_for_log("p\u2028q"), "p\\u2028q");
  // The default limit is 1200 characters, and the count in the suffix is what was cut, here 5.
  EXPECT_EQ(clip_for_log(std::string(1205, 'z')), std::string(1200, 'z') + "...<truncated 5 chars>");
  // The limit counts characters, not bytes: each of these takes two bytes in UTF-8, yet two whole
  // ones are kept.
  EXPECT_EQ(clip_for_log("\u00b5\u00b5\u00b5", 2), "\u00b5\u00b5...<truncated 1 chars>");
  // A negative limit acts as 0, so the whole text is cut.
  EXPECT_EQ(clip_for_log("ab", -4), "...<truncated 2 chars>");
}

// Leaves the range at 0 and 0, so the edit is placed by its quote alone.
schemas::DocumentPostEditLLMSpan find(const char32_t* text, const char32_t* replacement) {
  return {text, replacement, "", 0, 0};
}
// Leaves the quote empty, so the edit is placed by its range alone.
schemas::DocumentPostEditLLMSpan at(std::int64_t start, std::int64_t end, const char32_t* replacement) {
  return {U"", replacement, "", start, end};
}

TEST(ValidatePostEditOutput, DropsWhatIsUnsafeAndOrdersTheRest) {
  // Must exist before the guard runs, since the test later reads the lines it has gathered.
  base::log::Capture capture;
  PostEditGuardInput input{
      .target_text = U"Pt has pian, BP 120 today.",
      .protected_spans = {{16, 19, "number"}},
      .max_span_chars = 10,
      .dispatch_id = "d",
      .anchor_offset = 5,
  };
  input.output.changed = true;
  // Edits are numbered from 1 here. Number 7 covers [14,18) and meets the protected [16,19).
  // Number 8 has a short replacement, but its range of 12 characters exceeds the limit of 10.
  // Number 9 finds "ian" at [8,11), inside the range [7,11) already taken by number 2.
  input.output.edits = {
      at(20, 25, U"now"),               // 1: accepted, sorts last
      find(U"pian", U"pain"),           // 2: accepted
      find(U"absent", U"x"),            // 3: not found
      at(5, 3, U"x"),                   // 4: reversed
      at(-1, 2, U"x"),                  // 5: negative
      at(24, 40, U"x"),                 // 6: past the end
      at(14, 18, U"x"),                 // 7: reaches the protected number
      at(0, 12, U"x"),                  // 8: over max_span_chars
      find(U"ian", U"ain"),             // 9: overlaps #2
      find(U"BP", U"BP"),               // 10: unchanged
  };
  const std::vector<PostEditResultSpan> accepted = validate_post_edit_output(input);
  // The result is ordered by start, not by the order of the edits: number 2 comes before number 1.
  EXPECT_EQ(accepted, (std::vector<PostEditResultSpan>{{7, 11, U"pain", ""}, {20, 25, U"now", ""}}));
  const auto lines = capture.messages("corvane.post_edit_common");
  // Stops the test on a wrong count, because the checks below index into the list. Numbers 3 to 10
  // give one line each, so edit n is at lines[n - 3].
  ASSERT_EQ(lines.size(), 8u) << ::testing::PrintToString(lines);
  EXPECT_EQ(lines[0], "Post-edit edit #3 dropped (dispatch_id=d): find text not found once nearest the anchor");
  EXPECT_EQ(lines[4], "Post-edit edit #7 dropped (dispatch_id=d): reaches a protected span");
  EXPECT_EQ(lines[6], "Post-edit edit #9 dropped (dispatch_id=d): overlaps edit #2");
  EXPECT_EQ(lines[7], "Post-edit edit #10 dropped (dispatch_id=d): replacement equals the original text");

  input.preserve_protected_spans = false;
  input.output.edits = {at(14, 18, U"x")};
  EXPECT_EQ(validate_post_edit_output(input).size(), 1u);
}

}  // namespace
}  // namespace corvane::guard
