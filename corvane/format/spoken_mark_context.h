#pragma once
// What surrounds a bare spoken "colon", "period" or "quote" before the
// local rules judge it: where the current sentence begins (a stop that is
// not an abbreviation period), whether a stop or a ":" sits right before
// it, whether the commit runs on in lowercase after it, and whether a
// quote closes a quotation still open (both ends are dictated the same
// way, so the straight double quotes already in the sentence decide).
// `context_before` is the field's text before the insertion point,
// `text_before`/`text_after` the commit's own text around the candidate.
// Pure; any thread.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

struct SentenceStop {
  std::size_t start = 0;
  std::size_t end = 0;
};

// The "." at `index` ends a title or a dotted initial ("Dr.", "H. pylori")
// rather than a sentence; false for an index outside the text.
bool is_abbreviation_period(std::u32string_view text, std::size_t index);
std::optional<SentenceStop> last_sentence_stop(std::u32string_view text);
// `text` after its last stop (all of it without one).
std::u32string_view last_sentence_of(std::u32string_view text);
// The caret text and the commit's text before the candidate as one text.
std::u32string left_context(std::u32string_view context_before, std::u32string_view text_before);
std::u32string current_sentence_before(std::u32string_view context_before, std::u32string_view text_before);
// The sentence the stop right before the candidate ended, without it.
std::u32string sentence_closed_by_adjacent_stop(std::u32string_view context_before, std::u32string_view text_before);
bool ends_with_sentence_stop(std::u32string_view text_before, std::u32string_view context_before);
bool ends_with_heading_mark(std::u32string_view text_before, std::u32string_view context_before);
bool continues_lowercase_after(std::u32string_view text_after);
// The commit's next word begins with a lowercase letter.
bool next_word_lowercase(std::u32string_view text_after);
bool ends_in_closing_quote(std::u32string_view text);
// The quote that follows `context_before` and `emitted` (the text already
// produced) closes an open quotation; `remainder` is what follows it.
// After an opening bracket or a line break it opens.
bool quote_is_closing(std::u32string_view context_before, std::u32string_view emitted,
                      std::u32string_view remainder);
// After each kept "period" (its offsets in `resolved`), a verb the
// recogniser capitalised as if a sentence had ended is lowercased.
std::u32string recase_continuations(std::u32string resolved, const std::vector<std::size_t>& word_period_positions);

}  // namespace corvane
