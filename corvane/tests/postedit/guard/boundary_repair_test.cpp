/*
 * Pins down the text repairs made where a replacement meets the text around it, and the yes-or-no
 * tests that go with them. Each test walks a local table of rows and compares the function's
 * answer with the row's expected value. The two repairs that return an optional use nullopt for
 * "leave the replacement alone", so an engaged empty string is a different answer. No state is
 * shared, so rows and tests can be reordered freely.
 */
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>

#include "corvane/postedit/guard/boundary_repair.h"

namespace corvane::guard {
namespace {

using Repaired = std::optional<std::u32string>;

TEST(FixDuplicatePunctuation, MarksRepeatedAcrossTheSpanEdges) {
  struct Case {
    const char* name;
    // Holds the target, the start and end of the replaced span, the replacement and, where given,
    // the text that follows the target.
    DuplicatePunctuationInput input;
    Repaired expected;
  };
  // Offsets are half open: in "Pain is better. Next" the span 8 to 14 is "better" and the full
  // stop at 14 stays, so "better." loses its own. Just one mark is dropped per edge, hence "x.."
  // before "." gives "x.". Inserting "." before "." leaves an empty replacement, not nullopt.
  const std::array<Case, 9> cases{{
      {"full stop after the span", {U"Pain is better. Next", 8, 14, U"better."}, U"better"},
      {"full stop before a space", {U"Pain is better. Next", 8, 14, U"better. "}, U"better "},
      {"following text from the context", {U"Pain is better", 8, 14, U"better.", U". Next"}, U"better"},
      {"colon before the span", {U"BP:120", 3, 6, U":120"}, U"120"},
      {"doubled leading colon", {U"BP 120", 3, 6, U"::120"}, U":120"},
      {"double space", {U"x", 0, 1, U"a  b"}, U"a b"},
      {"only the repeated mark", {U"a.", 1, 1, U"."}, U""},
      {"two marks before one", {U"end.", 3, 3, U"x.."}, U"x."},
      {"nothing to repair", {U"Pain is better. Next", 8, 14, U"worse"}, std::nullopt},
  }};
  for (const Case& c : cases) {
    EXPECT_EQ(fix_duplicate_punctuation(c.input), c.expected) << c.name;
  }
}

TEST(StripBoundaryWordDuplication, LeadingWordsRepeatedFromBefore) {
  struct Case {
    std::u32string context;
    std::u32string replacement;
    Repaired expected;
  };
  // Case is ignored and a two-word repeat is cut whole, so "The patient denies" after "the
  // patient" leaves "denies". A three-word repeat is left alone, as is a replacement made up of
  // nothing but the repeat.
  const std::array<Case, 7> cases{{
      {U"they reported that they ", U"they were feeling sick", U"were feeling sick"},
      {U"the patient", U"The patient denies", U"denies"},
      {U"no.", U"No. he is fine", U"he is fine"},
      {U"the cat sat", U"the cat sat down", std::nullopt},
      {U"and then", U"and then", std::nullopt},
      {U"", U"a b", std::nullopt},
      // Lower-casing the dotted capital I gives two characters; the cut
      // still falls right after the repeated word.
      {U"seen in \u0130stanbul", U"\u0130stanbul clinic", U"clinic"},
  }};
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(strip_boundary_word_duplication(cases[i].context, cases[i].replacement), cases[i].expected) << i;
  }
}

TEST(NormalizeSpacingArtifacts, SpacesBeforeMarksAndInnerRuns) {
  struct Case {
    std::u32string old_text;
    std::u32string new_text;
    std::u32string expected;
  };
  // A run already present in the old text, as in "p  q", keeps the runs in the new text, yet the
  // space before a comma still goes. After a line feed, the space before a mark stays: "a\n  ."
  // only shrinks to one space.
  const std::array<Case, 6> cases{{
      {U"x", U"a , b", U"a, b"},
      {U"x", U"a,b  c", U"a,b c"},
      {U"p  q", U"a ,b  c", U"a,b  c"},
      {U"x", U"a\t; b", U"a; b"},
      {U"x", U"a\n  .", U"a\n ."},
      {U"x", U"a\n .", U"a\n ."},
  }};
  for (const Case& c : cases) {
    EXPECT_EQ(normalize_spacing_artifacts(c.old_text, c.new_text), c.expected);
  }
}

TEST(DuplicationTests, RepeatedMarksAndWords) {
  struct Case {
    std::u32string text;
    bool artifact;
    bool adjacent;
  };
  // Repeated words set both flags, while repeated marks such as "wait..." set the first alone. A
  // digit or a non-ASCII character between two equal words separates them.
  const std::array<Case, 13> cases{{
      {U"end . . next", true, false},
      {U"wait...", true, false},
      {U"end., next", false, false},
      {U"the the", true, true},
      {U"The, the", true, true},
      {U"the. The", true, true},
      {U"the\nthe", true, true},
      {U"follow-up follow", true, true},
      {U"x-ray X-ray", true, true},
      {U"the 2 the", false, false},
      {U"the \u00e9 the", false, false},
      {U"the \u00b2 the", false, false},
      {U"the", false, false},
  }};
  for (const Case& c : cases) {
    EXPECT_EQ(introduces_duplicate_boundary_artifact(c.text), c.artifact) << c.text.size();
    EXPECT_EQ(has_adjacent_token_duplication(c.text), c.adjacent) << c.text.size();
  }
  // The old text already holds a repeated word, so the new one is not counted as introduced.
  EXPECT_FALSE(introduces_adjacent_token_duplication(U"the the", U"a a"));
  EXPECT_TRUE(introduces_adjacent_token_duplication(U"the", U"the the"));
}

TEST(IsWhitespaceNormalizedNoop, DiffersInWhiteSpaceOnly) {
  struct Case {
    std::u32string old_text;
    std::u32string new_text;
    bool expected;
  };
  // Identical texts give false: the answer is true only when something changed and the change is
  // white space.
  const std::array<Case, 5> cases{{
      {U"a  b", U"a b", true},
      {U" a b ", U"a b", true},
      {U"a\nb", U"a b", true},
      {U"a b", U"a b", false},
      {U"a b", U"a, b", false},
  }};
  for (const Case& c : cases) {
    EXPECT_EQ(is_whitespace_normalized_noop(c.old_text, c.new_text), c.expected);
  }
}

}  // namespace
}  // namespace corvane::guard
