#pragma once
// The last stage of the output guard: the accepted edits in order of
// position, without overlaps, simulated together on the target, with the
// spacing around their slashes normalised.
#include <string>
#include <string_view>
#include <vector>

#include "corvane/records/post_edit_port.h"

namespace corvane::guard {

// Stable by start only: of equal starts the model's earlier edit stays
// first. A span starting before the end of the last one kept is dropped
// with a line that names its position in that order.
std::vector<PostEditResultSpan> order_without_overlaps(std::vector<PostEditResultSpan> accepted,
                                                       std::string_view dispatch_id);

// Applies ordered, disjoint spans one after another to a working copy of
// the target; a span whose replacement, with up to 24 characters around it
// in the working text, shows a repeated mark or word is dropped (and shifts
// nothing). The survivors keep their offsets into `target_text`.
std::vector<PostEditResultSpan> simulate_and_filter_edits(std::u32string_view target_text,
                                                          const std::vector<PostEditResultSpan>& edits,
                                                          std::string_view dispatch_id);

// Spaces and tabs around a slash between two word characters removed
// ("and / or" becomes "and/or"); line breaks stay, since a break beside a
// slash is a line the clinician dictated, and joining it would merge two
// lines of the note.
std::u32string normalize_slash_spacing(std::u32string_view text);

// The result: each span with its slashes normalised, without those that
// then equal the target's text they replace.
std::vector<PostEditResultSpan> finish_accepted(std::u32string_view target_text,
                                                std::vector<PostEditResultSpan> simulated);

}  // namespace corvane::guard
