#pragma once
// The only door through which a proposed notation code (for instance one a
// language model suggests) may reach the note: the canonical code when the
// candidate is exactly one legal code of its kind, otherwise nothing. A
// proposer can suggest a code but never author one.
#include <optional>
#include <string>
#include <string_view>

namespace corvane::notation {

// `kind` is "tnm", "rads" or "gleason", compared exactly (case and spaces
// count); any other kind rejects every candidate. The caller gets no reason.
std::optional<std::u32string> validate_notation_candidate(std::string_view kind, std::u32string_view candidate);

}  // namespace corvane::notation
