#include "corvane/commit/postprocess/seam_joins.h"

#include <algorithm>

#include "base/unicode.h"
#include "base/utf.h"
#include "corvane/commit/postprocess/back_delete.h"
#include "corvane/commit/postprocess/first_word_casing.h"
#include "corvane/commit/postprocess/postprocess_log.h"
#include "corvane/commit/postprocess/postprocess_tables.h"
#include "corvane/format/spoken_mark_context.h"
#include "corvane/commit/postprocess/unvoiced_marks.h"

namespace corvane::postprocess {
namespace {

namespace uc = base::unicode;

constexpr std::u32string_view kConflictMarks = U";,.!:?";
// The formatter's own limit for a run of line feeds; it drops the blanks
// beside a line feed, so they do not end a run.
constexpr std::size_t kMaxLineBreakRun = 2;
constexpr std::u32string_view kLineBreakRun = U"\n \t";

int conflict_priority(char32_t mark) {
  switch (mark) {
    case U':':
      return 4;
    case U'.':
    case U'!':
    case U'?':
      return 3;
    case U';':
      return 2;
    default:
      return 1;
  }
}

bool all_letters(std::u32string_view text) {
  return std::all_of(text.begin(), text.end(), [](char32_t c) { return uc::is_letter(c); });
}

// The run of ASCII letters `text` starts with.
std::u32string_view ascii_letter_run(std::u32string_view text) {
  std::size_t end = 0;
  while (end < text.size() && is_ascii_letter(text[end])) ++end;
  return text.substr(0, end);
}

// The last whitespace-separated token of `text` (no trailing whitespace).
std::u32string_view last_token(std::u32string_view text) {
  std::size_t start = text.size();
  while (start > 0 && !uc::is_whitespace(text[start - 1])) --start;
  return text.substr(start);
}

// `text` without its leading characters that are `mark` or a space.
std::u32string without_leading(std::u32string_view text, char32_t mark) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == mark || text[i] == U' ')) ++i;
  return std::u32string(text.substr(i));
}

void flush_against_typed_mark(InjectCommit& commit, std::u32string_view stripped_tail, char32_t prev, char32_t curr) {
  commit.prefix_action = PrefixAction::DELETE_SPACE;
  configure_targeted_delete_for_punct_override(commit, stripped_tail, prev, curr);
}

bool starts_alnum_or(std::u32string_view text, std::u32string_view extra) {
  return !text.empty() && (uc::is_alnum(text.front()) || is_one_of(text.front(), extra));
}
bool ends_alnum_or(std::u32string_view text, std::u32string_view extra) {
  return !text.empty() && (uc::is_alnum(text.back()) || is_one_of(text.back(), extra));
}

}  // namespace

BreakDecision clause_end_needs_period(std::u32string_view text) {
  const std::u32string_view body = strip_spaces_and_tabs_right(text);
  if (body.empty()) return {};
  const char32_t last = body.back();
  if (last == U'"' && body.size() > 1 && is_one_of(body[body.size() - 2], U".!?")) return {};
  if (is_one_of(last, U".!?:") || is_line_break_char(last) || is_one_of(last, U"([{")) return {};
  if (last == U',' || last == U';') {
    return {.needs_period = true, .delete_count = 1, .delete_char = std::u32string(1, last)};
  }
  BreakDecision decision;
  decision.needs_period = true;
  return decision;
}

std::u32string terminate_clause_for_break(std::u32string_view text) {
  const BreakDecision decision = clause_end_needs_period(text);
  if (!decision.needs_period) return std::u32string(text);
  std::u32string_view body = strip_spaces_and_tabs_right(text);
  if (decision.delete_count > 0) body = strip_spaces_and_tabs_right(body.substr(0, body.size() - 1));
  std::u32string out(body);
  out.push_back(U'.');
  return out;
}

std::u32string punctuate_in_commit_paragraph_breaks(std::u32string_view text) {
  const std::vector<base::Match> breaks = postprocess_tables().PARAGRAPH_BREAK_RE.find_all(text);
  if (breaks.empty()) return std::u32string(text);
  std::u32string out = terminate_clause_for_break(text.substr(0, breaks.front().start()));
  out += breaks.front().str();
  for (std::size_t i = 1; i < breaks.size(); ++i) {
    const std::size_t from = breaks[i - 1].end();
    const std::u32string_view segment = strip_spaces_and_tabs_left(text.substr(from, breaks[i].start() - from));
    out += terminate_clause_for_break(capitalize_first_alpha(segment));
    out += breaks[i].str();
  }
  out += capitalize_first_alpha(strip_spaces_and_tabs_left(text.substr(breaks.back().end())));
  return out;
}

