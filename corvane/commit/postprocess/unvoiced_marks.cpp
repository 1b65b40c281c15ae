/*
 * Decides which punctuation in a commit the speaker did not voice, and removes it or reports the
 * commit as adding nothing. A mark counts as voiced when its code point index is in the set of
 * command positions, or when a flag from the formatted text says so; those indexes fit just the
 * text they were made for. The functions that return a pair hand back text and moved positions
 * together, while those returning text alone leave the remapping to the caller. The end-of-turn
 * strip chains three of the smaller ones, and the abbreviation tests are shared by the period and
 * shorthand strips.
 */
#include "corvane/commit/postprocess/unvoiced_marks.h"

#include <algorithm>
#include <vector>

#include "base/text_forms.h"
#include "base/unicode.h"
#include "base/utf.h"
#include "corvane/commit/postprocess/postprocess_log.h"
#include "corvane/commit/postprocess/postprocess_tables.h"
#include "corvane/text/placeholder_registry.h"
#include "corvane/format/rules/match_starts.h"
#include "corvane/format/rules/text_tables.h"
#include "corvane/turns/seam_words.h"

namespace corvane::postprocess {
namespace {

namespace uc = base::unicode;

constexpr std::u32string_view kLoneMarks = U".,!?;:";

std::int64_t index_of(std::size_t position) { return static_cast<std::int64_t>(position); }

// Takes out one character and leaves the rest, so whitespace after a removed final mark survives;
// `index` must lie inside `text`.
std::u32string without_index(std::u32string_view text, std::size_t index) {
  std::u32string out(text);
  out.erase(index, 1);
  return out;
}

}  // namespace

// The views point into the buffer behind `text`, so they must not outlive it. "a bc d" with limit
// 2 gives "d", "bc" and never looks at "a".
std::vector<std::u32string_view> last_whitespace_words(std::u32string_view text, std::size_t limit) {
  std::vector<std::u32string_view> words;
  std::size_t end = text.size();
  while (words.size() < limit) {
    while (end > 0 && uc::is_whitespace(text[end - 1])) --end;
    // The start was reached with fewer than `limit` words, which is how a caller can tell a short
    // text from one that fills the limit.
    if (end == 0) break;
    std::size_t start = end;
    while (start > 0 && !uc::is_whitespace(text[start - 1])) --start;
    words.push_back(text.substr(start, end - start));
    end = start;
  }
  return words;
}

bool is_title_abbrev(std::u32string_view word) { return !word.empty() && rules::is_title_abbreviation(word); }

bool period_belongs_to_abbreviation(std::u32string_view text_before_period) {
  if (postprocess_tables().ABBREV_PERIOD_TAIL_PATTERN.search(text_before_period)) return true;
  return is_title_abbrev(last_word(text_before_period));
}

std::u32string demote_in_commit_pause_periods(std::u32string_view text, const std::set<std::int64_t>& voiced_positions) {
  // A match starts where a run of ASCII letters right before a period
  // starts (the letters are greedy: a later start in the same run reaches
  // the same period), and the clean-up scan for the word before a period
  // gives every such start, so the pattern is tried there rather than at
  // every letter.
  const base::Regex& pattern = postprocess_tables().IN_COMMIT_PAUSE_PERIOD_PATTERN;
  // The period sits directly after group 1, so its end is the period's index in `text`, the same
  // indexing as `voiced_positions`: in "patient. with" that is 7. Position 7 voiced returns the
  // match as it was; otherwise the two groups are rejoined around one space.
  return pattern.replace_at_starts(text, rules::starts_word_before_period(text), [&](const base::Match& m) {
    const std::u32string_view word = m.str(1);
    const std::size_t period = m.end(1);
    if (is_title_abbrev(word) || voiced_positions.contains(index_of(period))) return std::u32string(m.str());
    std::u32string joined(word);
    joined += U' ';
    joined += m.str(2);
    return joined;
  });
}

std::pair<std::u32string, std::set<std::int64_t>> strip_unvoiced_punct_before_medication_shorthand(
    std::u32string_view text, const std::set<std::int64_t>& command_positions) {
  bool replaced = false;
  std::u32string stripped =
      postprocess_tables().PUNCT_BEFORE_MEDICATION_SHORTHAND_PATTERN.replace(text, [&](const base::Match& m) {
        // The match opens with the mark itself, so its start is the index to look up among the
        // voiced positions.
        const std::size_t mark = m.start();
        if (command_positions.contains(index_of(mark))) return std::u32string(m.str());
        // Only a period can be part of an abbreviation, and the test wants the text in front of
        // it, without the period.
        if (text[mark] == U'.' && period_belongs_to_abbreviation(text.substr(0, mark))) {
          return std::u32string(m.str());
        }
        replaced = true;
        return std::u32string(U" ");
      });
  if (!replaced) return {std::u32string(text), command_positions};
  // The remap compares the old text with the new one, so it needs the positions as they were
  // before the replacement.
  std::set<std::int64_t> positions = remap_command_positions(text, command_positions, stripped);
  return {std::move(stripped), std::move(positions)};
}

bool is_lone_spoken_mark(std::u32string_view text, const FormattedText* formatted) {
  if (formatted == nullptr) return false;
  const std::u32string_view body = uc::strip(text);
  // Blanks around the mark are ignored, but whether it was voiced comes from `formatted`, which
  // therefore has to describe this same commit.
  return body.size() == 1 && kLoneMarks.find(body.front()) != std::u32string_view::npos &&
         formatted->leading_punct_is_command();
}

std::u32string strip_unvoiced_marks_from_symbol_only_commit(std::u32string_view text,
                                                            const std::set<std::int64_t>& command_positions,
                                                            bool no_auto_punctuation) {
  if (!no_auto_punctuation || text.empty()) return std::u32string(text);
  for (const char32_t c : text) {
    if (uc::is_letter(c) || uc::is_numeric(c)) return std::u32string(text);
  }
  std::u32string kept;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Looked up by the index in the incoming text, not in `kept`, which falls behind once a mark
    // is dropped: ". ," with position 2 voiced becomes " ,".
    if (is_one_of(text[i], UNVOICED_SYMBOL_COMMIT_MARKS) && !command_positions.contains(index_of(i))) continue;
    kept.push_back(text[i]);
  }
  return kept;
}

