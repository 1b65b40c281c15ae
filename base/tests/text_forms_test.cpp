/*
 * Pins the exact strings and doubles that the base text helpers return: quoted and escaped text,
 * shortest real numbers, half-even rounding, clipped log text and text lengths. Much of it runs
 * tables of input and expected output through one loop that adds a label to each failure. Two
 * rounding tests instead generate values and compare round_half_even with a second source, either
 * std::nearbyint or the digit-by-digit routine. The tests share no fixture, and the generators
 * have fixed seeds, so each test can run alone. Rounding is compared for exact equality, with the
 * sign bit checked separately where a zero can result.
 */
#include "base/text_forms.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/utf.h"

namespace {

// An empty optional gives None without quotes, while a present string goes through the same
// quoting as plain text, so the missing value and the text "None" stay distinct.
TEST(TextForms, BoolAndNoneTexts) {
  EXPECT_EQ(base::bool_text(true), "True");
  EXPECT_EQ(base::bool_text(false), "False");
  EXPECT_EQ(base::repr_text(std::optional<std::string>{}), "None");
  EXPECT_EQ(base::repr_text(std::optional<std::string>{"x"}), "'x'");
}

// expected holds the UTF-8 bytes of the result, including its quotes; name only labels a failure.
struct ReprCase {
  const char* name;
  std::string utf8;
  std::string expected;
};

// Double quotes are chosen only when the text has a single quote and no double one. With both
// present the quote stays single and only the inner single quotes get a backslash.
TEST(TextForms, ReprTextQuotesAndEscapesTheText) {
  // The text of control characters is built with an explicit length, because its first byte is NUL
  // and would otherwise end the string. Expected values that mix escapes with real non-ASCII bytes
  // are ordinary literals, since a raw literal would keep \xc3 as four characters.
  const std::array cases{
      ReprCase{"empty", "", "''"},
      ReprCase{"plain", "abc", "'abc'"},
      ReprCase{"single quote switches to double", "it's", R"("it's")"},
      ReprCase{"double quote stays single", R"(say "hi")", R"('say "hi"')"},
      ReprCase{"both quotes escape the single", R"(both ' and ")", R"('both \' and "')"},
      ReprCase{"backslash", R"(back\slash)", R"('back\\slash')"},
      ReprCase{"newline, return, tab", "a\nb\rc\td", R"('a\nb\rc\td')"},
      ReprCase{"other ASCII controls and DEL", std::string("\x00\x1f\x7f", 3), R"('\x00\x1f\x7f')"},
      ReprCase{"C1, no-break space, soft hyphen; e-acute kept", "\xc2\x80\xc2\x9f\xc2\xa0\xc2\xad\xc3\xa9",
               "'\\x80\\x9f\\xa0\\xad\xc3\xa9'"},
      ReprCase{"separators and format characters", "\xe2\x80\xa8\xe2\x80\xa9\xe2\x80\x8b\xe2\x80\x83\xef\xbb\xbf",
               R"('\u2028\u2029\u200b\u2003\ufeff')"},
      ReprCase{"private use", "\xee\x80\x80", R"('\ue000')"},
      ReprCase{"unassigned", "\xcd\xb8", R"('\u0378')"},
      ReprCase{"astral non-printable", "\xf3\xa0\x80\x81\xf4\x8f\xbf\xbf", R"('\U000e0001\U0010ffff')"},
      ReprCase{"printable non-ASCII kept", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\xcc\x81",
               "'\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\xcc\x81'"},
      ReprCase{"ill-formed UTF-8 reads as U+FFFD", "a\xff", "'a\xef\xbf\xbd'"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(base::repr_text(c.utf8), c.expected) << c.name;
  }
}

// expected is compared as text, which tells -0.0 from 0.0 and lets NaN be checked, neither of
// which == on doubles could do.
struct RealTextCase {
  double value;
  const char* expected;
};

// Plain notation is used for decimal exponents from -4 to 15. So 0.0001 (exponent -4) becomes "0."
// plus three zeros plus "1", while 1e-05 and 1e16 switch to exponent form with at least two
// exponent digits. A whole number in plain notation gets ".0" appended.
TEST(TextForms, RealTextIsTheShortestRoundTripForm) {
  const std::array cases{
      RealTextCase{0.0, "0.0"},
      RealTextCase{-0.0, "-0.0"},
      RealTextCase{1.5, "1.5"},
      RealTextCase{-2.0, "-2.0"},
      RealTextCase{0.1, "0.1"},
      RealTextCase{0.0001, "0.0001"},
      RealTextCase{1e-05, "1e-05"},
      RealTextCase{1.5e-10, "1.5e-10"},
      RealTextCase{123456789012345.0, "123456789012345.0"},
      RealTextCase{1e16, "1e+16"},
      RealTextCase{1.2345678901234568e+16, "1.2345678901234568e+16"},
      RealTextCase{1e100, "1e+100"},
      RealTextCase{std::numeric_limits<double>::infinity(), "inf"},
      RealTextCase{-std::numeric_limits<double>::infinity(), "-inf"},
      RealTextCase{std::numeric_limits<double>::quiet_NaN(), "nan"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(base::real_text(c.value), c.expected) << c.expected;
  }
}

struct RoundCase {
  double value;
  int ndigits;
  double expected;
};

// For 2.675 to 2 places the product with 100 rounds to 267.5, but its fma error is negative, so
// the result goes down to 2.67. For 0.125 the product 12.5 is exact, the error is zero, and the
// even 12 wins. Negative ndigits use the digit string: 15 to -1 keeps "1", sees a 5 with only
// zeros after it, and goes up to 2e1 because 1 is odd.
TEST(TextForms, RoundHalfEvenOnTheExactBinaryValue) {
  // The last two rows sit on the limit for ndigits. At 323 the smallest subnormal is still
  // rounded, and its first dropped digit is 4, so it becomes zero; at 324 the value is returned
  // without looking at digits.
  const std::array cases{
      RoundCase{2.675, 2, 2.67},  // stored just below 2.675
      RoundCase{1.005, 2, 1.0},
      RoundCase{0.125, 2, 0.12},  // exact tie, to even
      RoundCase{0.375, 2, 0.38},
      RoundCase{0.045, 2, 0.04},
      RoundCase{1.45, 1, 1.4},
      RoundCase{9.995, 2, 9.99},
      RoundCase{0.5, 0, 0.0},
      RoundCase{1.5, 0, 2.0},
      RoundCase{2.5, 0, 2.0},
      RoundCase{3.5, 0, 4.0},
      RoundCase{999.5, 0, 1000.0},  // carry into a new digit
      RoundCase{-1234.5678, 1, -1234.6},
      RoundCase{15.0, -1, 20.0},
      RoundCase{25.0, -1, 20.0},
      RoundCase{35.0, -1, 40.0},
      RoundCase{1250.0, -2, 1200.0},
      RoundCase{1234.5678, -2, 1200.0},
      RoundCase{123.456, -3, 0.0},
      RoundCase{0.1, 20, 0.1},
      RoundCase{1e300, -299, 1e300},
      RoundCase{5e-324, 323, 0.0},
      RoundCase{5e-324, 324, 5e-324},
  };
  for (const auto& c : cases) {
    // Equality treats 0.0 and -0.0 as the same, so this table says nothing about the sign of a
    // zero result.
    EXPECT_EQ(base::round_half_even(c.value, c.ndigits), c.expected) << c.value << " to " << c.ndigits;
  }
}

TEST(TextForms, RoundHalfEvenKeepsSignOfZeroAndNonFinite) {
  // The floor of -0.5 is -1, which is odd, so the tie moves up to 0.0; the sign comes back only
  // through the final copysign.
  EXPECT_TRUE(std::signbit(base::round_half_even(-0.5)));
  EXPECT_TRUE(std::signbit(base::round_half_even(-0.4)));
  EXPECT_TRUE(std::signbit(base::round_half_even(-0.0, 3)));
  // Two integer digits and ndigits -5 leave -3 digits to keep, which gives a zero with the sign of
  // the input.
  EXPECT_TRUE(std::signbit(base::round_half_even(-12.0, -5)));
  EXPECT_FALSE(std::signbit(base::round_half_even(0.4)));
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(base::round_half_even(inf, 2), inf);
  EXPECT_EQ(base::round_half_even(-inf), -inf);
  // NaN compares unequal to itself, so equality cannot be used here.
  EXPECT_TRUE(std::isnan(base::round_half_even(std::numeric_limits<double>::quiet_NaN(), 1)));
  // Only the leading 1 of 1.797...e308 is kept, and the 7 after it rounds it up to 2e308. That is
  // beyond the range of double, so the conversion gives infinity.
  EXPECT_EQ(base::round_half_even(-std::numeric_limits<double>::max(), -308), -inf);
}

// To whole numbers the result must be what the FPU's own round-to-nearest-
// even gives, sign of zero included: halves, their neighbours and values of
// every magnitude up to where doubles hold no fraction any more.
TEST(TextForms, RoundHalfEvenToWholeNumbersAgreesWithTheFpu) {
  std::vector<double> values;
  for (int k = -1000; k <= 1000; ++k) {
    const double half = k + 0.5;
    // half is never zero, so half * 2.0 has the same sign and lies farther out. The two nextafter
    // calls therefore give the neighbours on either side of the tie, which must round in opposite
    // directions.
    values.insert(values.end(), {half, std::nextafter(half, 0.0), std::nextafter(half, half * 2.0)});
  }
  std::mt19937_64 random(41);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  for (int exponent = -3; exponent <= 16; ++exponent) {
    for (int i = 0; i < 200; ++i) values.push_back(unit(random) * std::pow(10.0, exponent));
  }
  // 4503599627370495.5 is 2^52 - 0.5, the largest double with a fraction; its floor is odd, so the
  // tie goes up to 2^52.
  values.insert(values.end(), {4503599627370495.5, -4503599627370495.5, 4503599627370497.0, 1e300, -0.0, 0.0});
  for (const double value : values) {
    // nearbyint follows the current rounding mode, so this holds under the default, round to
    // nearest even.
    const double expected = std::nearbyint(value);
    const double rounded = base::round_half_even(value);
    EXPECT_EQ(rounded, expected) << std::hexfloat << value;
    EXPECT_EQ(std::signbit(rounded), std::signbit(expected)) << std::hexfloat << value;
  }
  // Asking for decimals of a whole number must return it untouched, even where multiplying by the
  // power of ten would pass 2^52.
  for (const double whole : {32.0, -7.0, 1e22, -4503599627370497.0}) {
    for (const int ndigits : {1, 3, 20}) EXPECT_EQ(base::round_half_even(whole, ndigits), whole) << whole;
  }
}

// A few decimals are rounded from the product of the value and 10^ndigits;
// it must answer what the exact decimal digits answer, sign of zero
// included: on the halves (k + 0.5) / 10^n and their neighbours, where
// the product's own rounding error decides, and on values of every
// magnitude the product path takes or hands back.
TEST(TextForms, RoundHalfEvenToAFewDecimalsAgreesWithTheExactDigits) {
  std::vector<double> values;
  std::mt19937_64 random(43);
  std::uniform_int_distribution<std::int64_t> whole(-2000000, 2000000);
  for (int ndigits = 1; ndigits <= 6; ++ndigits) {
    for (int i = 0; i < 300; ++i) {
      // Most such quotients have no exact double, so they land just beside the decimal tie and the
      // sign of the product error decides. 267.5 / 100 is one of them.
      const double half = (static_cast<double>(whole(random)) + 0.5) / std::pow(10.0, ndigits);
      values.insert(values.end(), {half, std::nextafter(half, 0.0), std::nextafter(half, half * 2.0)});
    }
  }
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  for (int exponent = -12; exponent <= 17; ++exponent) {
    for (int i = 0; i < 100; ++i) values.push_back(unit(random) * std::pow(10.0, exponent));
  }
  values.insert(values.end(), {2.675, 0.125, -0.375, 1e-300, 5e-324, 4503599627370495.5, 0.49999999999999994});
  for (const double value : values) {
    // 22 is the largest power the product path accepts. At 15 and 22 many of the larger values
    // pass 2^52 after scaling and must fall back to the digits.
    for (const int ndigits : {1, 2, 3, 4, 6, 9, 15, 22}) {
      const double expected = base::round_half_even_by_digits(value, ndigits);
      const double rounded = base::round_half_even(value, ndigits);
      EXPECT_EQ(rounded, expected) << std::hexfloat << value << " to " << ndigits;
      EXPECT_EQ(std::signbit(rounded), std::signbit(expected)) << std::hexfloat << value << " to " << ndigits;
    }
  }
}

// The limit counts code points, not bytes, and the ellipsis and count come on top of it. For
// "abcd" with limit 3 the cut is fixed at the start of the fourth character, but counting runs on,
// so the suffix gives the full length of 4. Text of exactly the limit is returned without a
// suffix.
TEST(TextForms, LogClipKeepsShortTextWholeAndCutsLongTextAtACodePointWithItsLength) {
  struct Case {
    std::string text;
    std::size_t max_chars;
    std::string clipped;
  };
  const Case cases[] = {
      {"", 3, ""},
      {"abc", 3, "abc"},
      {"abcd", 3, "abc\u2026 (4 chars)"},
      // Four two-byte letters: the cut falls between sequences.
      {"\u00e9\u00e9\u00e9\u00e9", 2, "\u00e9\u00e9\u2026 (4 chars)"},
      {"a\U0001F600b", 2, "a\U0001F600\u2026 (3 chars)"},
      {std::string(900'000, 'x'), base::kLogClipChars,
       std::string(base::kLogClipChars, 'x') + "\u2026 (900000 chars)"},
  };
  for (const Case& c : cases) {
    // The label takes only the first 20 bytes, which keeps the 900,000-character row from flooding
    // the trace.
    SCOPED_TRACE(c.text.substr(0, 20));
    EXPECT_EQ(base::log_clip(c.text, c.max_chars), c.clipped);
  }
  // Stray bytes never make the cut land inside a sequence that follows.
  EXPECT_EQ(base::log_clip("\x80\x80" "ab\u00e9\u00e9", 3), "\x80\x80" "ab\u00e9\u2026 (4 chars)");
}

// Only the count is allowed in the result. One character takes the singular "char", while zero
// takes the plural.
TEST(TextForms, TextShapeGivesTheLengthInCharactersNeverTheWords) {
  struct Case {
    const char* name;
    std::string text;
    std::string shape;
  };
  const Case cases[] = {
      {"empty", "", "\u20390 chars\u203a"},
      {"one character", "a", "\u20391 char\u203a"},
      {"ASCII", "Continue lisinopril 10 mg daily,", "\u203932 chars\u203a"},
      // Two-, three- and four-byte sequences and a combining mark, each one
      // character as the lines' "N chars" count them.
      {"non-ASCII in characters, not bytes", "\u00e9t\u00e9 \u20ac5 \U0001F600e\u0301", "\u203910 chars\u203a"},
      {"ill-formed UTF-8, one U+FFFD a part", "a\xff\xc3", "\u20393 chars\u203a"},
      {"long", std::string(900'000, 'x'), "\u2039900000 chars\u203a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(base::text_shape(c.text), c.shape);
    // The UTF-8 overload decodes and then counts, so decoding first by hand must give the same
    // shape, also for ill-formed bytes.
    EXPECT_EQ(base::text_shape(base::utf8_to_u32(c.text)), c.shape);
  }
}

}  // namespace
