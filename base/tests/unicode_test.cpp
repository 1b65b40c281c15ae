/*
 * Checks the Unicode helpers for whitespace, case mapping, normalization and character classes
 * against hand-picked code points and expected strings. Constant tables hold most of the cases,
 * and a loop in a test calls the functions for each row. One test goes through the entire code
 * point range instead, to show that the whitespace set has no extra members. Several tables
 * include values that are not characters, such as 0x110000 or a lone surrogate, to fix what the
 * functions answer for them. The tests change no shared state, so their order does not matter.
 */
#include "base/unicode.h"

#include <gtest/gtest.h>

#include <array>
#include <utility>

namespace {

namespace u = base::unicode;

// c is a raw char32_t, so a row can also hold a value above 0x10FFFF.
struct WhitespaceCase {
  char32_t c;
  bool whitespace;
};

// Rows sit on both sides of the range borders: 0x0008 and 0x000E enclose 0x0009 to 0x000D, and
// 0x1FFF and 0x200B enclose 0x2000 to 0x200A. The array size must follow the rows: too many do not
// compile, while too few leave zeroed entries that would test U+0000.
const std::array<WhitespaceCase, 30> kWhitespaceCases{{
    {0x0009, true},  {0x000D, true},  {0x001C, true},  {0x001F, true},  {0x0020, true},
    {0x0085, true},  {0x00A0, true},  {0x1680, true},  {0x2000, true},  {0x200A, true},
    {0x2028, true},  {0x2029, true},  {0x202F, true},  {0x205F, true},  {0x3000, true},
    // Zero-width and format characters are not whitespace here, although
    // other definitions disagree on some of them.
    {0x200B, false}, {0xFEFF, false}, {0x180E, false}, {0x2060, false}, {0x200C, false},
    {0x0008, false}, {0x000E, false}, {0x001B, false}, {0x0021, false}, {0x0084, false},
    {0x0086, false}, {0x1FFF, false}, {0x2030, false}, {U'a', false},  {0x110000, false},
}};

TEST(Whitespace, MembershipTable) {
  for (const WhitespaceCase& c : kWhitespaceCases) {
    // The cast makes the stream print the code point as a number; since C++20 a narrow stream
    // refuses a char32_t.
    EXPECT_EQ(u::is_whitespace(c.c), c.whitespace) << std::hex << "U+" << static_cast<unsigned>(c.c);
  }
}

// Two checks together prove the sets equal. Each hit must be in the listed set, and the number of
// hits must be the size of that set, so a missing member shows up as a low count.
TEST(Whitespace, NoCodePointOutsideTheListedSetIsWhitespace) {
  // Written out by hand, apart from the function under test, so that the two do not share a
  // mistake. A change to the set must also change the count below.
  auto listed = [](char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
  };
  int count = 0;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (u::is_whitespace(c)) {
      ++count;
      EXPECT_TRUE(listed(c)) << std::hex << "U+" << static_cast<unsigned>(c);
    }
  }
  // 5 (0x09 to 0x0D) + 5 (0x1C to 0x20) + 3 single ones + 11 (0x2000 to 0x200A) + 5 more single
  // ones = 29.
  EXPECT_EQ(count, 29);
}

// The space between the two words must survive each variant, as stripping works only inward from
// the ends.
TEST(Whitespace, StripRemovesOnlyWhitespaceRuns) {
  const std::u32string text = U"\u3000 \t\u001Fword one\u00A0\u2029\n";
  EXPECT_EQ(u::lstrip(text), U"word one\u00A0\u2029\n");
  EXPECT_EQ(u::rstrip(text), U"\u3000 \t\u001Fword one");
  EXPECT_EQ(u::strip(text), U"word one");
  // A zero-width space at the edge stops stripping.
  EXPECT_EQ(u::strip(U" \u200Bx\uFEFF "), U"\u200Bx\uFEFF");
  // Text made up only of whitespace must come out empty, with neither end running past the other.
  EXPECT_EQ(u::strip(U" \t\u2000 "), U"");
  EXPECT_EQ(u::strip(U""), U"");
}

// One row type serves folding, lowering and uppering, because the function to call is part of the
// row.
struct MappingCase {
  const char* name;
  // Must not be null: the loop calls it without a check.
  std::u32string (*fn)(std::u32string_view);
  std::u32string input;
  std::u32string expected;
};