std::u32string strip_invented_trailing_period(std::u32string_view text, const EndMarkFlags& flags) {
  const std::u32string unchanged(text);
  if (flags.trailing_punct_is_command) return unchanged;
  // Mid-turn, a stream whose stops are authoritative keeps its period; verbatim dictation and the
  // end of a turn override that.
  if (flags.stream_punctuation_is_authoritative && !flags.no_auto_punctuation && !flags.at_turn_end) return unchanged;
  if (holds_line_break(text)) return unchanged;
  const std::u32string_view stripped = uc::rstrip(text);
  if (stripped.empty() || stripped.back() != U'.') return unchanged;
  // Only the last word and whether the count passes the cap (or one) matter:
  // a long commit is read from its end for that many words, not split whole.
  constexpr auto kCap = static_cast<std::size_t>(MAX_WORDS_FOR_INVENTED_PERIOD_STRIP);
  // The final period is cut off before the words are read. The limit is at least 2 because the
  // lone digit test below has to tell one word from several, whatever the cap is.
  const std::vector<std::u32string_view> words =
      last_whitespace_words(stripped.substr(0, stripped.size() - 1), std::max<std::size_t>(kCap + 1, 2));
  if (words.empty()) return unchanged;
  const bool capped = !flags.from_sync_slice && !flags.no_auto_punctuation && !flags.at_turn_end;
  if (capped && words.size() > kCap) return unchanged;
  // Closing brackets and quotes are peeled off so the word inside them is judged. A word made of
  // nothing else leaves `core` empty, which passes the checks below and loses its period.
  std::u32string_view core = words.front();
  while (!core.empty() && is_one_of(core.back(), U")]}\"")) core.remove_suffix(1);
  // A single character keeps its period, since it may be an initial or a list number. At turn end
  // a digit after another word is a value instead: "grade 2." becomes "grade 2", while "2." alone
  // stays.
  if (!core.empty() && core.size() < 2) {
    const bool lone_digit_at_turn_end = flags.at_turn_end && uc::is_decimal_digit(core.front()) && words.size() > 1;
    if (!lone_digit_at_turn_end) return unchanged;
  }
  // A dot inside the word marks an abbreviation or an ellipsis, so "b.i.d." and "wait..." stay
  // whole. A word ending in a digit is a decimal, and "2.5." becomes "2.5".
  if (core.find(U'.') != std::u32string_view::npos && !core.empty() && !uc::is_decimal_digit(core.back())) {
    return unchanged;
  }
  if (is_title_abbrev(core)) return unchanged;
  // The index holds for `text` too, because rstrip shortens only the end.
  return without_index(text, stripped.size() - 1);
}