namespace {

BreakPeriod text_only(std::u32string text) {
  BreakPeriod period;
  period.text = std::move(text);
  return period;
}

}  // namespace

BreakPeriod ensure_period_before_structural_break(std::u32string_view previous, std::u32string_view current) {
  if (current.empty() || !holds_line_break(current)) return text_only(std::u32string(current));
  if (starts_with_line_break(current)) {
    std::u32string text = postprocess_tables().BLANKS_AFTER_LEADING_BREAKS.replace(current, U"\\1", 1);
    if (previous.empty()) return text_only(std::move(text));
    const BreakDecision decision = clause_end_needs_period(previous);
    if (!decision.needs_period) return text_only(std::move(text));
    return {.text = U"." + text, .delete_count = decision.delete_count, .delete_char = decision.delete_char};
  }
  if (!postprocess_tables().PARAGRAPH_BREAK_RE.search(current)) return text_only(std::u32string(current));
  return text_only(punctuate_in_commit_paragraph_breaks(current));
}

std::u32string fold_line_breaks_at_seam(std::u32string_view prev_tail, std::u32string_view current) {
  std::size_t typed_breaks = 0;
  for (auto it = prev_tail.rbegin(); it != prev_tail.rend() && is_one_of(*it, kLineBreakRun); ++it) {
    if (*it == U'\n') ++typed_breaks;
  }
  std::size_t opening = 0;
  std::size_t leading_breaks = 0;
  for (; opening < current.size() && is_one_of(current[opening], kLineBreakRun); ++opening) {
    if (current[opening] == U'\n') ++leading_breaks;
  }
  if (typed_breaks == 0 || leading_breaks == 0 || typed_breaks + leading_breaks <= kMaxLineBreakRun) {
    return std::u32string(current);
  }
  const std::size_t kept = kMaxLineBreakRun - std::min(typed_breaks, kMaxLineBreakRun);
  std::u32string folded(kept, U'\n');
  folded += current.substr(opening);
  return folded;
}

std::u32string prepend_seam_mark(std::u32string_view previous, std::u32string_view current, std::u32string_view mark) {
  const std::u32string unchanged(current);
  if (mark.size() != 1 || !is_one_of(mark.front(), SEAM_LEADING_MARKS)) return unchanged;
  if (uc::strip(current).empty() || starts_with_line_break(current)) return unchanged;
  const std::u32string_view head = strip_spaces_and_tabs_left(current);
  if (is_one_of(head.front(), U".,;:!?")) return unchanged;
  const std::u32string_view tail = strip_spaces_and_tabs_right(previous);
  if (tail.empty() || is_one_of(tail.back(), U".,;:!?\r\n([{")) return unchanged;
  std::u32string out(mark);
  out.push_back(U' ');
  out += head;
  return out;
}

std::u32string strip_double_completion(std::u32string_view prev_tail, std::u32string_view current_text,
                                       InjectCommit& commit, std::u32string_view hop_completion) {
  const std::u32string_view tail = uc::rstrip(prev_tail);
  if (tail.empty()) return std::u32string(current_text);
  const std::u32string_view head = uc::lstrip(current_text);
  const std::u32string_view letters = ascii_letter_run(head);
  if (letters.empty()) return std::u32string(current_text);
  const std::u32string fragment = uc::to_lower(letters);
  std::u32string_view word = last_token(tail);
  while (!word.empty() && !is_ascii_letter(word.front())) word.remove_prefix(1);
  const std::u32string cleaned = uc::to_lower(word);
  // Only what the hop itself appended can be a duplicate: a commit whose
  // first word merely ends the previous one ("his" + "is") was dictated.
  if (fragment.size() < 2 || !cleaned.ends_with(fragment) || cleaned.size() <= fragment.size() ||
      uc::to_lower(hop_completion) != fragment) {
    return std::u32string(current_text);
  }
  logger().info("Stripping double-completion fragment (fragment_len={}, prev_word_len={})", fragment.size(),
                word.size());
  commit.prefix_action = PrefixAction::KEEP_SPACE;
  return std::u32string(head.substr(letters.size()));
}

