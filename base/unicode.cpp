/*
 * Classifies, strips, case-maps and normalises UTF-32 text, with ICU supplying the Unicode data.
 * The case mappings and normalisations share one path: pure ASCII is answered directly, while
 * other text is converted to UTF-16, run through an ICU function and converted back. The
 * predicates that ask ICU about a single code point first keep values above U+10FFFF away from it.
 * Stripping uses a fixed whitespace set and returns views into the caller's text, so that text
 * must outlive the result.
 */
#include "base/unicode.h"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <cstdint>

namespace base::unicode {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool is_scalar(char32_t c) { return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF); }

// ORing the characters together keeps every bit that any of them has set, so one test at the end
// covers the whole text: 0x61 | 0xE9 = 0xE9, which is not below 0x80. Empty text counts as ASCII.
bool all_ascii(std::u32string_view text) {
  char32_t acc = 0;
  for (char32_t c : text) acc |= c;
  return acc < 0x80;
}

// ICU works in UTF-16. Surrogates and out-of-range values in the input become
// U+FFFD so that ICU never sees ill-formed text.
std::u16string to_utf16(std::u32string_view text) {
  std::u16string out;
  out.reserve(text.size() + 8);
  for (char32_t c : text) {
    if (!is_scalar(c)) c = kReplacement;
    if (c < 0x10000) {
      out.push_back(static_cast<char16_t>(c));
    } else {
      // Above U+FFFF a code point takes two units: U+1F600 becomes D83D DE00.
      out.push_back(static_cast<char16_t>(U16_LEAD(c)));
      out.push_back(static_cast<char16_t>(U16_TRAIL(c)));
    }
  }
  return out;
}

std::u32string from_utf16(const char16_t* s, std::size_t n) {
  std::u32string out;
  out.reserve(n);
  std::size_t i = 0;
  while (i < n) {
    UChar32 c;
    // U16_NEXT moves i past one unit or a whole surrogate pair, which is why the loop has no
    // increment of its own.
    U16_NEXT(s, i, n, c);
    out.push_back(static_cast<char32_t>(c));
  }
  return out;
}

// Runs an ICU "preflighting" string function (dest, capacity, src, length,
// &status) with a buffer that grows once if the first guess was too small.
template <typename Fn>
std::u32string run_icu(std::u32string_view text, Fn&& fn) {
  const std::u16string src = to_utf16(text);
  // The first guess leaves a quarter more room plus 4 units, so even a one-unit text (1 + 0 + 4 =
  // 5) can expand without a second call.
  std::u16string dest(src.size() + src.size() / 4 + 4, u'\0');
  UErrorCode status = U_ZERO_ERROR;
  int32_t len = fn(reinterpret_cast<UChar*>(dest.data()), static_cast<int32_t>(dest.size()),
                   reinterpret_cast<const UChar*>(src.data()), static_cast<int32_t>(src.size()), &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    // On overflow ICU still returns the full length it needs, so the second buffer fits exactly.
    // The status must be cleared as well, because ICU functions return at once when handed a
    // failure code.
    dest.assign(static_cast<std::size_t>(len), u'\0');
    status = U_ZERO_ERROR;
    len = fn(reinterpret_cast<UChar*>(dest.data()), static_cast<int32_t>(dest.size()),
             reinterpret_cast<const UChar*>(src.data()), static_cast<int32_t>(src.size()), &status);
  }
  // The mappings cannot fail on well-formed input; should ICU still report
  // an error (out of memory), hand the text back unchanged rather than lose it.
  if (U_FAILURE(status)) return std::u32string(text);
  // Only the first len units are the result; the rest of dest is unused padding.
  return from_utf16(dest.data(), static_cast<std::size_t>(len));
}

std::u32string ascii_map(std::u32string_view text, bool upper) {
  std::u32string out(text);
  for (char32_t& c : out) {
    if (upper) {
      if (c >= U'a' && c <= U'z') c -= 0x20;
    } else if (c >= U'A' && c <= U'Z') {
      c += 0x20;
    }
  }
  return out;
}

// `instance` is the ICU getter for the wanted form and is called only once the text is known to
// need it. The normalizer it returns is a shared object owned by ICU and must not be closed here.
std::u32string normalize(std::u32string_view text, const UNormalizer2* (*instance)(UErrorCode*)) {
  if (all_ascii(text)) return std::u32string(text);  // ASCII is invariant under NFC and NFD
  UErrorCode status = U_ZERO_ERROR;
  const UNormalizer2* norm = instance(&status);
  if (U_FAILURE(status)) return std::u32string(text);
  return run_icu(text, [norm](UChar* dest, int32_t cap, const UChar* src, int32_t len, UErrorCode* st) {
    return unorm2_normalize(norm, src, len, dest, cap, st);
  });
}

// `mask` holds one bit per general category, so a single AND tests a whole group such as all
// letters or all numbers.
bool in_categories(char32_t c, uint32_t mask) {
  if (c > 0x10FFFF) return false;
  return (U_GET_GC_MASK(static_cast<UChar32>(c)) & mask) != 0;
}

}  // namespace

