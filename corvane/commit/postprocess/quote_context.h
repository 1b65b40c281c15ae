#pragma once
// Whether a double quotation mark typed after some text closes a quotation
// still open there: both ends of a quotation are dictated the same way, so
// the marks already in the current sentence decide. Only the straight
// double quotation mark counts. Pure; any thread.
#include <string_view>

namespace corvane::postprocess {

// The "." at `index` of `text` ends a title or a dotted initial ("Dr.",
// "H. pylori") rather than a sentence; false for an index outside the text.
bool is_abbreviation_period(std::u32string_view text, std::size_t index);
// The quote that follows `context_before` and `emitted` (the text already
// produced) closes an open quotation; `remainder` is what follows the
// quote. After an opening bracket or a line break it opens.
bool quote_is_closing(std::u32string_view context_before, std::u32string_view emitted,
                      std::u32string_view remainder);

}  // namespace corvane::postprocess
