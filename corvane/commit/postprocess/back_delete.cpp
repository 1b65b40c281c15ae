#include "corvane/commit/postprocess/back_delete.h"

#include <algorithm>

#include "base/unicode.h"
#include "base/utf.h"
#include "corvane/commit/postprocess/postprocess_log.h"
#include "corvane/commit/postprocess/postprocess_tables.h"
#include "corvane/format/spoken_mark_context.h"
#include "corvane/commit/postprocess/unvoiced_marks.h"
#include "corvane/format/rules/text_tables.h"

namespace corvane::postprocess {
namespace {

namespace uc = base::unicode;

constexpr std::u32string_view kOpeners = U"([{";

// The typed text's last mark before its trailing blanks.
struct TypedMark {
  char32_t mark = 0;
  std::size_t blanks = 0;
  std::u32string_view before;  // the typed text up to the mark
};

std::optional<TypedMark> mark_before_blanks(std::u32string_view prev_tail) {
  const std::u32string_view body = strip_spaces_and_tabs_right(prev_tail);
  if (body.empty()) return std::nullopt;
  return TypedMark{
      .mark = body.back(), .blanks = prev_tail.size() - body.size(), .before = body.substr(0, body.size() - 1)};
}

void set_exact_delete(InjectCommit& commit, char32_t mark) {
  commit.prefix_action = PrefixAction::DELETE_SPACE;
  commit.delete_preceding_count = 1;
  commit.delete_preceding_char = std::u32string(1, mark);
}

void set_blank_tolerant_delete(InjectCommit& commit, const TypedMark& typed) {
  commit.prefix_action = PrefixAction::DELETE_SPACE;
  commit.delete_preceding_count = static_cast<std::int64_t>(typed.blanks) + 1;
  commit.delete_preceding_char = typed.blanks == 0 ? std::u32string(1, typed.mark) : std::u32string();
}

bool dotted_abbreviation_before(std::u32string_view text_before_period) {
  return postprocess_tables().ABBREV_PERIOD_TAIL_PATTERN.search(text_before_period).has_value();
}

std::string utf8(char32_t c) { return base::u32_to_utf8(c); }

bool in_word_set(std::u32string_view word, auto&& set) {
  return std::find(set.begin(), set.end(), word) != set.end();
}

}  // namespace

std::u32string mark_deleted_before_opener(std::u32string_view prev_tail, std::u32string_view current_text) {
  if (prev_tail.empty() || current_text.empty()) return {};
  const std::u32string_view lead = uc::lstrip(current_text);
  if (lead.empty() || !is_one_of(lead.front(), kOpeners)) return {};
  const char32_t last = prev_tail.back();
  if (!is_one_of(last, SEAM_LEADING_MARKS)) return {};
  if (last == U'.' && dotted_abbreviation_before(prev_tail.substr(0, prev_tail.size() - 1))) return {};
  return std::u32string(1, last);
}

bool configure_delete_punct_before_open_bracket(InjectCommit& commit, std::u32string_view prev_tail,
                                                std::u32string_view current_text) {
  const std::u32string mark = mark_deleted_before_opener(prev_tail, current_text);
  if (mark.empty()) return false;
  set_exact_delete(commit, mark.front());
  logger().info("Cross-commit bracket hygiene {}: back-deleting '{}' before '{}'", commit.commit_id,
                utf8(mark.front()), utf8(uc::lstrip(current_text).front()));
  return true;
}

bool configure_delete_punct_before_command_joiner(InjectCommit& commit, std::u32string_view prev_tail,
                                                  std::u32string_view current_text,
                                                  const FormattedText* curr_formatted) {
  if (curr_formatted == nullptr || prev_tail.empty() || current_text.empty()) return false;
  const std::u32string_view lead = uc::lstrip(current_text);
  if (lead.empty() || !is_one_of(lead.front(), COMMAND_JOINER_CHARS) || !curr_formatted->leading_char_is_command()) {
    return false;
  }
  const char32_t mark = prev_tail.back();
  if (!is_one_of(mark, SEAM_LEADING_MARKS)) return false;
  if (mark == U'.' && dotted_abbreviation_before(prev_tail.substr(0, prev_tail.size() - 1))) return false;
  set_exact_delete(commit, mark);
  logger().info("Cross-commit joiner hygiene {}: back-deleting '{}' before '{}'", commit.commit_id, utf8(mark),
                utf8(lead.front()));
  return true;
}

std::u32string configure_move_or_strip_punct_before_close_bracket(InjectCommit& commit, std::u32string_view prev_tail,
                                                                  std::u32string_view current_text,
                                                                  bool prev_trailing_is_command,
                                                                  bool keep_sentence_punct) {
  const std::u32string unchanged(current_text);
  if (prev_tail.empty() || current_text.empty() || commit.delete_preceding_count > 0) return unchanged;
  const std::u32string_view curr = strip_spaces_and_tabs_left(current_text);
  if (curr.empty() || !is_one_of(curr.front(), CLOSE_BRACKET_CHARS)) return unchanged;
  const std::optional<TypedMark> typed = mark_before_blanks(prev_tail);
  if (!typed) return unchanged;
  const bool sentence_mark = is_one_of(typed->mark, SENTENCE_END_PUNCT_BEFORE_CLOSE);
  if (!sentence_mark && !is_one_of(typed->mark, CLAUSE_PUNCT_BEFORE_CLOSE)) return unchanged;
  if (typed->mark == U'.' && dotted_abbreviation_before(typed->before)) return unchanged;
  set_blank_tolerant_delete(commit, *typed);
  const char32_t closer = curr.front();
  const std::u32string_view rest = curr.substr(1);
  std::u32string result(1, closer);
  if (sentence_mark && (prev_trailing_is_command || keep_sentence_punct)) {
    const std::u32string_view rest_body = strip_spaces_and_tabs_left(rest);
    if (!rest_body.empty() && rest_body.front() == typed->mark) {
      result += rest_body;
    } else if (!rest_body.empty() && (uc::is_alnum(rest_body.front()) || is_one_of(rest_body.front(), U"\"'([{"))) {
      result.push_back(typed->mark);
      result.push_back(U' ');
      result += rest_body;
    } else {
      result.push_back(typed->mark);
      result += rest_body;
    }
  } else {
    // Only the mark goes: the commit reads as it came, less its own leading
    // blanks.
    result += rest;
  }
  logger().info("Cross-commit close-bracket hygiene {}: back-deleting '{}' before '{}' (to_len={})",
                commit.commit_id, utf8(typed->mark), utf8(closer), result.size());
  return result;
}

std::u32string configure_strip_pause_mark_before_closing_quote(InjectCommit& commit, std::u32string_view prev_tail,
                                                               std::u32string_view current_text,
                                                               bool prev_trailing_is_command) {
  const std::u32string unchanged(current_text);
  if (prev_tail.empty() || current_text.empty() || commit.delete_preceding_count > 0 || prev_trailing_is_command) {
    return unchanged;
  }
  const std::u32string_view curr = strip_spaces_and_tabs_left(current_text);
  if (curr.empty() || curr.front() != U'"') return unchanged;
  const bool closes = curr.size() > 1 ? !uc::is_alnum(curr[1]) : quote_is_closing(prev_tail, {}, {});
  if (!closes) return unchanged;
  const std::optional<TypedMark> typed = mark_before_blanks(prev_tail);
  if (!typed || !is_one_of(typed->mark, U",;")) return unchanged;
  set_blank_tolerant_delete(commit, *typed);
  const std::u32string_view rest = curr.substr(1);
  std::u32string result(curr);
  if (typed->mark == U',' && postprocess_tables().ASCII_LETTER_OR_DIGIT.search(rest)) {
    result = U",\"";
    result += rest;
  }
  logger().info("Cross-commit closing-quote hygiene {}: back-deleting '{}' (to_len={})", commit.commit_id,
                utf8(typed->mark), result.size());
  return result;
}

bool configure_strip_punct_before_medication_shorthand(InjectCommit& commit, std::u32string_view prev_tail,
                                                       std::u32string_view current_text,
                                                       bool prev_trailing_is_command) {
  if (prev_tail.empty() || current_text.empty() || prev_trailing_is_command) return false;
  const std::u32string_view body = strip_spaces_and_tabs_left(current_text);
  if (!postprocess_tables().MEDICATION_SHORTHAND_HEAD_PATTERN.match_at(body, 0)) return false;
  const std::optional<TypedMark> typed = mark_before_blanks(prev_tail);
  if (!typed || !is_one_of(typed->mark, PUNCT_BEFORE_MEDICATION_SHORTHAND)) return false;
  if (typed->mark == U'.' && period_belongs_to_abbreviation(typed->before)) return false;
  set_blank_tolerant_delete(commit, *typed);
  logger().info("Cross-commit shorthand hygiene {}: back-deleting '{}' before '{}'", commit.commit_id,
                utf8(typed->mark), base::u32_to_utf8(body.substr(0, 3)));
  return true;
}

std::u32string configure_conjunction_continuation(InjectCommit& commit, std::u32string_view prev_tail,
                                                  std::u32string_view current_text,
                                                  bool prev_trailing_is_command) {
  const PostprocessTables& t = postprocess_tables();
  const std::u32string unchanged(current_text);
  if (prev_tail.empty() || current_text.empty() || commit.delete_preceding_count > 0 || prev_trailing_is_command) {
    return unchanged;
  }
  const std::u32string_view body = strip_spaces_and_tabs_left(current_text);
  const auto m = t.CONTINUATION_BODY.match_at(body, 0);
  if (!m) return unchanged;
  const std::u32string_view word = m->str(1);
  const std::u32string lowered = uc::to_lower(word);
  const bool closed_class = in_word_set(lowered, rules::LEADING_CONJUNCTIONS) ||
                            in_word_set(lowered, CLAUSE_CONTINUATION_HEADS);
  if (!closed_class && !uc::is_lower(word.front())) return unchanged;
  const std::optional<TypedMark> typed = mark_before_blanks(prev_tail);
  if (!typed || typed->mark != U'.') return unchanged;
  const std::u32string_view typed_body = strip_spaces_and_tabs_right(prev_tail);
  if (t.SINGLE_LETTER_INITIAL_TAIL.search(typed_body)) return unchanged;
  if (const auto run = t.LETTER_RUN_BEFORE_PERIOD.search(typed_body); run && is_title_abbrev(run->str(1))) {
    return unchanged;
  }
  const std::u32string kept = strip_invented_trailing_period(
      typed_body, {.trailing_punct_is_command = prev_trailing_is_command, .at_turn_end = true});
  if (kept == typed_body) return unchanged;
  set_blank_tolerant_delete(commit, *typed);
  // A closed-class head is a plain word and is lowercased whole; a word that
  // already starts lower-case keeps its inner capitals ("eGFR", "pH").
  std::u32string result = U" ";
  result += closed_class ? lowered : std::u32string(word);
  result += m->str(2);
  logger().info("Cross-commit conjunction continuation {}: back-deleting '.' (word_len={}, to_len={})",
                commit.commit_id, word.size(), result.size());
  return result;
}

void configure_targeted_delete_for_punct_override(InjectCommit& commit, std::u32string_view prev_tail,
                                                  char32_t prev_last, char32_t curr_first) {
  if (curr_first != U':' || prev_last != U',') return;
  if (!postprocess_tables().TRAILING_COMMA_AFTER_CLOSE_PAREN_PATTERN.search(uc::rstrip(prev_tail))) return;
  commit.delete_preceding_count = 1;
  commit.delete_preceding_char.assign(1, U',');
  logger().info("Targeted delete for punct override on {}: trailing comma after ')'", commit.commit_id);
}

std::u32string strip_leading_punct_after_open_bracket(std::u32string_view prev_tail, std::u32string_view text) {
  if (prev_tail.empty() || text.empty()) return std::u32string(text);
  if (!postprocess_tables().OPEN_BRACKET_TAIL_PATTERN.search(uc::rstrip(prev_tail))) return std::u32string(text);
  const std::u32string_view lead = uc::lstrip(text);
  std::u32string result = postprocess_tables().LEADING_MARKS.replace(lead, U"", 1);
  if (result != lead) {
    logger().info("Stripped leading punctuation after open bracket (from_len={}, to_len={})", text.size(),
                  result.size());
  }
  return result;
}

std::u32string normalize_punct_before_close_bracket(std::u32string_view text) {
  if (text.empty()) return {};
  const PostprocessTables& t = postprocess_tables();
  std::u32string out = t.DUP_DOTTED_ABBREV_AROUND_CLOSER_RE.replace(text, U"\\2\\1");
  out = t.DOTTED_ABBREV_BEFORE_CLOSER_RE.replace(out, U"\\2\\1");
  out = t.CLAUSE_MARK_BEFORE_CLOSER.replace(out, U"\\1");
  if (out != text) {
    logger().info("Normalized punct-before-close-bracket (from_len={}, to_len={})", text.size(), out.size());
  }
  return out;
}

}  // namespace corvane::postprocess
