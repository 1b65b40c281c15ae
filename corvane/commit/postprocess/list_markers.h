#pragma once
// A numbered-list marker at the start of a commit: the recogniser writes a
// spoken "number nine" as "9," or "9:", which is repaired to "9." only where
// a list item can start, so that numeric prose ("5, 10 and 15") stays. Two
// tiers of evidence: with no dictated list open only a labelled item
// ("9, Kidney disease:") is repaired; while one is open, "9, word",
// "9: word" and a bare "9," count too.
//
// `previous` is the injected tail, `current` the commit's text. Pure; any
// thread.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "corvane/records/models.h"

namespace corvane::postprocess {

// The first colon of a labelled item's first line may stand at most at
// this index for the repair without an open list.
inline constexpr std::size_t kLabelColonMaxIndex = 96;

// The tail is empty, blank or ends with a line break (spaces and tabs
// aside), or ends with an empty numbered marker that opens a line.
bool looks_like_numbered_list_context(std::u32string_view previous);
// The first character of `current` starts a line: its leading whitespace
// holds a line break, or the tail is a list context.
bool at_numbered_list_line_start(std::u32string_view previous, std::u32string_view current);
// The repaired marker ("N. "), or `current` unchanged; with
// `numbered_list_open` the item's first letter is capitalised.
std::u32string normalize_leading_numbered_list_marker(std::u32string_view previous, std::u32string_view current,
                                                      bool numbered_list_open);
// `current` opens with a full or a bare numbered marker at a line start.
bool looks_like_leading_numbered_list_item(std::u32string_view previous, std::u32string_view current);
// The number of that marker, or none; none too when it does not fit 64 bits.
std::optional<std::int64_t> leading_literal_list_item_number(std::u32string_view previous,
                                                             std::u32string_view current);
// The commit's own command positions carried onto `reformatted_text`;
// empty when the commit has no formatted text or no positions.
std::set<std::int64_t> build_command_positions(const InjectCommit& commit, std::u32string_view reformatted_text);

}  // namespace corvane::postprocess