bool is_whitespace(char32_t c) {
  // U+000E..U+001B lie between the two ranges and are not whitespace.
  if (c <= 0x20) return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20);
  if (c < 0x85) return false;
  switch (c) {
    case 0x0085:
    case 0x00A0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      // U+200B, the zero-width space, falls just outside this range and is not stripped.
      return c >= 0x2000 && c <= 0x200A;
  }
}

std::u32string_view lstrip(std::u32string_view text) {
  std::size_t i = 0;
  while (i < text.size() && is_whitespace(text[i])) ++i;
  // For all-whitespace text i equals the size, and substr then gives an empty view rather than
  // throwing.
  return text.substr(i);
}

std::u32string_view rstrip(std::u32string_view text) {
  std::size_t n = text.size();
  while (n > 0 && is_whitespace(text[n - 1])) --n;
  return text.substr(0, n);
}

std::u32string_view strip(std::u32string_view text) { return rstrip(lstrip(text)); }

std::u32string case_fold(std::u32string_view text) {
  // For ASCII, folding and lower-casing are the same mapping. Elsewhere folding can lengthen the
  // text, as ß becomes "ss", so positions in the result need not match the input.
  if (all_ascii(text)) return ascii_map(text, false);
  return run_icu(text, [](UChar* dest, int32_t cap, const UChar* src, int32_t len, UErrorCode* st) {
    return u_strFoldCase(dest, cap, src, len, U_FOLD_CASE_DEFAULT, st);
  });
}

std::u32string case_fold(char32_t c) { return case_fold(std::u32string_view(&c, 1)); }

std::u32string to_lower(std::u32string_view text) {
  if (all_ascii(text)) return ascii_map(text, false);
  return run_icu(text, [](UChar* dest, int32_t cap, const UChar* src, int32_t len, UErrorCode* st) {
    return u_strToLower(dest, cap, src, len, "", st);
  });
}

std::u32string to_upper(std::u32string_view text) {
  if (all_ascii(text)) return ascii_map(text, true);
  return run_icu(text, [](UChar* dest, int32_t cap, const UChar* src, int32_t len, UErrorCode* st) {
    return u_strToUpper(dest, cap, src, len, "", st);
  });
}

std::u32string nfd(std::u32string_view text) { return normalize(text, &unorm2_getNFDInstance); }
std::u32string nfc(std::u32string_view text) { return normalize(text, &unorm2_getNFCInstance); }

int combining_class(char32_t c) {
  if (c > 0x10FFFF) return 0;
  return u_getCombiningClass(static_cast<UChar32>(c));
}

bool is_letter(char32_t c) { return in_categories(c, U_GC_L_MASK); }
bool is_decimal_digit(char32_t c) { return in_categories(c, U_GC_ND_MASK); }
bool is_numeric(char32_t c) { return in_categories(c, U_GC_N_MASK); }
bool is_digit(char32_t c) {
  if (c > 0x10FFFF) return false;
  // Numeric type is not general category: superscript two (U+00B2) passes here but fails
  // is_decimal_digit, while ½ (U+00BD) passes is_numeric but fails here.
  const int type = u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_NUMERIC_TYPE);
  return type == U_NT_DECIMAL || type == U_NT_DIGIT;
}
bool is_alnum(char32_t c) { return in_categories(c, U_GC_L_MASK | U_GC_N_MASK); }
bool is_upper(char32_t c) { return c <= 0x10FFFF && u_isUUppercase(static_cast<UChar32>(c)); }
char32_t simple_lower(char32_t c) {
  // An out-of-range value comes back unchanged, whereas to_lower turns it into U+FFFD.
  if (c > 0x10FFFF) return c;
  return static_cast<char32_t>(u_tolower(static_cast<UChar32>(c)));
}

bool is_lower(char32_t c) { return c <= 0x10FFFF && u_isULowercase(static_cast<UChar32>(c)); }
bool is_mark(char32_t c) { return in_categories(c, U_GC_M_MASK); }
bool is_word_char(char32_t c) { return c == U'_' || in_categories(c, U_GC_L_MASK | U_GC_N_MASK); }

// Unicode encodes each set of decimal digits as one run of ten, zero first,
// and sets that touch are whole runs, so a digit's value is its distance
// from the start of its unbroken stretch of digits, modulo ten.
int decimal_digit_value(char32_t c) {
  if (c >= U'0' && c <= U'9') return static_cast<int>(c - U'0');
  if (!is_decimal_digit(c)) return -1;
  int before = 0;
  // The first test stops the subtraction from wrapping below zero.
  while (c > static_cast<char32_t>(before) && is_decimal_digit(c - static_cast<char32_t>(before) - 1)) {
    ++before;
  }
  // U+0663 has three digits before it, giving 3. U+1D7D8 is the zero of a set that directly
  // follows another, so it counts 10 and gives 0.
  return before % 10;
}

}  // namespace base::unicode
