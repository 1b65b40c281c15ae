#pragma once
// Marks the recogniser put into a commit on its own, told from the marks
// the speaker voiced (a mark at a command position). Pure; any thread.
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

// In verbatim dictation a commit without letters or digits keeps only the
// ".", ",", "!" and "?" the speaker voiced; other characters always stay.
std::u32string strip_unvoiced_marks_from_symbol_only_commit(std::u32string_view text,
                                                            const std::set<std::int64_t>& command_positions,
                                                            bool no_auto_punctuation);

// Up to `limit` blank-separated words of `text`, read from its end: the last
// word first.
std::vector<std::u32string_view> last_whitespace_words(std::u32string_view text, std::size_t limit);

// What decides whether a final period was voiced, or the clip's end made it.
struct EndMarkFlags {
  bool trailing_punct_is_command = false;
  bool from_sync_slice = false;
  bool no_auto_punctuation = false;
  bool stream_punctuation_is_authoritative = false;
  bool at_turn_end = false;
};

// A final "." the recogniser wrote because the clip ended goes; a voiced
// period, a structural commit, an abbreviation and (mid-turn, streaming) a
// commit of more than one word keep it. Only that final period is touched.
std::u32string strip_invented_trailing_period(std::u32string_view text, const EndMarkFlags& flags);
// An unvoiced final "," or ";" of a pause-closed turn goes; "?" and "!"
// always stay.
std::u32string strip_invented_trailing_clause_punct(std::u32string_view text, bool trailing_punct_is_command = false);
// ".", "," or ";" left after a spoken line break at the end of the text
// goes ("\n." -> "\n").
std::u32string strip_stt_punct_after_break(std::u32string_view text, bool trailing_punct_is_command = false);
// The three strips above for a finished turn (no word cap, the stream's
// stops never count as real here). Periods inside the turn stay.
std::u32string strip_unvoiced_turn_end_punct(std::u32string_view text, bool trailing_punct_is_command = false,
                                             bool no_auto_punctuation = false);

// A clipped-onset "Why?", "What?" or "Huh?" before real text goes; a lone
// one is a real question and stays.
std::u32string strip_leading_onset_hallucination(std::u32string_view text);

// A spoken "period" the recogniser dropped: "." is appended (trailing
// whitespace removed) unless the text holds one or a line break.
std::u32string ensure_spoken_period(std::u32string_view text);
// `positions` with the index of the text's final "." (trailing whitespace
// aside), so no later strip takes a spoken period away.
std::set<std::int64_t> tag_trailing_period_as_command(std::u32string_view text, std::set<std::int64_t> positions);

// Every em dash goes except one at a command position: a dash glued
// between two words leaves one space, one between two blanks leaves one
// blank. Every command position moves with its character.
std::pair<std::u32string, std::set<std::int64_t>> strip_unvoiced_em_dashes(
    std::u32string_view text, const std::set<std::int64_t>& command_positions);

// A punctuation-only commit that adds nothing to `previous`: voiced marks
// stay unless they repeat a line start; recogniser marks after a voiced or
// command-produced commit, a line break or a placeholder never add anything.
struct RedundancyContext {
  const FormattedText* curr_formatted = nullptr;
  bool prev_trailing_is_command = false;
  bool prev_is_command = false;
};
bool is_redundant_punctuation_commit(std::u32string_view previous, std::u32string_view current,
                                     const RedundancyContext& context = {});

// A bracket the commit repeats right after the same bracket on screen goes,
// with the whitespace after it.
std::u32string drop_bracket_doubled_at_seam(std::u32string_view prev_tail, std::u32string_view text);

}  // namespace corvane::postprocess
