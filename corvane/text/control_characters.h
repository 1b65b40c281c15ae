#pragma once
// Text from outside the engine (a recogniser's words) as the pipeline may
// take it in: the engine owns the control characters of its text (the list
// sentinels, the line feeds of its commands), so none may come from outside,
// and no outside text may reorder what the user sees.
#include <string>
#include <string_view>

namespace corvane {

// `text` without its C0 and C1 control characters other than the line feed
// (U+0000-U+0009, U+000B-U+001F, U+007F-U+009F) and without the
// bidirectional embeddings, overrides and isolates (U+202A-U+202E,
// U+2066-U+2069). A run of removed controls between two characters that are
// not white space leaves one space, so the words on either side never join;
// a removed bidirectional character leaves nothing.
std::u32string without_control_characters(std::u32string_view text);

}  // namespace corvane
