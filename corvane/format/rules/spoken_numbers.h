#pragma once
// Spoken numbers in a chunk: number words to digits, the word "one" against
// the recogniser's digit "1", and "times N" as a multiplier ("x3"). The two
// context decisions are shared with the commit post-processor, which asks
// them again when a commit boundary splits the phrase.
//
// Both decisions read only a bounded stretch of their contexts: the
// `before` patterns must end at the end of `before`, and are tried on its
// last 64 characters ahead of the blanks that end it; the `after` patterns
// must start at its start, and read up to 64 characters past its leading
// blanks and hyphens. A chunk's cost therefore grows with its length, not
// with its length times its number of candidates. Pure functions; any
// thread.
#include <string>
#include <string_view>

namespace corvane {

// Whether a "one" (or a digit 1) with `before` ending right before it and
// `after` starting right after it is a count: a quantity or unit follows,
// an upper-case code follows, or a number, range word, "#", "$", "no." or a
// label word ("grade", "day", "potassium") or an upper-case code stands
// right before it.
bool one_is_quantity(std::u32string_view before, std::u32string_view after);

// Whether "times N" with `before` ending right before "times" and `after`
// starting right after N is a multiplier: not after a number, a length or a
// noun-making word ("at times", "several times"), and N either closes the
// phrase or counts doses or a span of time (not "times 2 years old").
bool times_is_multiplier(std::u32string_view before, std::u32string_view after);

// Number words from zero to ninety become digits, one word at a time
// ("twenty five" -> "20 5"); a spoken "one" that is a count becomes "1", a
// recogniser "1" that is no count becomes "one". `preceding_text`, the text
// injected right before `text`, is left context only.
std::u32string convert_word_numbers(std::u32string_view text, std::u32string_view preceding_text);

// "times N" that multiplies becomes "xN" ("oriented times 3." -> "oriented
// x3."). The chunk's own text is the only context.
std::u32string normalize_times_multiplier(std::u32string_view text);

}  // namespace corvane
