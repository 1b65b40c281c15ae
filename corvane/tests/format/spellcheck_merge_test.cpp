/*
 * Checks how single-word corrections are merged into a text without disturbing the rest of it. The
 * head word helpers tell whether the first word has changed, match_case carries capitalisation
 * over to a replacement, and apply_word_corrections works through a list in order. Its result
 * reports the new text, the corrections that landed and the place of each edit, and one test
 * replays those places to rebuild the text.
 */
#include "corvane/format/spellcheck_merge.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/utf.h"

namespace corvane {
namespace {

using Corrections = std::vector<CorrectionDetail>;

TEST(HeadWord, FirstAsciiLetterWordLowerCased) {
  struct Case {
    std::u32string_view text;
    std::u32string_view head;
  };
  const Case cases[] = {
      {U"", U""},
      {U"3 mg of aspirin", U"mg"},
      {U"O'Brien-Smith said", U"o'brien-smith"},
      {U"12-year-old male", U"year-old"},
      {U"It\u2019s fine", U"it\u2019s"},
      {U"\u00c9cole Mylitis", U"cole"},
      {U"...", U""},
  };
  for (const Case& c : cases) EXPECT_EQ(head_word(c.text), c.head) << base::u32_to_utf8(c.text);
}

TEST(HeadWord, ChangedOnlyWhenTheHeadDiffers) {
  EXPECT_TRUE(head_word_changed(U"mylitis is present", U"myelitis is present"));
  // The change lies in the third word, so the head is the same on both sides.
  EXPECT_FALSE(head_word_changed(U"mylitis is presnt", U"mylitis is present"));
  EXPECT_FALSE(head_word_changed(U"mylitis is", U"Mylitis is"));
  // Neither text has a letter, so both heads are empty and count as equal.
  EXPECT_FALSE(head_word_changed(U"", U"42"));
}

TEST(MatchCase, CarriesTheTemplatesCapitalisation) {
  struct Case {
    std::u32string_view template_text;
    std::u32string_view replacement;
    std::u32string_view expected;
  };
  const Case cases[] = {
      {U"NSAID", U"nsaids", U"NSAIDS"},
      {U"A", U"an", U"An"},
      {U"Mylitis", U"myelitis", U"Myelitis"},
      {U"mylitis", U"McBurney", U"McBurney"},  // nothing is lower-cased
      {U"81", U"mg", U"mg"},
      {U"ASA-81", U"asa", U"ASA"},
      {U"STRASSE", U"stra\u00dfe", U"STRASSE"},  // full upper-casing
      {U"", U"word", U"word"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(match_case(c.template_text, c.replacement), c.expected) << base::u32_to_utf8(c.template_text);
  }
}

// The landed list is spelled out apart from the input because the two differ: an empty reason
// comes back as symspell, a given one is kept, and originals are stripped.
struct MergeCase {
  const char* name;
  std::u32string_view text;
  Corrections corrections;
  std::u32string_view expected;
  Corrections landed;
};

TEST(ApplyWordCorrections, WholeWordsCasePreserving) {
  // ASCII letters next to a match block it, while digits, hyphens and accented letters do not.
  // Each correction replaces one occurrence and searches the text as the earlier ones left it. A
  // second teh correction therefore reaches the second teh, but a second hba1c correction matches
  // the HbA1c just written, since matching ignores case, and the later hba1c stays as it was.
  const MergeCase cases[] = {
      {"capitalised head", U"Mylitis is present.", {{"mylitis", "myelitis", ""}}, U"Myelitis is present.",
       {{"mylitis", "myelitis", "symspell"}}},
      {"inside a longer word", U"mylitises", {{"mylitis", "myelitis", ""}}, U"mylitises", {}},
      {"glued to a digit", U"take 5mg daily", {{"mg", "mcg", "dose"}}, U"take 5mcg daily", {{"mg", "mcg", "dose"}}},
      {"before a hyphen", U"ASA-81 daily", {{"asa", "aspirin", ""}}, U"ASPIRIN-81 daily",
       {{"asa", "aspirin", "symspell"}}},
      {"first occurrence only", U"teh dose and teh rest", {{"teh", "the", ""}}, U"the dose and teh rest",
       {{"teh", "the", "symspell"}}},
      {"repeated correction", U"teh dose and teh rest", {{"teh", "the", ""}, {"teh", "the", ""}},
       U"the dose and the rest", {{"teh", "the", "symspell"}, {"teh", "the", "symspell"}}},
      {"case-only correction twice", U"hba1c and hba1c", {{"hba1c", "HbA1c", ""}, {"hba1c", "HbA1c", ""}},
       U"HbA1c and hba1c", {{"hba1c", "HbA1c", "symspell"}, {"hba1c", "HbA1c", "symspell"}}},
      {"pattern specials", U"a.b c+d (e) a*b", {{"c+d", "cd", ""}, {"(e)", "e", ""}, {"a.b", "ab", ""}},
       U"ab cd e a*b", {{"c+d", "cd", "symspell"}, {"(e)", "e", "symspell"}, {"a.b", "ab", "symspell"}}},
      {"dot is literal", U"axb", {{"a.b", "ab", ""}}, U"axb", {}},
      {"empty and equal skipped", U"the dose", {{"", "x", ""}, {"dose", "", ""}, {"x", "x", ""}, {" x", "x ", ""}},
       U"the dose", {}},
      {"stripped; a case-only change lands", U"the dose", {{" the ", " THE ", ""}}, U"THE dose",
       {{"the", "THE", "symspell"}}},
      {"in order", U"mylitis", {{"mylitis", "myelitis", ""}, {"myelitis", "myelitis x", ""}}, U"myelitis x",
       {{"mylitis", "myelitis", "symspell"}, {"myelitis", "myelitis x", "symspell"}}},
      {"word gone", U"the model rewrote it", {{"mylitis", "myelitis", ""}}, U"the model rewrote it", {}},
      {"non-ASCII letter does not block", U"\u00e9teh", {{"teh", "the", ""}}, U"\u00e9the",
       {{"teh", "the", "symspell"}}},
      {"any script's case", U"\u00c9T\u00c9 ici", {{"\u00e9t\u00e9", "summer", ""}}, U"SUMMER ici",
       {{"\u00e9t\u00e9", "summer", "symspell"}}},
      {"no corrections", U"as is", {}, U"as is", {}},
  };
  for (const MergeCase& c : cases) {
    const WordMerge merge = apply_word_corrections(c.text, c.corrections);
    EXPECT_EQ(base::u32_to_utf8(merge.text), base::u32_to_utf8(c.expected)) << c.name;
    EXPECT_EQ(merge.landed, c.landed) << c.name;
    // Each landed correction has exactly one replacement record, so the two lists can be read side
    // by side by index.
    EXPECT_EQ(merge.replacements.size(), merge.landed.size()) << c.name;
  }
}

TEST(ApplyWordCorrections, ReportsWhereEachReplacementWasMade) {
  const WordMerge merge =
      apply_word_corrections(U"Teh dose of 5mg", {{"mg", "mcg", ""}, {"teh", "the", ""}, {"dose", "dosage", ""}});
  EXPECT_EQ(merge.text, U"The dosage of 5mcg");
  // Each record holds the offset, the removed length and the inserted length, in the order of the
  // corrections and not of the text. Offsets refer to the text at that moment: mg is replaced at
  // 13, although mcg ends up at 15 once dose has grown by two characters.
  EXPECT_EQ(merge.replacements, (std::vector<WordReplacement>{{13, 2, 3}, {0, 3, 3}, {4, 4, 6}}));
  // Replaying the replacements in order rebuilds the text.
  std::u32string replay = U"Teh dose of 5mg";
  // The records carry lengths but no text, so the inserted words are given here in their final
  // case, with The and not the.
  const std::u32string_view inserted[] = {U"mcg", U"The", U"dosage"};
  for (std::size_t i = 0; i < merge.replacements.size(); ++i) {
    const WordReplacement& r = merge.replacements[i];
    // The order matters: with dose replaced first, offset 13 would point at the space before the 5
    // instead of at mg.
    replay.replace(r.offset, r.removed_length, inserted[i]);
  }
  EXPECT_EQ(replay, merge.text);
}

}  // namespace
}  // namespace corvane