// Gives folding the exact type that MappingCase::fn holds; case_fold is also called with a single
// code point in FullMappingsTable.
std::u32string fold(std::u32string_view s) { return u::case_fold(s); }

// Results can be longer than the input, as sharp s becomes two letters. Lowering a capital sigma
// depends on its place: at the end of a word it gives U+03C2, elsewhere U+03C3, while folding
// gives U+03C3 for all forms. The surrogate in the last row is built with a cast because a literal
// cannot spell it. Keep the size equal to the rows, since a leftover entry would have a null fn.
const std::array<MappingCase, 14> kMappingCases{{
    {"fold_sharp_s", fold, U"Stra\u00DFe", U"strasse"},
    {"fold_capital_sharp_s", fold, U"\u1E9E", U"ss"},
    {"fold_ligature", fold, U"\uFB01le", U"file"},
    {"fold_dotted_capital_i_not_turkic", fold, U"\u0130", U"i\u0307"},
    {"fold_capital_i_not_turkic", fold, U"I", U"i"},
    {"fold_sigmas_alike", fold, U"\u03A3\u03C3\u03C2", U"\u03C3\u03C3\u03C3"},
    {"fold_non_bmp", fold, U"\U00010400", U"\U00010428"},
    {"lower_final_sigma", u::to_lower, U"\u039F\u0394\u039F\u03A3 \u03A3\u039F", U"\u03BF\u03B4\u03BF\u03C2 \u03C3\u03BF"},
    {"lower_dotted_capital_i", u::to_lower, U"\u0130stanbul", U"i\u0307stanbul"},
    {"lower_ascii_and_accents", u::to_lower, U"Dr. \u00C9LODIE M\u00DCLLER", U"dr. \u00E9lodie m\u00FCller"},
    {"upper_sharp_s", u::to_upper, U"stra\u00DFe", U"STRASSE"},
    {"upper_accents", u::to_upper, U"caf\u00E9 na\u00EFve", U"CAF\u00C9 NA\u00CFVE"},
    {"upper_ascii", u::to_upper, U"bp 120/80 mmHg", U"BP 120/80 MMHG"},
    {"lower_keeps_invalid_as_replacement", u::to_lower,
     std::u32string{U'A', static_cast<char32_t>(0xD800), U'\u00C9'}, U"a\uFFFD\u00E9"},
}};

TEST(CaseMapping, FullMappingsTable) {
  for (const MappingCase& c : kMappingCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.fn(c.input), c.expected);
  }
  // Folding a single code point still yields a string, as one code point can become two.
  EXPECT_EQ(u::case_fold(U'\u00DF'), U"ss");
  EXPECT_EQ(u::case_fold(U'\u00C9'), U"\u00E9");
}

// The nfc calls reverse the matching nfd ones. Composing U+01FA takes two steps, A with ring and
// then that letter with acute, so the order of the marks matters.
TEST(Normalization, DecomposesAndRecomposes) {
  // LATIN CAPITAL LETTER A WITH RING ABOVE AND ACUTE: two marks, in order.
  EXPECT_EQ(u::nfd(U"\u01FA"), U"A\u030A\u0301");
  EXPECT_EQ(u::nfc(U"A\u030A\u0301"), U"\u01FA");
  EXPECT_EQ(u::nfc(U"cafe\u0301"), U"caf\u00E9");
  // Marks are put in canonical order (cedilla 202 before acute 230).
  EXPECT_EQ(u::nfd(U"e\u0301\u0327"), U"e\u0327\u0301");
  // Hangul syllables follow an arithmetic rule rather than listed pairs: U+AC00 is the first
  // syllable, made of the first leading consonant and the first vowel.
  EXPECT_EQ(u::nfd(U"\uAC00"), U"\u1100\u1161");
  EXPECT_EQ(u::nfc(U"\u1100\u1161"), U"\uAC00");
  // Text with nothing to decompose or compose must pass through unchanged, beyond the BMP too.
  EXPECT_EQ(u::nfd(U"plain ascii"), U"plain ascii");
  EXPECT_EQ(u::nfc(U"\U0001F600"), U"\U0001F600");
}

