#pragma once
// Removing the recogniser's punctuation beside a mark a command produced.
//
// The recogniser punctuates the spoken words of punctuation commands too, so
// after replacement a chunk may read "today. ," (the period the recogniser's,
// the spoken comma authoritative), or hold the recogniser's copy of a spoken
// bracket ("(, (2 years"). The command mark wins; the recogniser's marks and
// the gap between them go. Quotes are left to the quote step. Pure.
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

namespace corvane {

// Characters that may stand between a spoken bracket and its recogniser copy.
inline constexpr std::u32string_view STT_MARKS_BETWEEN_BRACKETS = U" \t;,.!:?";
// Command characters after which trailing recogniser marks are dropped, and
// those marks.
inline constexpr std::u32string_view STT_PUNCT_STRIPPED_AFTER_COMMAND_CHARS = U"#";
inline constexpr std::u32string_view STT_PUNCT_STRIPPED_AFTER_COMMAND = U".,";

struct PunctStripped {
  std::u32string text;
  std::set<std::int64_t> command_positions;
  // `carried` (if given) moved onto the new text the same way.
  std::set<std::int64_t> carried;
};

// `text` without the recogniser marks (and the gaps that separate them from
// the command mark) next to each command stop mark or joiner, without the
// recogniser's copy of a spoken bracket, and without the "." and "," after a
// spoken "#". Unchanged input comes back with the very same set; otherwise
// the positions follow their characters and out-of-range ones are dropped.
PunctStripped strip_stt_punct_near_commands(std::u32string_view text, const std::set<std::int64_t>& cmd_positions,
                                            const std::set<std::int64_t>& carried = {});

// End (exclusive) of the run of unspoken `marks` that starts at `start`,
// spaces before and between the marks included; `start` when there is none.
std::size_t unvoiced_punct_run_end(std::u32string_view text, std::size_t start, std::u32string_view marks,
                                   const std::set<std::int64_t>& cmd_positions);

// The recogniser's copy of the command bracket at `command_position` (after
// an opener, before a closer) and every mark between the two; empty when
// there is no such copy.
std::set<std::int64_t> duplicate_bracket_positions(std::u32string_view text, std::size_t command_position,
                                                   const std::set<std::int64_t>& cmd_positions);

}  // namespace corvane
