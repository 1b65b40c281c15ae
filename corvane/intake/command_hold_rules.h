#pragma once
// The questions every command hold rests on: does the pending buffer end on
// a voice command that still waits for its argument, and which
// parameterized command starters may be withheld at all. Pure reads of the
// detector and the registry; no hold timer is consulted, so the answer
// turns the moment the argument arrives.
#include <string>
#include <string_view>
#include <vector>

#include "corvane/commands/registry.h"
#include "corvane/intake/commit_boundary.h"

namespace corvane {

// `pending_stripped` (the buffer's raw text without surrounding
// whitespace) ends on a command awaiting its argument: not a complete
// command, and either a strict prefix of a multi-word command ("go to",
// "start numbered") or ending on a single-word argument starter ("select",
// "Select.") of the detector's holdback words.
bool buffer_is_incomplete_command(const CommitBoundaryDetector& detector, std::u32string_view pending_stripped);

// The last ASCII word of `text` that only non-word characters follow (a
// letter, then up to 31 letters, apostrophes or hyphens); empty when the
// text ends otherwise (on a digit, say).
std::u32string trailing_ascii_word(std::u32string_view text);

// The registry's holdback starter phrases, each as its words normalised
// for command matching; a phrase whose words all normalise away gives none.
std::vector<std::vector<std::u32string>> holdback_starter_tuples(const commands::CommandRegistry& registry);

}  // namespace corvane
