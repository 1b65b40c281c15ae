/*
 * Decides from the text before a commit whether its first letter opens a sentence, a line or a
 * list item, and upper-cases that letter when it does. The should_capitalize functions only
 * decide; capitalize_first_alpha makes the edit and can still decline it, so a yes does not
 * promise a change. apply_first_word_casing and capitalize_turn_start join the two halves for a
 * commit and for a reconciled turn. The line-based functions apply the same edit inside a text,
 * and no call depends on an earlier one.
 */
#include "corvane/commit/postprocess/first_word_casing.h"

#include <algorithm>
#include <set>

#include "base/unicode.h"
#include "corvane/commit/postprocess/postprocess_tables.h"
#include "corvane/format/notation/notation.h"
#include "corvane/format/rules/text_tables.h"
#include "corvane/format/rules/units.h"

namespace corvane::postprocess {
namespace {

namespace uc = base::unicode;

bool starts_with_letter(std::u32string_view text) {
  const std::u32string_view body = strip_spaces_and_tabs_left(text);
  return !body.empty() && uc::is_letter(body.front());
}

bool starts_with_digit(std::u32string_view text) {
  const std::u32string_view body = uc::lstrip(text);
  return !body.empty() && uc::is_decimal_digit(body.front());
}

bool in_lower(std::optional<std::u32string_view> word, auto&& set) {
  if (!word) return false;
  const std::u32string lowered = uc::to_lower(*word);
  return std::find(set.begin(), set.end(), lowered) != set.end();
}

bool all_lower(std::u32string_view word) {
  return std::all_of(word.begin(), word.end(), [](char32_t c) { return uc::is_lower(c); });
}

}  // namespace

bool starts_with_line_break(std::u32string_view text) {
  for (const char32_t c : text) {
    if (is_line_break_char(c)) return true;
    if (!uc::is_whitespace(c)) return false;
  }
  return false;
}

std::optional<std::u32string_view> leading_word(std::u32string_view text) {
  const auto m = postprocess_tables().LEADING_WORD.match_at(text, 0);
  if (!m) return std::nullopt;
  return m->str(1);
}

std::u32string capitalize_first_alpha(std::u32string_view text) {
  std::u32string out(text);
  const auto prefix = postprocess_tables().CAPITALIZE_PREFIX_RE.match_at(text, 0);
  const std::size_t offset = prefix ? prefix->end() : 0;
  const std::u32string_view tail = text.substr(offset);
  // The first letter run is tested as a whole token before a single letter is touched. In "1. mL"
  // the prefix takes "1. " and the run is "mL"; in "5 mg" the run is empty, because a digit ends
  // the first scan, and the loop below returns at that digit.
  std::size_t run = 0;
  while (run < tail.size() && !is_ascii_alnum(tail[run])) ++run;
  std::size_t run_end = run;
  while (run_end < tail.size() && is_ascii_letter(tail[run_end])) ++run_end;
  if (run_end > run && is_protected_lowercase_token(tail.substr(run, run_end - run))) return out;
  if (notation::starts_with_lowercase_notation(tail)) return out;
  for (std::size_t i = 0; i < tail.size(); ++i) {
    const char32_t c = tail[i];
    if (uc::is_decimal_digit(c)) return out;
    if (!uc::is_letter(c)) continue;
    if (uc::is_lower(c)) out.replace(offset + i, 1, uc::to_upper(tail.substr(i, 1)));
    return out;
  }
  return out;
}

bool has_letter_after_list_marker(std::u32string_view text) {
  const auto m = postprocess_tables().LIST_MARKER_PREFIX.match_at(text, 0);
  return m && m->end() < text.size() && uc::is_letter(text[m->end()]);
}

bool should_capitalize_after_list_marker(std::u32string_view prev_text, std::u32string_view final_text,
                                         std::u32string_view list_prefix) {
  const PostprocessTables& t = postprocess_tables();
  // An attached prefix outranks the tail: once it is a marker, `prev_text` is not consulted, and
  // the text may open with a letter or carry a marker of its own.
  if (!list_prefix.empty() && t.LIST_MARKER_PREFIX.match_at(list_prefix, 0)) {
    return starts_with_letter(final_text) || has_letter_after_list_marker(final_text);
  }
  if (t.TRAILING_LIST_MARKER.search(prev_text)) return starts_with_letter(final_text);
  return has_letter_after_list_marker(final_text);
}

bool should_capitalize_first(std::u32string_view prev, std::u32string_view curr) {
  const PostprocessTables& t = postprocess_tables();
  const std::optional<std::u32string_view> word = leading_word(curr);
  // This test also guarantees that `trimmed` holds a character when trimmed.back() is read further
  // down.
  if (uc::strip(prev).empty()) return true;
  // `prev` is searched untrimmed, because rstrip would remove the very line break looked for.
  if (t.LINE_END_TAIL.search(prev) || starts_with_line_break(curr)) return true;
  const std::u32string_view lead = strip_spaces_and_tabs_left(curr);
  if (!lead.empty() && is_one_of(lead.front(), CLAUSE_CONTINUING_LEADS)) return false;
  const std::u32string_view trimmed = uc::rstrip(prev);
  if (in_lower(word, rules::LEADING_CONJUNCTIONS) && trimmed.back() == U'.') return false;
  // A number split over the seam is no new sentence: "5." then "3 mg" stops here, and "at 5:" then
  // "30" or "pm" stops at the next test, while "5:" then "Volume" goes on to the colon rule at the
  // end.
  if (t.DECIMAL_TAIL.search(trimmed) && starts_with_digit(curr)) return false;
  if (t.DIGIT_COLON_TAIL.search(trimmed)) {
    if (starts_with_digit(curr) || in_lower(word, TIME_MERIDIEM)) return false;
  }
  if (t.SINGLE_LETTER_INITIAL_TAIL.search(trimmed)) return false;
  // The stop may arrive with this commit: after "stable", the text ". next" starts a sentence
  // although `prev` ends without a stop.
  std::u32string_view opened = lead;
  while (!opened.empty() && is_one_of(opened.front(), CLOSE_BRACKET_CHARS)) opened.remove_prefix(1);
  if (!opened.empty() && is_one_of(opened.front(), U".!?")) {
    const std::u32string_view rest = uc::lstrip(opened.substr(1));
    if (!rest.empty() && uc::is_letter(rest.front())) return true;
  }
  // Closers and quotes can hide the mark that counts: "(stable.) " walks back past the blank and
  // the bracket to the stop and gives true, "(stable)" reaches "e" and gives false.
  for (auto it = prev.rbegin(); it != prev.rend(); ++it) {
    if (uc::is_whitespace(*it) || is_one_of(*it, U")]}\"'")) continue;
    return is_one_of(*it, U".!?:");
  }
  return true;
}

std::u32string apply_first_word_casing(const InjectCommit& commit, std::u32string_view prev_text,
                                       std::u32string_view final_text, bool no_auto_punctuation) {
  if (no_auto_punctuation || commit.casing_owned_by_model) return std::u32string(final_text);
  const bool list_item = should_capitalize_after_list_marker(prev_text, final_text, commit.list_prefix);
  const bool starts = commit.at_ambiguous_boundary ? starts_with_line_break(final_text)
                                                   : should_capitalize_first(prev_text, final_text);
  return list_item || starts ? capitalize_first_alpha(final_text) : std::u32string(final_text);
}

std::u32string capitalize_turn_start(std::u32string_view prev_text, std::u32string_view text) {
  if (should_capitalize_after_list_marker(prev_text, text, {}) || should_capitalize_first(prev_text, text)) {
    return capitalize_first_alpha(text);
  }
  return std::u32string(text);
}

std::vector<std::u32string> line_start_words(std::u32string_view text) {
  std::vector<std::u32string> words;
  const std::vector<std::u32string> lines = postprocess_tables().LINE_BREAK.split(text);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    if (const auto word = leading_word(lines[i])) words.emplace_back(*word);
  }
  return words;
}

