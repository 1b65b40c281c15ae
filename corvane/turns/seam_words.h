#pragma once
// The word shape that the joins at a same-line seam read: a run of ASCII
// letters and digits, optionally continued by an apostrophe or a hyphen and
// more letters and digits ("patient's", "3-day"). Pure; any thread.
#include <string>
#include <string_view>

namespace corvane {

// The last word of `text` in that shape, or the empty text when it holds
// none.
std::u32string last_word(std::u32string_view text);
// The first word of `text` in that shape, or the empty text.
std::u32string first_word(std::u32string_view text);

}  // namespace corvane
