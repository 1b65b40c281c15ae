#pragma once
// Facts read from a pattern's text that let `Regex` run less of it.
//
// required_literal: the longest run of literal characters every match of a pattern must
// contain, read from the pattern's text. A run lies in the pattern's top
// level, outside every group, class and quantified atom, so each match
// consumes it character for character, matched under the pattern's own
// options. Whatever the reader is unsure of ends a run, or gives no run at
// all (a top-level alternation, inline options, verbs, \Q...\E, extended
// mode): an empty answer only means nothing is known.
//
// `Regex` skips a whole search when the run does not occur in the subject.
//
// ascii_digit_form: the pattern with \d spelled [0-9] and \D [^0-9]. With
// Unicode properties on, \d is any decimal digit of any script and is
// checked through the property tables at every position, several times
// slower than a range; on a subject whose only digits are ASCII both forms
// match alike, and `Regex` runs this one there. Empty when the pattern has no
// \d or \D, or holds one this rewriting does not follow (\D or a range
// against \d inside a class, \Q...\E, \c).
#include <string>
#include <string_view>

namespace base::detail {

std::u32string required_literal(std::u32string_view pattern, bool extended);

std::u32string ascii_digit_form(std::u32string_view pattern);

// `literal` as a pattern matching exactly that text.
std::u32string escape_literal(std::u32string_view literal);

}  // namespace base::detail