std::u32string restore_line_start_capitals(std::u32string_view text, std::u32string_view reference) {
  if (!holds_line_break(text)) return std::u32string(text);
  std::set<std::u32string> capitalised;
  for (const std::u32string& word : line_start_words(reference)) {
    if (uc::is_upper(word.front())) capitalised.insert(uc::case_fold(word));
  }
  if (capitalised.empty()) return std::u32string(text);
  std::u32string out;
  std::size_t line_start = 0;
  bool first = true;
  const auto restore = [&](std::u32string_view line) {
    const std::optional<std::u32string_view> word = leading_word(line);
    // The whole leading word must be lower case, so "mL" stays. With the reference "Plan\nVolume
    // low", the text "plan\nvolume low" becomes "plan\nVolume low": the first line is exempt.
    if (!first && word && all_lower(*word) && capitalised.contains(uc::case_fold(*word))) {
      out += capitalize_first_alpha(line);
    } else {
      out += line;
    }
    first = false;
  };
  for (const base::Match& brk : postprocess_tables().LINE_BREAK_KEPT.find_all(text)) {
    restore(text.substr(line_start, brk.start() - line_start));
    out += brk.str();
    line_start = brk.end();
  }
  restore(text.substr(line_start));
  return out;
}

std::u32string polish_list_item_lines(std::u32string_view text, bool repair_comma_marker) {
  const PostprocessTables& t = postprocess_tables();
  std::u32string out(text);
  // The comma repair runs first so that the next two patterns, which do not know "N,", see a
  // finished marker: "2,  volume: 5" becomes "2. volume: 5" and then "2. Volume: 5".
  if (repair_comma_marker) out = t.LIST_ITEM_COMMA_MARKER.replace(out, U"\\1. ");
  out = t.LIST_ITEM_DOUBLE_SPACE.replace(out, U"\\1 ");
  return t.LIST_ITEM_LETTER.replace(out, [&t](const base::Match& m) {
    // The match covers just the first letter, so the full run is read again from the subject at
    // that position to test the whole token.
    const auto run = t.ASCII_LETTER_RUN.match_at(m.subject(), m.start(2));
    if (run && is_protected_lowercase_token(run->str())) return std::u32string(m.str());
    return std::u32string(m.str(1)) + uc::to_upper(m.str(2));
  });
}

std::u32string fix_unit_casing(std::u32string_view text) { return fix_unit_abbreviation_casing(text); }

}  // namespace corvane::postprocess