std::u32string last_word_completion(std::u32string_view before, std::u32string_view after) {
  const auto word = [](std::u32string_view text) {
    std::u32string_view token = last_token(uc::rstrip(text));
    while (!token.empty() && !is_ascii_letter(token.front())) token.remove_prefix(1);
    return token;
  };
  const std::u32string_view was = word(before);
  const std::u32string_view now = word(after);
  if (was.empty() || now.size() <= was.size()) return {};
  if (uc::to_lower(now.substr(0, was.size())) != uc::to_lower(was)) return {};
  return std::u32string(ascii_letter_run(now.substr(was.size())));
}

bool should_honor_join_previous(std::u32string_view prev_tail, std::u32string_view current_text) {
  if (prev_tail.empty()) return false;
  const std::u32string_view tail = uc::rstrip(prev_tail);
  if (tail.empty() || is_one_of(tail.back(), U".,!?;:)]}\"'")) return false;
  const std::u32string_view token = last_token(tail);
  std::u32string_view fragment = token;
  while (!fragment.empty() && !is_ascii_alnum(fragment.front())) fragment.remove_prefix(1);
  if (fragment.empty()) return false;
  const std::u32string_view head = uc::lstrip(current_text);
  const bool head_letter = !head.empty() && uc::is_letter(head.front());
  const bool head_digit = !head.empty() && uc::is_numeric(head.front());
  const bool ends_digit = uc::is_numeric(fragment.back());
  if (ends_digit && head_letter) return false;
  if (ends_digit && head_digit) return true;
  const bool letters_only = all_letters(fragment);
  if (letters_only && fragment.size() <= 2) return true;
  if (token.back() == U'-') return true;
  if (letters_only && fragment.size() >= 4) {
    if (!head_letter) return false;
    const std::u32string_view first = ascii_letter_run(head);
    return !first.empty() && first.size() <= 8;
  }
  return letters_only && fragment.size() == 3;
}

std::u32string collapse_boundary_periods(std::u32string_view prev_tail, std::u32string_view current_text) {
  if (prev_tail.empty() || current_text.empty()) return std::u32string(current_text);
  const std::u32string_view tail = uc::rstrip(prev_tail);
  if (tail.empty() || !is_one_of(tail.back(), U".!?")) return std::u32string(current_text);
  const std::u32string_view lead = strip_spaces_and_tabs_left(current_text);
  if (lead.empty() || lead.front() != U'.' || (lead.size() > 1 && lead[1] == U'.')) return std::u32string(current_text);
  std::u32string out(current_text.substr(0, current_text.size() - lead.size()));
  out += lead.substr(1);
  return out;
}

std::u32string resolve_punctuation_conflict(std::u32string_view prev_tail, std::u32string_view current_text,
                                            InjectCommit& commit, const PunctConflictContext& context) {
  const std::u32string unchanged(current_text);
  if (current_text.empty() || is_lone_spoken_mark(current_text, context.curr_formatted)) return unchanged;
  const std::u32string_view tail = uc::rstrip(context.injected_tail.empty() ? prev_tail : context.injected_tail);
  if (tail.empty() || !is_one_of(tail.back(), kConflictMarks)) return unchanged;
  const std::u32string_view lead = uc::lstrip(current_text);
  if (lead.empty() || !is_one_of(lead.front(), kConflictMarks)) return unchanged;
  const char32_t p = tail.back();
  const char32_t c = lead.front();
  const bool c_voiced = context.curr_formatted != nullptr && context.curr_formatted->leading_punct_is_command();
  const bool p_voiced = context.prev_trailing_is_command;
  const std::string id = commit.commit_id;
  const std::string pm = base::u32_to_utf8(p);
  const std::string cm = base::u32_to_utf8(c);
  if (c == p) {
    if (c_voiced && !p_voiced) {
      logger().info("Punct duplicate {}: cmd '{}' replaces STT '{}'", id, cm, pm);
      flush_against_typed_mark(commit, tail, p, c);
      return unchanged;
    }
    logger().info("Punct duplicate {}: stripping duplicate leading '{}'", id, cm);
    if (current_text.front() != c) return unchanged;
    std::size_t i = 1;
    while (i < current_text.size() && uc::is_whitespace(current_text[i])) ++i;
    return std::u32string(current_text.substr(i));
  }
  if (c_voiced && !p_voiced) {
    logger().info("Punct conflict {}: cmd '{}' overrides STT '{}'", id, cm, pm);
    flush_against_typed_mark(commit, tail, p, c);
    return unchanged;
  }
  if (p_voiced && !c_voiced) {
    logger().info("Punct conflict {}: keeping cmd '{}', stripping STT '{}'", id, pm, cm);
    return without_leading(current_text, c);
  }
  if (p_voiced && c_voiced) {
    logger().info("Punct conflict {}: both cmd, newer '{}' overrides '{}'", id, cm, pm);
    flush_against_typed_mark(commit, tail, p, c);
    return unchanged;
  }
  if (conflict_priority(c) >= conflict_priority(p)) {
    logger().info("Punct conflict {}: prev='{}' + curr='{}' \u2192 overriding prev (priority)", id, pm, cm);
    flush_against_typed_mark(commit, tail, p, c);
    return unchanged;
  }
  logger().info("Punct conflict {}: prev='{}' + curr='{}' \u2192 stripping curr (priority)", id, pm, cm);
  return without_leading(current_text, c);
}

