#include "corvane/format/notation/seam.h"

#include <gtest/gtest.h>

#include <string>

#include "corvane/tests/format/notation/notation_test_text.h"

namespace corvane::notation {
namespace {

using test::u32;
using test::u8;

struct Row {
  std::string tail;
  std::string commit;
  std::string new_text;
  int delete_count;
  bool join;
  SeamLimits limits = {};
};

const std::string kBlanks50(50, ' ');

TEST(SeamNormalization, RepairsOnlyACodeThatStraddlesTheSeam) {
  const Row rows[] = {
      // Refusals return the commit as it came.
      {"", "N0", "N0", 0, false},
      {"staged pT2", "", "", 0, false},
      {"staged pT2\n", "N0", "N0", 0, false},
      {"staged pT2\r", "N0", "N0", 0, false},
      {"staged pT2", "\nN0", "\nN0", 0, false},
      {"staged pT2", ", ", ", ", 0, false},
      {"staged pT2", ".", ".", 0, false},
      {"stage T2 N1.", "M0", "M0", 0, false},
      {"staged T2?", "N0", "N0", 0, false},
      {"total T3", "N0", "N0", 0, false},
      // A canonical first half needs no back-delete, only a join.
      {"staged pT2", "N0", "N0", 0, true},
      {"staged pT2", " N0", "N0", 0, true},
      {"staged pT2N0", "M0", "M0", 0, true},
      // The on-screen half differs from the canonical form.
      {"staged PT2", "N0", "pT2N0", 3, false},
      {"staged pT2 ", "N0", "N0", 1, false},
      {"staged cT4d", "CN3 M1", " cN3 M1", 0, false},
      // The period of an open T fragment is the one sentence mark crossed.
      {"staged PT.", "2 PN1A", "pT2 pN1a", 3, false},
      {"staged PT.  ", "2 PN1A", "pT2 pN1a", 5, false},
      // Already canonical across the seam.
      {"staged cT4d", "cN3 M1", "cN3 M1", 0, false},
      // Codes wholly on one side are not this step's business.
      {"staged PT2 PN1", "and more", "and more", 0, false},
      {"staged as", "PT2 PN1", "PT2 PN1", 0, false},
      {"staged as", "gleason 3 plus 4", "gleason 3 plus 4", 0, false},
      // The other rules straddle the seam the same way.
      {"birads", "4a noted", "BI-RADS 4A noted", 6, false},
      {"BI-RADS", "4a noted", " 4A noted", 0, false},
      {"gleason 3 plus", "4 today", "Gleason 3+4=7 today", 14, false},
      {"Gleason 3+", "4 today", "4=7 today", 0, true},
      // Only the window and the current line are seen.
      {"staged PT2" + kBlanks50, "N0", "N0", 0, false},
      {"staged PT2" + kBlanks50, "N0", "N0", 0, false, {.window = 60}},
      {"staged PT2" + kBlanks50, "N0", "pT2N0", 53, false, {.window = 60, .max_delete = 53}},
      {"staged PT2\n ", "N0", "N0", 0, false},
      // A back-delete of exactly max_delete is allowed, one more is not.
      {"staged PT2", "N0", "pT2N0", 3, false, {.max_delete = 3}},
      {"staged PT2", "N0", "N0", 0, false, {.max_delete = 2}},
      // Limits that would turn the last 0 characters into the whole tail.
      {"staged PT2", "N0", "N0", 0, false, {.window = 0}},
      {"staged PT2", "N0", "N0", 0, false, {.window = -5}},
      {"staged PT2", "N0", "N0", 0, false, {.max_delete = -1}},
  };
  for (const Row& row : rows) {
    const SeamNormalization got = apply_seam_normalization(u32(row.tail), u32(row.commit), row.limits);
    const std::string label = "'" + row.tail + "' + '" + row.commit + "'";
    EXPECT_EQ(u8(got.new_text), row.new_text) << label;
    EXPECT_EQ(got.delete_preceding_count, row.delete_count) << label;
    EXPECT_EQ(got.should_join_previous, row.join) << label;
    const SeamEdit edit = seam_normalization(u32(row.tail), u32(row.commit), row.limits);
    EXPECT_EQ(edit, (SeamEdit{got.new_text, got.delete_preceding_count})) << label;
  }
}

TEST(SeamNormalization, TheRepairPutsTheCanonicalCodeBeforeTheCaret) {
  // Applying the result as the post-processor does: delete, then inject,
  // with a space unless a join is asked for or the text brings its own.
  struct Case {
    const char* tail;
    const char* commit;
    const char* screen;
  };
  const Case cases[] = {
      {"The tumour was staged PT.", "2 PN1A, margins clear", "The tumour was staged pT2 pN1a, margins clear"},
      {"staged pT2", "N0 M0", "staged pT2N0M0"},
      {"staged cT4d", "CN3 M1", "staged cT4d cN3 M1"},
      {"bi rads", "category 4 b", "BI-RADS Category 4B"},
  };
  for (const Case& c : cases) {
    const std::u32string tail = u32(c.tail);
    const SeamNormalization got = apply_seam_normalization(tail, u32(c.commit));
    std::u32string screen = tail.substr(0, tail.size() - static_cast<std::size_t>(got.delete_preceding_count));
    const bool needs_space = !got.should_join_previous && !got.new_text.empty() && got.new_text.front() != U' ' &&
                             !screen.empty() && screen.back() != U' ';
    if (needs_space) screen += U' ';
    screen += got.new_text;
    EXPECT_EQ(u8(screen), c.screen) << c.tail << " + " << c.commit;
  }
}

}  // namespace
}  // namespace corvane::notation
