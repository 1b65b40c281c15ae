/*
 * Checks how command phrases become one regular expression, what that expression matches in
 * dictated text, and which folded words the matches contribute. The tests build on each other:
 * first the joined pattern text, then single matches, then the words collected over a whole text.
 * The last test compares two ways of collecting those words, with the full search as the
 * reference.
 */
#include "corvane/commands/phrase_match.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/utf.h"
#include "corvane/commands/phrase_starts.h"

namespace corvane::commands {
namespace {

std::optional<std::u32string> first_match(const base::Regex& re, std::u32string_view text) {
  const auto m = re.search(text);
  if (!m) return std::nullopt;
  // Group 1 has to span the whole match, so the characters around a phrase are tested without
  // becoming part of it.
  EXPECT_EQ(m->str(), m->str(1));
  return std::u32string(m->str(1));
}

TEST(PunctTolerant, JoinsEscapedWordsWithOneOptionalMark) {
  // The joint allows at most one mark and then needs at least one blank. "next, number" and "next
  // number" therefore fit, while "next,number" lacks the blank and "next , number" has it on the
  // wrong side of the mark.
  EXPECT_EQ(punct_tolerant(U"next number"), U"next[^\\w\\s]?\\s+number");
  EXPECT_EQ(punct_tolerant(U"a.b"), U"a\\.b");
  // Outer blanks add nothing, and a run of blanks between words counts as one separator.
  EXPECT_EQ(punct_tolerant(U"  go   to  "), U"go[^\\w\\s]?\\s+to");
}

// An alternation with an empty branch would match at any position, so blank phrases must be
// dropped and an empty set needs a pattern that matches nothing.
TEST(PhrasePattern, BlankPhraseSetsNeverMatch) {
  const auto none = phrase_pattern({});
  const auto blanks = phrase_pattern({U"", U"   "});
  EXPECT_EQ(none, blanks);  // the one shared instance
  for (const std::u32string_view text : {U"", U"anything", U"   "}) {
    EXPECT_FALSE(none->search(text));
    EXPECT_TRUE(matched_words(text, *none).empty());
  }
}

TEST(PhrasePattern, MatchCases) {
  struct Case {
    const char* name;
    std::vector<std::u32string> phrases;
    std::u32string text;
    std::optional<std::u32string> match;
  };
  // In the first case the shorter phrase is given first, yet the longer one must win; otherwise
  // the match would stop at "Go to". In "next.. number" the optional mark takes one dot, and the
  // second dot is not the blank that has to follow.
  const std::vector<Case> cases{
      {"longest_first", {U"go to", U"go to end of line"}, U"Go to end of line now", U"Go to end of line"},
      {"case_ignored", {U"new line"}, U"NEW LINE please", U"NEW LINE"},
      {"plural_is_no_match", {U"comma"}, U"commas", std::nullopt},
      {"inner_is_no_match", {U"comma"}, U"recomma", std::nullopt},
      {"plain", {U"next number"}, U"next number", U"next number"},
      {"comma_between", {U"next number"}, U"Next, number", U"Next, number"},
      {"stop_between", {U"next number"}, U"Next. number", U"Next. number"},
      {"many_spaces", {U"next number"}, U"next   number", U"next   number"},
      {"no_space", {U"next number"}, U"next,number", std::nullopt},
      {"space_before_mark", {U"next number"}, U"next , number", std::nullopt},
      {"two_marks", {U"next number"}, U"next.. number", std::nullopt},
      {"hyphen_joined", {U"next number"}, U"next-number", std::nullopt},
      {"literal_dot", {U"a.b"}, U"a.b", U"a.b"},
      {"dot_is_no_wildcard", {U"a.b"}, U"axb", std::nullopt},
      {"accented_text_unfolded", {U"cafe"}, U"caf\u00E9", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(first_match(*phrase_pattern(c.phrases), c.text), c.match) << c.name;
  }
}

TEST(PhrasePattern, DuplicatePhraseCountsOnce) {
  // Compares the pattern text, so a repeated phrase may not leave a second branch behind.
  EXPECT_EQ(phrase_pattern({U"comma", U"comma"})->pattern(), phrase_pattern({U"comma"})->pattern());
}

TEST(MatchedWords, TrimsEdgePunctuationAndFoldsCase) {
  const auto next_number = phrase_pattern({U"next number"});
  // The result holds single words, not phrases: "Next, number" gives "next" without its comma, and
  // "three" lies outside the match.
  EXPECT_EQ(matched_words(U"Please Next, number three", *next_number), (std::set<std::u32string>{U"next", U"number"}));
  EXPECT_TRUE(matched_words(U"", *next_number).empty());
  const auto quoted = phrase_pattern({U"stra\u00DFe"});
  // Case folding goes further than lower-casing: it turns U+00DF into "ss", so the word comes back
  // as "strasse".
  EXPECT_EQ(matched_words(U"\u201CSTRA\u00DFE\u201D", *quoted), (std::set<std::u32string>{U"strasse"}));
  const auto both = phrase_pattern({U"go to", U"new line"});
  EXPECT_EQ(matched_words(U"go to it, then New line. and go to", *both),
            (std::set<std::u32string>{U"go", U"to", U"new", U"line"}));
}

// Tried only where a match can begin, the pattern covers the same words as
// its full search: texts where a start is easy to miss (a mark or a quote
// before the phrase, a character outside ASCII that matches an ASCII one
// ignoring case, a phrase inside a longer word, the last characters).
TEST(MatchedWords, AtPhraseStartsCoversTheWordsOfTheFullSearch) {
  struct Case {
    std::vector<std::u32string> phrases;
    std::u32string text;
  };
  const std::vector<Case> cases{
      {{U"next number", U"new line", U"comma"}, U"Please Next, number three, new line.comma"},
      {{U"go to", U"go to end of line"}, U"(go to end of line) and \u201Cgo to\u201D"},
      {{U"keep"}, U"\u212Aeep it; KEEP; keeps; unkeep"},
      {{U"stra\u00DFe", U"period"}, U"\u201CSTRA\u00DFE\u201D period"},
      {{U"x", U"new paragraph"}, U"x-ray x new\tparagraph"},
      {{U"comma"}, U"comm"},
  };
  for (const Case& c : cases) {
    const auto pattern = phrase_pattern(c.phrases);
    // The starts and the pattern must come from the same phrases, or a phrase could begin where it
    // is not tried. U+212A, the Kelvin sign, equals "k" when case is ignored, so a scan for ASCII
    // letters alone would miss the first "keep".
    EXPECT_EQ(matched_words(c.text, *pattern, PhraseStarts(c.phrases)), matched_words(c.text, *pattern))
        << base::u32_to_utf8(c.text);
  }
}

}  // namespace
}  // namespace corvane::commands
