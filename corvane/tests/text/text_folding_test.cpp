/*
 * Tests accent folding at three levels: whole strings, single characters with their bounded memo,
 * and the lower-cased keys and word pieces built from folded text. The string tables fix which
 * characters change and that the length never does, which is what lets a position found in folded
 * text be used on the original. The memo is shared between threads and outlives a single test, so
 * the memo tests first fill it or use characters of their own choice.
 */
#include <array>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/regex.h"
#include "corvane/text/text_folding.h"

namespace corvane {
namespace {

struct FoldCase {
  const char* name;
  std::u32string text;
  std::u32string expected;
};

void PrintTo(const FoldCase& c, std::ostream* os) { *os << c.name; }

// Characters with a canonical decomposition fold to their base, through several steps if needed:
// U+01FA carries a ring and an acute and still ends as A. Compatibility forms such as the fi
// ligature stay, as do Hangul syllables and letters without a decomposition. Combining marks that
// are already separate stay too, since dropping them would shorten the text.
const std::array<FoldCase, 27> kFoldCases{{
    {"empty", U"", U""},
    {"ascii_unchanged", U"Colon, period.", U"Colon, period."},
    {"o_circumflex", U"c\u00F4lon", U"colon"},
    {"i_diaeresis_e_acute", U"na\u00EFve caf\u00E9", U"naive cafe"},
    {"n_tilde", U"\u00F1", U"n"},
    {"capital_c_cedilla", U"\u00C7", U"C"},
    {"capital_a_ring", U"\u00C5", U"A"},
    {"a_ring_acute_two_marks", U"\u01FA", U"A"},
    {"greek_alpha_tonos", U"\u03AC", U"\u03B1"},
    {"cyrillic_short_i", U"\u0439", U"\u0438"},
    {"kana_ga", U"\u304C", U"\u304B"},
    {"kelvin_sign", U"\u212A", U"K"},
    {"ohm_sign", U"\u2126", U"\u03A9"},
    {"angstrom_sign", U"\u212B", U"A"},
    {"greek_question_mark", U"\u037E", U";"},
    {"sharp_s", U"Stra\u00DFe", U"Stra\u00DFe"},
    {"letters_without_decomposition", U"\u00E6\u00F8\u0142\u0111\u0131\u00B5",
     U"\u00E6\u00F8\u0142\u0111\u0131\u00B5"},
    {"compatibility_forms", U"\uFB01\u00BD\u00B2\u2460", U"\uFB01\u00BD\u00B2\u2460"},
    {"hangul_syllable", U"\uD55C", U"\uD55C"},
    {"lone_combining_mark", U"\u0301", U"\u0301"},
    {"precomposed_pair_of_marks", U"\u0344", U"\u0344"},
    {"decomposed_marks_stay", U"e\u0301", U"e\u0301"},
    {"emoji_unchanged", U"ok \U0001F600", U"ok \U0001F600"},
    {"mixed", U"Beh\u00E7et e\u0301 \uD55C \U0001F600 \u00F4", U"Behcet e\u0301 \uD55C \U0001F600 o"},
    {"vietnamese_two_marks", U"Vi\u1EC7t", U"Viet"},
    {"capital_i_dot", U"\u0130", U"I"},
    {"non_character_private_use", U"\uE000", U"\uE000"},
}};

class FoldDiacriticsTest : public ::testing::TestWithParam<FoldCase> {};

TEST_P(FoldDiacriticsTest, FoldsToExpectedTextOfTheSameLength) {
  const FoldCase& c = GetParam();
  const std::u32string folded = fold_diacritics(c.text);
  EXPECT_EQ(folded, c.expected);
  // One character in, one character out; the position test below depends on it.
  EXPECT_EQ(folded.size(), c.text.size());
}

INSTANTIATE_TEST_SUITE_P(Cases, FoldDiacriticsTest, ::testing::ValuesIn(kFoldCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The match covers 19 to 24 in both strings. Were the Hangul syllable decomposed or the separate
// accent dropped, the offsets would shift and the cut would miss the word.
TEST(FoldDiacriticsTest, PositionFoundInFoldedViewCutsTheOriginalText) {
  const std::u32string text = U"Findings \uD55C e\u0301 then c\u00F4lon here";
  const std::u32string folded = fold_diacritics(text);
  static const base::Regex colon(U"colon");
  const auto m = colon.search(folded);
  ASSERT_TRUE(m);
  EXPECT_EQ(text.substr(m->start(), m->end() - m->start()), U"c\u00F4lon");
  EXPECT_EQ(text.substr(m->end()), U" here");
}

// Filling with as many fresh characters as the memo holds pushes out whatever earlier tests left,
// so the order of use is known: kFirst is the oldest, kFirst + 1 the next.
TEST(FoldCharTest, MemoKeepsAtMostCapacityAndEvictsLeastRecentlyUsed) {
  // Fill the memo with fresh characters from the CJK block (no decomposition).
  constexpr char32_t kFirst = 0x4E00;
  const std::size_t capacity = detail::kFoldMemoCapacity;
  for (std::size_t i = 0; i < capacity; ++i) {
    const char32_t c = kFirst + static_cast<char32_t>(i);
    EXPECT_EQ(fold_char(c), c);
  }
  EXPECT_EQ(detail::fold_memo_size(), capacity);
  // Touch the oldest one, then add one more: the second oldest goes.
  EXPECT_EQ(fold_char(kFirst), kFirst);
  // Reading kFirst again made it the newest entry, so this insertion has to evict kFirst + 1.
  EXPECT_EQ(fold_char(U'\u00F4'), U'o');
  EXPECT_EQ(detail::fold_memo_size(), capacity);
  EXPECT_TRUE(detail::fold_memo_contains(kFirst));
  EXPECT_FALSE(detail::fold_memo_contains(kFirst + 1));
  EXPECT_TRUE(detail::fold_memo_contains(U'\u00F4'));
  // An evicted character is folded again correctly.
  EXPECT_EQ(fold_char(kFirst + 1), kFirst + 1);
}

// A plain ASCII letter is folded without taking a slot from characters that need the lookup.
TEST(FoldCharTest, AsciiNeverEntersTheMemo) {
  EXPECT_EQ(fold_char(U'q'), U'q');
  EXPECT_FALSE(detail::fold_memo_contains(U'q'));
}

TEST(FoldCharTest, ConcurrentCallersGetCorrectFolds) {
  // More distinct characters than the memo holds, so threads evict each
  // other's entries while they read.
  const std::u32string expected_accents = U"AAAAAA";
  std::vector<std::thread> threads;
  // Each thread writes only its own element, so the counters need no lock; they are read after the
  // joins.
  std::vector<int> failures(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &failures, &expected_accents] {
      for (int round = 0; round < 3; ++round) {
        // Gives each thread its own 1500 characters: thread 0 starts at 0x4E00 and thread 3 ends
        // at 0x4E00 + 5999, still inside the CJK block, where folding changes nothing.
        const auto first = static_cast<char32_t>(0x4E00 + t * 1500);
        for (char32_t c = first; c < first + 1500; ++c) {
          if (fold_char(c) != c) ++failures[t];
        }
        // These six are common to all threads, so the same entries are also looked up and inserted
        // concurrently.
        if (fold_diacritics(U"\u00C0\u00C1\u00C2\u00C3\u00C4\u00C5") != expected_accents) ++failures[t];
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures, (std::vector<int>{0, 0, 0, 0}));
  EXPECT_LE(detail::fold_memo_size(), detail::kFoldMemoCapacity);
}

// In each row `letters` equals the `pieces` joined together; the pieces only add where the text
// was split.
struct LettersCase {
  const char* name;
  std::u32string text;
  std::u32string letters;
  std::vector<std::u32string> pieces;
};

void PrintTo(const LettersCase& c, std::ostream* os) { *os << c.name; }

const std::array<LettersCase, 13> kLettersCases{{
    {"empty", U"", U"", {}},
    {"punctuation_only", U"--, !?", U"", {}},
    {"behcet_apostrophe", U"Beh\u00E7et's", U"behcets", {U"behcet", U"s"}},
    {"behcets_plain", U"behcets", U"behcets", {U"behcets"}},
    {"micro_stays_em_dash_goes", U"5\u00B5g\u2014dose", U"5\u00B5gdose", {U"5\u00B5g", U"dose"}},
    {"decomposed_mark_removed", U"e\u0301", U"e", {U"e"}},
    // Lower-casing gives i + U+0307; the mark is no word character, so it
    // splits the pieces while the letters key simply drops it.
    {"capital_i_dot_above", U"\u0130stanbul", U"istanbul", {U"i", U"stanbul"}},
    {"hyphenated_compound", U"acute-on-chronic", U"acuteonchronic", {U"acute", U"on", U"chronic"}},
    {"underscore_splits", U"left_right", U"leftright", {U"left", U"right"}},
    {"letter_between_hyphen_runs", U"---x---", U"x", {U"x"}},
    {"superscript_and_fraction_are_numbers", U"a\u00B2\u00BD", U"a\u00B2\u00BD", {U"a\u00B2\u00BD"}},
    {"final_sigma", U"\u039F\u0394\u039F\u03A3", U"\u03BF\u03B4\u03BF\u03C2", {U"\u03BF\u03B4\u03BF\u03C2"}},
    {"accented_command_word", U"  C\u00D4LON. ", U"colon", {U"colon"}},
}};

class FoldedLettersTest : public ::testing::TestWithParam<LettersCase> {};

// Both functions run on the same input, so a change to folding or to what counts as a word
// character shows up in the key and in the split alike.
TEST_P(FoldedLettersTest, LettersAndPiecesOfTheLowerCasedFoldedText) {
  const LettersCase& c = GetParam();
  EXPECT_EQ(folded_letters(c.text), c.letters);
  EXPECT_EQ(folded_word_pieces(c.text), c.pieces);
}

INSTANTIATE_TEST_SUITE_P(Cases, FoldedLettersTest, ::testing::ValuesIn(kLettersCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace corvane
