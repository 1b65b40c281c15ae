// The seam word shape and the closed-class tests both seam layers read.
#include "corvane/turns/seam_words.h"

#include <gtest/gtest.h>

#include <array>

#include "base/utf.h"

namespace corvane {
namespace {

TEST(SeamWords, FirstAndLastWordShareOneWordShape) {
  struct Case {
    const char32_t* text;
    const char32_t* first;
    const char32_t* last;
  };
  // A word is a run of ASCII letters and digits joined by single apostrophes or hyphens. Hence the
  // opening apostrophe of "'tis" is left out, "--" separates words, "3.5" begins with "3", and
  // "café" ends at "caf".
  const std::array<Case, 6> cases = {{
      {U"  'tis so", U"tis", U"so"},
      {U"- -- - ", U"", U""},
      {U"seen by Dr.", U"seen", U"Dr"},
      {U"O'Neil don\u2019t 45-year-old", U"O'Neil", U"45-year-old"},
      {U"x--y", U"x", U"y"},
      {U"3.5 caf\u00e9", U"3", U"caf"},
  }};
  for (const Case& c : cases) {
    EXPECT_EQ(first_word(c.text), c.first) << base::u32_to_utf8(c.text);
    EXPECT_EQ(last_word(c.text), c.last) << base::u32_to_utf8(c.text);
  }
  const std::optional<SeamWord> found = find_first_word(U"\n. With");
  ASSERT_TRUE(found);
  // The offset counts from the start of the whole text: line break 0, period 1, space 2, then
  // "With" at 3.
  EXPECT_EQ(found->start, 3u);
}

TEST(SeamWords, TitleCaseNeedsALowerCaseLetter) {
  for (const char32_t* text : {U"With", U"McAllister", U"X-ray", U"I'm", U"  With it"}) {
    EXPECT_TRUE(head_is_title_case(text)) << base::u32_to_utf8(text);
  }
  // One capital alone is ambiguous, so "A" and "I" fail just as "CT" does.
  for (const char32_t* text : {U"CT", U"A", U"I", U"A1", U"with", U"3rd", U"", U"--"}) {
    EXPECT_FALSE(head_is_title_case(text)) << base::u32_to_utf8(text);
  }
}

TEST(SeamWords, ClosedClassTablesCompareCaseFolded) {
  EXPECT_TRUE(is_continuation_head(U"Versus"));
  EXPECT_FALSE(is_continuation_head(U"Andrew"));
  EXPECT_TRUE(is_new_sentence_head(U"WE"));
  EXPECT_TRUE(is_unfinished_tail(U"OLD"));
  // The hyphenated form counts, yet "bold" does not, so a bare "old" suffix is not enough.
  EXPECT_TRUE(is_unfinished_tail(U"5-Year-Old"));
  EXPECT_TRUE(is_unfinished_tail(U"whereas"));
  EXPECT_FALSE(is_unfinished_tail(U""));
  EXPECT_FALSE(is_unfinished_tail(U"bold"));
  // Ties the two tests together: a word added to CONTINUATION_HEADS must also be accepted as an
  // unfinished tail.
  for (const std::u32string_view head : CONTINUATION_HEADS) {
    EXPECT_TRUE(is_unfinished_tail(head)) << base::u32_to_utf8(head);
  }
}

}  // namespace
}  // namespace corvane