std::u32string collapse_clause_mark_before_stop(std::u32string_view text) {
  if (text.empty()) return {};
  return postprocess_tables().CLAUSE_MARK_BEFORE_STOP.replace(text, U"");
}

std::pair<std::u32string, std::set<std::int64_t>> collapse_clause_mark_before_stop_tracked(
    std::u32string_view text, const std::set<std::int64_t>& positions) {
  if (text.empty() || positions.empty()) return {collapse_clause_mark_before_stop(text), {}};
  std::vector<std::int64_t> dropped;
  postprocess_tables().CLAUSE_MARK_BEFORE_STOP.for_each(
      text, [&](const base::Match& m) { dropped.push_back(static_cast<std::int64_t>(m.start())); });
  if (dropped.empty()) return {std::u32string(text), positions};
  std::u32string out;
  out.reserve(text.size());
  std::size_t next = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (next < dropped.size() && dropped[next] == static_cast<std::int64_t>(i)) {
      ++next;
      continue;
    }
    out.push_back(text[i]);
  }
  std::set<std::int64_t> mapped;
  for (const std::int64_t p : positions) {
    const auto below = std::lower_bound(dropped.begin(), dropped.end(), p) - dropped.begin();
    mapped.insert(p - below);
  }
  return {std::move(out), std::move(mapped)};
}

std::u32string normalize_leading_punctuation_spacing(std::u32string_view text) {
  if (text.empty()) return {};
  const PostprocessTables& t = postprocess_tables();
  std::u32string out = t.BLANKS_BEFORE_LEADING_MARK.replace(text, U"", 1);
  out = t.LEADING_MARK_WIDE_GAP.replace(out, U"\\1 ", 1);
  return t.LEADING_SLASH_SPACING.replace(out, U"/", 1);
}

bool needs_leading_space(std::u32string_view prev, std::u32string_view curr) {
  if (prev.empty() || curr.empty()) return false;
  if (uc::is_whitespace(prev.back()) || uc::is_whitespace(curr.front())) return false;
  if (is_one_of(curr.front(), U".,!?;:)]}%\u00B0")) return false;
  if (prev.back() == U'/') return false;
  if (postprocess_tables().DIGIT_COLON_TAIL.search(prev) && uc::is_decimal_digit(curr.front())) return false;
  if (is_one_of(prev.back(), U"-\u2013\u2014") && prev.size() >= 2 && uc::is_whitespace(prev[prev.size() - 2])) {
    return true;
  }
  if (is_one_of(prev.back(), U"([{\\-")) return false;
  if (prev.back() == U'"') {
    const bool opening = prev.size() == 1 || uc::is_whitespace(prev[prev.size() - 2]) ||
                         is_one_of(prev[prev.size() - 2], U"([{");
    return !opening && starts_alnum_or(curr, U"([{\"'");
  }
  if (curr.front() == U'"') {
    const bool opening = curr.size() > 1 ? uc::is_alnum(curr[1]) : !quote_is_closing(prev, {}, {});
    return opening && ends_alnum_or(prev, U")]}%.,!?;:\"'");
  }
  return ends_alnum_or(prev, U")]}%.!?;:") && starts_alnum_or(curr, U"([{\"'");
}

}  // namespace corvane::postprocess
