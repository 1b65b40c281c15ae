#pragma once
// Back-deletes at a commit seam: a mark already typed that the commit
// shows to be wrong (a pause comma before "(", a period before "QID" or
// before "and that") is removed by the app in front of the caret before
// the commit is typed flush. Each member writes the commit's
// `prefix_action` (delete_space), `delete_preceding_count` and
// `delete_preceding_char`: the very last typed character gives count 1 and
// that character (a targeted delete); a mark before trailing blanks gives
// the blanks plus 1, and a blind delete when there are blanks. Blanks here
// are spaces and tabs only.
//
// `prev_tail` is the typed text, `current_text` the commit's text. A member
// whose seam does not call for a delete leaves the commit alone and
// returns false or the text unchanged. Log lines carry the commit id,
// single marks, brackets and the shorthand word, never the dictated text.
#include <string>
#include <string_view>

#include "corvane/records/models.h"

namespace corvane::postprocess {

// The mark the open-bracket member deletes before a commit opening with
// "(", "[" or "{": the typed text's very last character when it is one of
// ".,;:!?" and not an abbreviation's period ("e.g."); else empty.
std::u32string mark_deleted_before_opener(std::u32string_view prev_tail, std::u32string_view current_text);
bool configure_delete_punct_before_open_bracket(InjectCommit& commit, std::u32string_view prev_tail,
                                                std::u32string_view current_text);
// Before a joiner ("/", "-", ...) that a spoken command produced.
bool configure_delete_punct_before_command_joiner(InjectCommit& commit, std::u32string_view prev_tail,
                                                  std::u32string_view current_text,
                                                  const FormattedText* curr_formatted);
// Before a closing bracket: a sentence mark that was voiced or that the
// stream vouches for moves after the closer, any other mark just goes.
std::u32string configure_move_or_strip_punct_before_close_bracket(InjectCommit& commit, std::u32string_view prev_tail,
                                                                  std::u32string_view current_text,
                                                                  bool prev_trailing_is_command = false,
                                                                  bool keep_sentence_punct = false);
// An unvoiced "," or ";" before a closing double quote goes; a comma moves
// inside the quotation when the clause goes on after it.
std::u32string configure_strip_pause_mark_before_closing_quote(InjectCommit& commit, std::u32string_view prev_tail,
                                                               std::u32string_view current_text,
                                                               bool prev_trailing_is_command = false);
// An unvoiced mark before "QID" or "PRN" goes; the caller keeps one space.
bool configure_strip_punct_before_medication_shorthand(InjectCommit& commit, std::u32string_view prev_tail,
                                                       std::u32string_view current_text,
                                                       bool prev_trailing_is_command = false);
// An invented "." before a continuation ("And that", "with edema") goes and
// the conjunction or clause head is lowercased.
std::u32string configure_conjunction_continuation(InjectCommit& commit, std::u32string_view prev_tail,
                                                  std::u32string_view current_text,
                                                  bool prev_trailing_is_command = false);
// The conflict rule's targeted delete: a spoken ":" after "),"removes the
// comma and never the parenthesis. Leaves the prefix action alone.
void configure_targeted_delete_for_punct_override(InjectCommit& commit, std::u32string_view prev_tail,
                                                  char32_t prev_last, char32_t curr_first);

// After an open bracket on screen the commit loses its leading whitespace
// and leading ",;:.!?".
std::u32string strip_leading_punct_after_open_bracket(std::u32string_view prev_tail, std::u32string_view text);
// Within the text, ".!?" before a closer moves after it (once) and ",;:"
// before it goes; an abbreviation's final period stays inside.
std::u32string normalize_punct_before_close_bracket(std::u32string_view text);

}  // namespace corvane::postprocess
