/*
 * Checks how dictated numbers are written: number words become digits, "one" and "1" are told
 * apart as count or pronoun, and "times 3" becomes "x3". The decision functions take the text
 * before and after the number and read it in bounded windows, while the converting functions apply
 * such decisions across a chunk. The last test chains word conversion, the multiplier step and
 * unit normalization, and compares a long chunk with its sentences formatted separately.
 */
#include "corvane/format/rules/spoken_numbers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/utf.h"
#include "corvane/format/regex_formatter.h"
#include "corvane/format/rules/number_tables.h"
#include "corvane/format/rules/units.h"

namespace corvane {
namespace {

using base::u32_to_utf8;
using base::utf8_to_u32;

// The preceding text is what stands before the chunk. It informs the decision without appearing in
// the output, and rows for functions that take no such text leave it empty.
struct StepRow {
  const char* input;
  const char* preceding;
  const char* expected;
};

TEST(ConvertWordNumbers, WordsDigitsAndTheWordOne) {
  // Words convert one at a time, so "twenty five" gives "20 5" and not 25. "one" moves both ways:
  // it becomes a digit beside a unit or label, and a lone "1" becomes the word where it is no
  // quantity. In "one one tablet" just the second has a unit after it, giving "one 1 tablet". A
  // preceding "grade" turns "one murmur" into "1 murmur", but a line break after "grade" cuts that
  // link.
  const StepRow rows[] = {
      {"twenty five patients", "", "20 5 patients"},
      {"Seventeen beds", "", "17 beds"},
      {"take one tablet daily", "", "take 1 tablet daily"},
      {"one of the patients", "", "one of the patients"},
      {"1 of the patients", "", "one of the patients"},
      {"I have 1 question", "", "I have one question"},
      {"1 time", "", "one time"},
      {"grade one murmur", "", "grade 1 murmur"},
      {"one murmur", "grade", "1 murmur"},
      {"one murmur", "grade\n", "one murmur"},
      {"one murmur", "", "one murmur"},
      {"one murmur", "the", "one murmur"},
      {"one or two", "", "1 or 2"},
      {"one hundred", "", "1 hundred"},
      {"one one tablet", "", "one 1 tablet"},
      {"someone's one's", "", "someone's one's"},
      {"one", "", "one"},
      {"no. one", "", "no. 1"},
      {"1 ED visit", "", "1 ED visit"},
      {"MRN 1 test", "", "MRN 1 test"},
      // The number-word pass converts whole words from zero to ninety only.
      {"Seventeen", "", "17"},
      {"often hundred thousand", "", "often hundred thousand"},
      {"NINETY", "", "90"},
      {"", "grade", ""},
  };
  for (const StepRow& row : rows) {
    EXPECT_EQ(u32_to_utf8(convert_word_numbers(utf8_to_u32(row.input), utf8_to_u32(row.preceding))), row.expected)
        << row.input << " after \"" << row.preceding << "\"";
  }
}

// The text before is held at "the ", which does not make a quantity by itself, so the outcome
// rests on what follows.
TEST(OneIsQuantity, WhatFollowsDecides) {
  struct Row {
    const char* after;
    bool quantity;
  };
  // Small differences flip the answer: " in 10" is a ratio while " in the" is not, and capitals
  // mark an abbreviation, so " ECG" counts and " ecg" does not. Units match as whole words, so
  // "tablespoon" does not pass by sharing its first letters with "tablet".
  const Row rows[] = {
      {" tablet by mouth", true},
      {"-day", true},
      {" mg", true},
      {" mL", true},
      {" cc", true},
      {".5", true},
      {" to 2", true},
      {" of 3", true},
      {" out of 4", true},
      {" and a half", true},
      {" hundred", true},
      {" ECG", true},
      {"%", true},
      {" q6h", true},
      {"/2", true},
      {" in 10", true},
      {" of them", false},
      {" ecg", false},
      {" more", false},
      {"", false},
      {" in the", false},
      {" tablespoon", false},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(one_is_quantity(U"the ", utf8_to_u32(row.after)), row.quantity) << "after \"" << row.after << "\"";
  }
}

// Here the text after is empty, so the left side alone decides.
TEST(OneIsQuantity, WhatPrecedesDecides) {
  struct Row {
    const char* before;
    bool quantity;
  };
  // Labels must be whole words: "grade " counts but "upgrade " does not, and "one of " counts but
  // "bone of " does not. A dot after the label and a tab as the blank are accepted.
  const Row rows[] = {
      {"grade ", true},  {"Grade. ", true},   {"No. ", true},      {"#", true},         {"$", true},
      {"3/", true},      {"2 to ", true},     {"one of ", true},   {"T2 ", true},       {"potassium ", true},
      {"apgar\t", true}, {"20 ", true},       {"the ", false},     {"someone ", false}, {"I ", false},
      {"", false},       {"upgrade ", false}, {"bone of ", false},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(one_is_quantity(utf8_to_u32(row.before), U""), row.quantity) << "before \"" << row.before << "\"";
  }
}

// The contexts are read in a window next to the word: what lies further
// off does not change the decision, however long the text.
TEST(OneIsQuantity, DistantTextDoesNotDecide) {
  // The filler is one unbroken 5000-character run. Placed between the label or unit and the number
  // it hides them; placed on the far side it changes nothing.
  const std::u32string filler(5000, U'x');
  EXPECT_TRUE(one_is_quantity(filler + U" grade ", U""));
  EXPECT_FALSE(one_is_quantity(U"grade " + filler + U" ", U""));
  EXPECT_TRUE(one_is_quantity(U"", U" mg " + filler));
  EXPECT_FALSE(one_is_quantity(U"", U" " + filler + U" mg"));
  // A label word after a long run of blanks still counts.
  EXPECT_TRUE(one_is_quantity(U"grade" + std::u32string(300, U' '), U""));
}

// The patterns only pick occurrences to be judged; the quantity test comes after. Widening them
// would expose parts of other words or numbers to rewriting.
TEST(SpelledAndBareOne, WhichOccurrencesAreCandidates) {
  const NumberTables& t = number_tables();
  for (const char* text : {"One", "no-one", "one."}) {
    // A hyphen or stop may touch "one", so "no-one" is still a candidate. A letter, underscore or
    // apostrophe may not.
    EXPECT_TRUE(t.SPELLED_ONE_PATTERN.contains(utf8_to_u32(text))) << text;
  }
  for (const char* text : {"someone", "ones", "one's", "_one"}) {
    EXPECT_FALSE(t.SPELLED_ONE_PATTERN.contains(utf8_to_u32(text))) << text;
  }
  // The digit must stand alone between blanks. "1.5", "$1" and "2×1" belong to larger figures, and
  // "1 2" is refused because another number follows.
  for (const char* text : {"take 1 tablet", "the 1 I saw", "1\tday"}) {
    EXPECT_TRUE(t.BARE_DIGIT_ONE_PATTERN.contains(utf8_to_u32(text))) << text;
  }
  for (const char* text : {"11 mg", "1.5 mg", "$1 fee", "#1 item", "1mg", "1 2", "\u20131 x", "2\u00d71 y"}) {
    EXPECT_FALSE(t.BARE_DIGIT_ONE_PATTERN.contains(utf8_to_u32(text))) << text;
  }
}

TEST(NormalizeTimesMultiplier, CountsBecomeMultipliers) {
  // The count is rewritten before a mark, at the end, or before a word such as "weeks" or "doses".
  // It stays when a number or unit comes before, since "5 times 3" is a product, and in phrases
  // such as "at times 2". "times 2 weeks" is a duration and converts, but "times 2 years old" is
  // an age and does not. A number that goes on, as in "3,000" or "3/4", is left whole.
  const StepRow rows[] = {
      {"oriented times 3.", "", "oriented x3."},
      {"oriented times 3", "", "oriented x3"},
      {"lisinopril times 2", "", "lisinopril x2"},
      {"Times 2 weeks", "", "x2 weeks"},
      {"times 2 weeks", "", "x2 weeks"},
      {"times 1.5 days", "", "x1.5 days"},
      {"times 5 doses", "", "x5 doses"},
      {"repeat times 3) then stop", "", "repeat x3) then stop"},
      {"5 times 3", "", "5 times 3"},
      {"2 centimeters times 3", "", "2 centimeters times 3"},
      {"2 cm times 3", "", "2 cm times 3"},
      {"at times 2", "", "at times 2"},
      {"at times 45 year old", "", "at times 45 year old"},
      {"several times 3 patients", "", "several times 3 patients"},
      {"times 2 years old", "", "times 2 years old"},
      {"times 2 year old", "", "times 2 year old"},
      {"times 3 patients", "", "times 3 patients"},
      {"times 3 and alert", "", "times 3 and alert"},
      {"times 3,000 units", "", "times 3,000 units"},
      {"times 3/4", "", "times 3/4"},
      {"times 3x", "", "times 3x"},
      {"sometimes 3.", "", "sometimes 3."},
  };
  for (const StepRow& row : rows) {
    EXPECT_EQ(u32_to_utf8(normalize_times_multiplier(utf8_to_u32(row.input))), row.expected) << row.input;
  }
}

// The arguments are the text on either side of "times" and its number; the number itself is not
// passed. "at" blocks the multiplier when adjacent, and "weeks" permits it when it comes next, but
// neither works across the filler.
TEST(TimesIsMultiplier, DistantTextDoesNotDecide) {
  const std::u32string filler(5000, U'y');
  EXPECT_FALSE(times_is_multiplier(filler + U" at ", U"."));
  EXPECT_TRUE(times_is_multiplier(U"at " + filler + U" ", U"."));
  EXPECT_TRUE(times_is_multiplier(U"oriented ", U" weeks " + filler));
  EXPECT_FALSE(times_is_multiplier(U"oriented ", U" " + filler + U" weeks"));
}

// Every sentence of the long chunk is judged on its own, so formatting the
// whole chunk gives the sentences formatted one by one; the long chunk
// exercises the bounded context windows over 64 KB.
TEST(SpokenNumbers, LongChunkMatchesSentenceBySentence) {
  // Each sentence ends with a stop and a blank, so joining them adds no new word pairs within a
  // sentence.
  const std::vector<std::u32string> sentences = {
      U"take one tablet daily. ", U"oriented times 3. ",    U"give twenty milligrams now. ",
      U"the right one is fine. ", U"at times 2 it hurts. ", U"weight 150 pounds and 1 question. ",
      U"grade one murmur. ",      U"lisinopril times 2. ",  U"one of them. ",
  };
  // Word conversion runs first so that the later steps see digits: "twenty milligrams" reaches the
  // units step as "20 milligrams".
  const auto steps = [](std::u32string_view text) {
    return normalize_units(normalize_times_multiplier(convert_word_numbers(text, U"")));
  };
  std::u32string chunk;
  std::u32string expected;
  // Chunk and expectation grow together, with each sentence formatted without neighbours. A
  // context window that read across a sentence end would make the two differ.
  for (std::size_t i = 0; chunk.size() < 64 * 1024; ++i) {
    const std::u32string& sentence = sentences[i % sentences.size()];
    chunk += sentence;
    expected += steps(sentence);
  }
  EXPECT_EQ(steps(chunk), expected);
  // The full formatter may change more than these three steps do, so this asks just for a
  // non-empty result on the long chunk.
  EXPECT_FALSE(RegexFormatter().format_tagged(chunk).text.empty());
}

}  // namespace
}  // namespace corvane
