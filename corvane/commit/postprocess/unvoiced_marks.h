#pragma once
// Marks the recogniser put into a commit on its own, told from the marks
// the speaker voiced (a mark at a command position). Pure; any thread.
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "corvane/records/models.h"

namespace corvane::postprocess {

// `word`, lower-cased, is a title abbreviation whose period ends no
// sentence ("Dr", "pt"); false for the empty word.
bool is_title_abbrev(std::u32string_view word);
// A period right after `text_before_period` belongs to a word: a dotted
// abbreviation ("b.i.d") or a title abbreviation ("seen by Dr").
bool period_belongs_to_abbreviation(std::u32string_view text_before_period);

// A period the recogniser put before a lower-case continuation inside the
// commit ("patient. with") goes with its whitespace, leaving one space;
// a title abbreviation's period and a voiced period stay.
std::u32string demote_in_commit_pause_periods(std::u32string_view text,
                                              const std::set<std::int64_t>& voiced_positions = {});

// A pause mark with its blanks right before "QID" or "PRN" becomes one
// space, unless it was voiced or ends an abbreviation; the positions move
// with the text.
std::pair<std::u32string, std::set<std::int64_t>> strip_unvoiced_punct_before_medication_shorthand(
    std::u32string_view text, const std::set<std::int64_t>& command_positions);

// The commit is one voiced clause mark and nothing else; false without a
// formatted text.
bool is_lone_spoken_mark(std::u32string_view text, const FormattedText* formatted);

}  // namespace corvane::postprocess
