/*
 * Fixes how UTF-8 is decoded to code points and encoded back, for good input and bad. A table of
 * byte sequences drives the decoder together with the validity check, and the encoder tests cover
 * a round trip and values that have no UTF-8 form. In both directions bad input turns into U+FFFD
 * and is never dropped, so the output of the encoder is valid UTF-8 again.
 */
#include "base/utf.h"

#include <gtest/gtest.h>

#include <array>

namespace {

struct DecodeCase {
  const char* name;
  // Built from a literal, so the view ends at the first NUL; a row with an embedded zero byte
  // would need an explicit length.
  std::string_view utf8;
  std::u32string expected;
  bool valid;
};

// Short name so that the expected lists show at a glance how many replacements a row produces.
constexpr char32_t R = base::kReplacementChar;

// Each ill-formed sequence becomes one U+FFFD per maximal ill-formed subpart:
// the longest prefix of a well-formed sequence, or a single byte when the
// first byte cannot start one.
const std::array<DecodeCase, 21> kDecodeCases{{
    {"ascii", "abc", U"abc", true},
    {"two_byte_lowest", "\xC2\x80", U"\u0080", true},
    {"last_before_surrogates", "\xED\x9F\xBF", U"\uD7FF", true},
    {"literal_replacement_char", "\xEF\xBF\xBD", U"\uFFFD", true},
    {"highest_code_point", "\xF4\x8F\xBF\xBF", U"\U0010FFFF", true},
    {"overlong_two_byte", "\xC0\xAF", {R, R}, false},
    {"overlong_c1_lead", "\xC1\xBF", {R, R}, false},
    {"overlong_three_byte", "\xE0\x80\xAF", {R, R, R}, false},
    {"overlong_four_byte", "\xF0\x80\x80\xAF", {R, R, R, R}, false},
    {"surrogate_high", "\xED\xA0\x80", {R, R, R}, false},
    {"surrogate_low", "\xED\xBF\xBF", {R, R, R}, false},
    {"above_max", "\xF4\x90\x80\x80", {R, R, R, R}, false},
    {"lead_f5", "\xF5\x80\x80\x80", {R, R, R, R}, false},
    {"byte_ff", "a\xFFz", {U'a', R, U'z'}, false},
    {"stray_continuation", "\x80\xBF", {R, R}, false},
    {"truncated_two_byte_at_end", "a\xC3", {U'a', R}, false},
    {"truncated_three_byte_before_ascii", "\xE2\x82"
                                          "A",
     {R, U'A'}, false},
    {"truncated_four_byte_at_end", "\xF0\x9F\x98", {R}, false},
    {"truncated_then_valid", "\xF0\x9F\xC3\xA9", {R, U'\u00E9'}, false},
    // The example sequence from the Unicode standard's discussion of U+FFFD.
    {"standard_example", "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
     {U'a', R, R, R, U'b', R, U'c', R, R, U'd'}, false},
    {"empty", "", U"", true},
}};

// For ED A0 80, the byte A0 cannot follow ED, so ED stands alone and the two stray bytes follow:
// three replacements. F0 9F 98 is a good start cut short, so it gives one.
TEST(Utf8Decode, IllFormedInputBecomesOneReplacementPerMaximalSubpart) {
  for (const DecodeCase& c : kDecodeCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(base::utf8_to_u32(c.utf8), c.expected);
    // Validity cannot be read off the decoded text: a U+FFFD properly encoded in the input decodes
    // to the same character and is valid.
    EXPECT_EQ(base::is_valid_utf8(c.utf8), c.valid);
  }
}

TEST(Utf8Encode, RoundTripsNonBmpText) {
  const std::string utf8 = "note \xF0\x9F\x98\x80 \xF0\x9D\x84\x9E caf\xC3\xA9 \xE4\xB8\xAD";
  const std::u32string text = base::utf8_to_u32(utf8);
  EXPECT_EQ(text, U"note \U0001F600 \U0001D11E caf\u00E9 \u4E2D");
  // The two characters beyond the BMP would take two units each in UTF-16, making 17.
  EXPECT_EQ(text.size(), 15u);  // one element per code point, not per UTF-16 unit
  EXPECT_EQ(base::u32_to_utf8(text), utf8);
  EXPECT_EQ(base::u32_to_utf8(U'\U0010FFFF'), "\xF4\x8F\xBF\xBF");
  // The last code point that fits two bytes: 0x7FF fills all 11 payload bits.
  EXPECT_EQ(base::u32_to_utf8(U'\u07FF'), "\xDF\xBF");
}

TEST(Utf8Encode, SurrogatesAndOutOfRangeValuesBecomeReplacementChar) {
  // Casts are needed because string and character literals cannot spell surrogates or values above
  // 0x10FFFF.
  const std::u32string bad{U'a', static_cast<char32_t>(0xD800), U'b', static_cast<char32_t>(0xDFFF),
                           static_cast<char32_t>(0x110000), static_cast<char32_t>(0xFFFFFFFF)};
  const std::string out = base::u32_to_utf8(bad);
  // The literal is split before the b, which would otherwise be read as a further hex digit of
  // \xBD. Each bad value gives its own replacement, even when several stand in a row.
  EXPECT_EQ(out, "a\xEF\xBF\xBD"
                 "b\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_TRUE(base::is_valid_utf8(out));
  EXPECT_EQ(base::u32_to_utf8(static_cast<char32_t>(0xDC00)), "\xEF\xBF\xBD");
}

}  // namespace
