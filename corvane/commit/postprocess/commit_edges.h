#pragma once
// The start of a commit where the recogniser cut the speech: text that
// repeats the end of what is already typed, stray marks and echoed words
// at the seam, and the mark left behind a formatting-only commit. Pure;
// any thread.
#include <string>
#include <string_view>

#include "corvane/records/models.h"

namespace corvane::postprocess {

// `current` without a start that repeats the end of `previous` (6 to 140
// characters, any case, or one repeated word before more text). The result
// is always a suffix of `current`; without a repeat it is `current` less
// its leading spaces and tabs.
std::u32string trim_overlap_prefix(std::u32string_view previous, std::u32string_view current);
// Where the search for the typed text's last word (a letter and two or
// more letters, digits or hyphens, then only non-word characters) can
// start: no match starts before it, so the search reads only the end of a
// long tail; the tail's size when it holds no ASCII letter or digit.
std::size_t last_word_search_start(std::u32string_view tail);
// Seam artifacts the chunk formatter cannot see: a "degrees" echoed after
// a typed temperature, "new recent labs", and leading marks after a typed
// stop, a line break, a command-produced commit or a list marker. A voiced
// leading mark, or the hop's validated leading join, stays.
std::u32string drop_commit_edge_artifacts(std::u32string_view previous, std::u32string_view current,
                                          const FormattedText* curr_formatted, bool prev_is_command = false,
                                          std::string_view applied_leading_join = {});
// A commit that is only line breaks and trailing ".,!?;:" becomes the bare
// breaks ("\n." -> "\n"); anything else stays.
std::u32string strip_trailing_punct_after_formatting_only(std::u32string_view text);

}  // namespace corvane::postprocess