std::u32string strip_invented_trailing_clause_punct(std::u32string_view text, bool trailing_punct_is_command) {
  if (trailing_punct_is_command || holds_line_break(text)) return std::u32string(text);
  const std::u32string_view stripped = uc::rstrip(text);
  if (stripped.empty() || !is_one_of(stripped.back(), INVENTED_TRAILING_CLAUSE_PUNCT)) return std::u32string(text);
  // A commit that is nothing but the mark is left alone here.
  if (uc::strip(stripped.substr(0, stripped.size() - 1)).empty()) return std::u32string(text);
  return without_index(text, stripped.size() - 1);
}

std::u32string strip_stt_punct_after_break(std::u32string_view text, bool trailing_punct_is_command) {
  if (trailing_punct_is_command || text.empty()) return std::u32string(text);
  return postprocess_tables().STT_PUNCT_AFTER_BREAK_RE.replace(text, U"\\1", 1);
}

std::u32string strip_unvoiced_turn_end_punct(std::u32string_view text, bool trailing_punct_is_command,
                                             bool no_auto_punctuation) {
  // Each step reads the result of the one before: "pain,." loses the period, then the comma that
  // this exposes. The first two return a text holding a line break unchanged, so there only the
  // last step can act.
  std::u32string out = strip_invented_trailing_period(text, {.trailing_punct_is_command = trailing_punct_is_command,
                                                             .no_auto_punctuation = no_auto_punctuation,
                                                             .at_turn_end = true});
  out = strip_invented_trailing_clause_punct(out, trailing_punct_is_command);
  return strip_stt_punct_after_break(out, trailing_punct_is_command);
}

std::u32string strip_leading_onset_hallucination(std::u32string_view text) {
  if (text.empty()) return {};
  return postprocess_tables().LEADING_ONSET_HALLUCINATION_PATTERN.replace(text, U"", 1);
}

std::u32string ensure_spoken_period(std::u32string_view text) {
  if (text.empty() || holds_line_break(text) || text.find(U'.') != std::u32string_view::npos) {
    return std::u32string(text);
  }
  std::u32string out(uc::rstrip(text));
  out.push_back(U'.');
  return out;
}

// The index belongs to `text` as passed, so a missing period has to be appended before this call,
// and any later edit needs a remap.
std::set<std::int64_t> tag_trailing_period_as_command(std::u32string_view text, std::set<std::int64_t> positions) {
  const std::u32string_view stripped = uc::rstrip(text);
  if (!stripped.empty() && stripped.back() == U'.') positions.insert(index_of(stripped.size() - 1));
  return positions;
}