// Class 0 means that a character does not take part in reordering. Nonzero classes sort upward,
// which is why 202 comes before 230 in the nfd check above. A value beyond the last code point
// also answers 0.
TEST(Normalization, CombiningClass) {
  EXPECT_EQ(u::combining_class(U'a'), 0);
  EXPECT_EQ(u::combining_class(U'\u0301'), 230);
  EXPECT_EQ(u::combining_class(U'\u0327'), 202);
  EXPECT_EQ(u::combining_class(U'\u05B0'), 10);
  EXPECT_EQ(u::combining_class(U'\u093C'), 7);
  EXPECT_EQ(u::combining_class(static_cast<char32_t>(0x110000)), 0);
}

struct ClassCase {
  char32_t c;
  // Rows fill these flags by position, and the compiler cannot notice two swapped ones, so keep
  // this order in step with the column header of the table.
  bool letter, digit, numeric, alnum, upper, lower, mark, word;
};

// In these rows alnum is true exactly when letter or numeric is, and word adds only the
// underscore. Upper and lower are not limited to letters: the Roman numeral is upper without being
// a letter. Combining marks are neither alnum nor word here.
const std::array<ClassCase, 17> kClassCases{{
    //          L      Nd     N      alnum  upper  lower  mark   word
    {U'A', true, false, false, true, true, false, false, true},
    {U'z', true, false, false, true, false, true, false, true},
    {U'\u00E9', true, false, false, true, false, true, false, true},   // é
    {U'\u00DF', true, false, false, true, false, true, false, true},   // ß
    {U'\u4E2D', true, false, false, true, false, false, false, true},  // CJK, Lo
    {U'\u00AA', true, false, false, true, false, true, false, true},   // ª: Lo, Other_Lowercase
    {U'\U00010400', true, false, false, true, true, false, false, true},
    {U'7', false, true, true, true, false, false, false, true},
    {U'\u0663', false, true, true, true, false, false, false, true},   // Arabic-Indic three
    {U'\u2167', false, false, true, true, true, false, false, true},   // Roman eight: Nl, Other_Uppercase
    {U'\u00BD', false, false, true, true, false, false, false, true},  // one half: No
    {U'\u0301', false, false, false, false, false, false, true, false},
    {U'\u0903', false, false, false, false, false, false, true, false},  // Mc
    {U'_', false, false, false, false, false, false, false, true},
    {U'-', false, false, false, false, false, false, false, false},
    {U'\U0001F600', false, false, false, false, false, false, false, false},
    {static_cast<char32_t>(0x110000), false, false, false, false, false, false, false, false},
}};

TEST(CharacterClasses, Table) {
  for (const ClassCase& c : kClassCases) {
    // The trace names the code point for all eight checks below, which by themselves would show
    // only the failing call.
    SCOPED_TRACE(testing::Message() << std::hex << "U+" << static_cast<unsigned>(c.c));
    EXPECT_EQ(u::is_letter(c.c), c.letter);
    EXPECT_EQ(u::is_decimal_digit(c.c), c.digit);
    EXPECT_EQ(u::is_numeric(c.c), c.numeric);
    EXPECT_EQ(u::is_alnum(c.c), c.alnum);
    EXPECT_EQ(u::is_upper(c.c), c.upper);
    EXPECT_EQ(u::is_lower(c.c), c.lower);
    EXPECT_EQ(u::is_mark(c.c), c.mark);
    EXPECT_EQ(u::is_word_char(c.c), c.word);
  }
}

// Digits by numeric type: decimal digits of any script and the digit forms
// (superscripts), but no fractions, Roman numerals or letters.
TEST(CharacterClasses, DigitsByNumericType) {
  // Being numeric is not enough: one half and Roman eight are numeric in kClassCases but not
  // digits here.
  const std::array<std::pair<char32_t, bool>, 8> cases{{
      {U'7', true},
      {U'\u0663', true},   // Arabic-Indic three
      {U'\u00B2', true},   // superscript two
      {U'\u2460', true},   // circled one
      {U'\u00BD', false},  // one half
      {U'\u2167', false},  // Roman eight
      {U'a', false},
      {static_cast<char32_t>(0x110000), false},
  }};
  for (const auto& [c, digit] : cases) {
    EXPECT_EQ(u::is_digit(c), digit) << std::hex << "U+" << static_cast<unsigned>(c);
  }
}

}  // namespace
