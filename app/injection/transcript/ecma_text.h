#pragma once
// White space, trimming and pattern pieces as the commit chunk rules mean
// them. The rules' patterns follow ECMAScript, while base::Regex runs PCRE2
// with Unicode properties, where several shorthands mean something else, so
// the rules spell them out:
//   \s  kEcmaSpaceClass: Zs, TAB to CR, U+FEFF, U+2028, U+2029 (not U+0085)
//   \S  kEcmaNonSpaceClass
//   .   kEcmaLineChar: anything but LF, CR, U+2028 and U+2029
//   \d  [0-9]
//   \b  after a word: (?![A-Za-z0-9_])
//   $   \z: PCRE2's $ also matches before a final line feed
// Trimming removes that white space and U+0085 as well.
#include <initializer_list>
#include <string_view>

#include "app/store/records/text.h"

namespace app {

// The characters of kEcmaSpaceClass, to be spliced into other classes.
inline constexpr std::u32string_view kEcmaSpaceChars =
    U"\\t-\\r\\x{20}\\x{a0}\\x{1680}\\x{2000}-\\x{200a}\\x{2028}\\x{2029}\\x{202f}\\x{205f}\\x{3000}\\x{feff}";
inline constexpr std::u32string_view kEcmaSpaceClass =
    U"[\\t-\\r\\x{20}\\x{a0}\\x{1680}\\x{2000}-\\x{200a}\\x{2028}\\x{2029}\\x{202f}\\x{205f}\\x{3000}\\x{feff}]";
inline constexpr std::u32string_view kEcmaNonSpaceClass =
    U"[^\\t-\\r\\x{20}\\x{a0}\\x{1680}\\x{2000}-\\x{200a}\\x{2028}\\x{2029}\\x{202f}\\x{205f}\\x{3000}\\x{feff}]";
inline constexpr std::u32string_view kEcmaLineChar = U"[^\\n\\r\\x{2028}\\x{2029}]";

// A pattern put together from pieces.
Text patternOf(std::initializer_list<std::u32string_view> pieces);

// ECMAScript's white space and line terminators (\s).
bool isEcmaSpace(char32_t c);
// What trimming removes: ECMAScript's white space and U+0085.
bool isTrimSpace(char32_t c);

TextView trimLeadingSpace(TextView text);
TextView trimTrailingSpace(TextView text);
TextView trimSpace(TextView text);

// `text` without its trailing run of invisible characters (U+200B, U+200C,
// U+200D, U+2060, U+FEFF); only the end is touched.
TextView withoutTrailingInvisibles(TextView text);

}  // namespace app