std::pair<std::u32string, std::set<std::int64_t>> strip_unvoiced_em_dashes(
    std::u32string_view text, const std::set<std::int64_t>& command_positions) {
  if (text.empty() || text.find(EM_DASH) == std::u32string_view::npos) return {std::u32string(text), command_positions};
  std::u32string out;
  std::set<std::int64_t> positions;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char32_t c = text[i];
    const bool voiced = command_positions.contains(index_of(i));
    if (c != EM_DASH || voiced) {
      // Taken before the character is appended, so it is the index in `out`: in "a — b" a position
      // on "b" moves from 4 to 2.
      if (voiced) positions.insert(index_of(out.size()));
      out.push_back(c);
      continue;
    }
    // A dash that would open the output or that ends the text separates nothing, so it goes
    // without leaving a space.
    if (out.empty() || i + 1 >= text.size()) continue;
    // Reads the output rather than `text`, so a space left by a previous dash counts: two dashes
    // glued between words still give one space.
    const bool blank_before = uc::is_whitespace(out.back());
    const bool blank_after = uc::is_whitespace(text[i + 1]);
    if (!blank_before && !blank_after) {
      out.push_back(U' ');
    } else if (blank_before && blank_after) {
      // The blank already copied is removed and the one after the dash takes its index; a position
      // left there would wrongly pass to that next blank.
      positions.erase(index_of(out.size() - 1));
      out.pop_back();
    }
  }
  return {std::move(out), std::move(positions)};
}

bool is_redundant_punctuation_commit(std::u32string_view previous, std::u32string_view current,
                                     const RedundancyContext& context) {
  constexpr std::u32string_view kMarks = U".,!?;:";
  const std::u32string_view stripped = uc::strip(current);
  // Blanks alone add nothing, but a line break is content.
  if (stripped.empty()) return !holds_line_break(current);
  for (const char32_t c : stripped) {
    if (!is_one_of(c, kMarks)) return false;
  }
  // Only spaces and tabs are cut, because a full strip would also remove the line break being
  // looked for.
  const std::u32string_view previous_line = strip_spaces_and_tabs_right(previous);
  const bool after_line_break = !previous_line.empty() && is_line_break_char(previous_line.back());
  if (context.curr_formatted != nullptr && context.curr_formatted->has_any_command_punct()) {
    // Any single mark is found in `kMarks`; a repeated one such as ".." is not, and so is not
    // redundant.
    return after_line_break && kMarks.find(stripped) != std::u32string_view::npos;
  }
  if (context.curr_formatted != nullptr && context.prev_trailing_is_command) return true;
  if (context.prev_is_command || after_line_break) return true;
  if (ends_with_any_placeholder(previous)) return true;
  const std::u32string_view trimmed = uc::rstrip(previous);
  if (trimmed.empty() || !is_one_of(trimmed.back(), kMarks)) return false;
  if (stripped.size() == 1 && stripped.front() == trimmed.back()) return true;
  // After a stronger mark a "." or "," adds nothing: "done?" then "." is redundant. "pain," then
  // "." is not, since the stop changes the ending, nor is "done." then "?".
  return is_one_of(trimmed.back(), U";.!:?") && (stripped == U"." || stripped == U",");
}

std::u32string drop_bracket_doubled_at_seam(std::u32string_view prev_tail, std::u32string_view text) {
  if (prev_tail.empty() || text.empty()) return std::u32string(text);
  const std::u32string_view tail = uc::rstrip(prev_tail);
  const std::u32string_view lead = uc::lstrip(text);
  if (tail.empty() || !is_one_of(tail.back(), SEAM_DEDUPED_BRACKETS)) return std::u32string(text);
  if (lead.empty() || lead.front() != tail.back()) return std::u32string(text);
  // Both sides are dictated text: written by their shapes.
  logger().info("Dropped bracket doubled at commit seam (prev_tail='...{}', from={})",
                base::text_shape(tail.substr(tail.size() - std::min<std::size_t>(tail.size(), 10))),
                base::text_shape(text.substr(0, 20)));
  // One bracket goes, along with the whitespace on both sides of it. A commit holding only that
  // bracket comes back empty, which `join_seam` takes as the sign to skip it.
  return std::u32string(uc::lstrip(lead.substr(1)));
}

}  // namespace corvane::postprocess
