#pragma once
// The recogniser puts pause punctuation after spoken list commands ("insert
// bullet list." or "next item, patient"). Left in place, the sentinel's later
// removal would leave a line break followed by that comma, and a bullet with
// a comma would be injected. Pure.
#include <string>
#include <string_view>

namespace corvane::rules {

// Every list sentinel followed by optional blanks, a run of . , ! ? ; : and
// optional blanks becomes the bare sentinel, wherever it stands.
std::u32string strip_trailing_punct_after_formatting_sentinels(std::u32string_view text);

}  // namespace corvane::rules
