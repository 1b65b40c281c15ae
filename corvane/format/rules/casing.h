#pragma once
// Sentence casing and the repair of letter designators whose casing an
// earlier step or the recogniser changed. Pure.
#include <string>
#include <string_view>

namespace corvane::rules {

// Upper-cases a lower-case ASCII letter after . ! ? and whitespace, after
// line breaks and, unless `no_auto_punctuation`, the first letter of a word
// after a colon and blanks. A period after a lone letter ("e.g. so") or
// before "and", "but" or "or" ends no sentence; a protected unit token after
// a colon keeps its casing. The text's first letter is never touched.
std::u32string capitalize_after_sentence(std::u32string_view text, bool no_auto_punctuation);

// The litre symbol "l" standing alone becomes "L", a vitamin letter is
// upper-cased ("vitamin b12" -> "vitamin B12"), and a bare "b12" becomes
// "B12".
std::u32string fix_letter_designator_casing(std::u32string_view text);

}  // namespace corvane::rules
