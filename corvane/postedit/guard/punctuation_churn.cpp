/*
 * Sorts a model's edit by what it does to marks and spacing, comparing the old and the new text
 * without looking at the document around them. is_punctuation_only_edit is the base test: it turns
 * away the edits that have a category of their own, and the list and reduction tests start from
 * it. The terminal test runs the other way, ruling out the accepted repairs first and then
 * comparing what is left at the end. A change to the base test therefore shifts the results of the
 * others.
 */
#include "corvane/postedit/guard/punctuation_churn.h"

#include <algorithm>

#include "base/unicode.h"
#include "corvane/postedit/guard/casing_guards.h"
#include "corvane/postedit/guard/guard_text.h"
#include "corvane/postedit/guard/guard_vocabulary.h"
#include "corvane/postedit/guard/line_structure.h"
#include "corvane/postedit/guard/wording_guards.h"

namespace corvane::guard {
namespace {

namespace uc = base::unicode;

constexpr std::size_t kHeadingMaxWords = 6;
constexpr std::u32string_view kHeadingDisqualifiers = U",;()";
constexpr std::u32string_view kTerminalPunct = U".,;:!?";

// (?m) lets ^ match at each line, so one bulleted line anywhere in the text is enough. The white
// space required after the mark keeps "-5 mg" from counting as a bullet.
const base::Regex& bullet_line_pattern() {
  static const base::Regex re = guard_pattern(U"(?m)^\\s*+[-*\u2022]\\s", base::RegexFlags::none);
  return re;
}

// The bracket is only looked at, not consumed, so it survives the replacement: "pain, (mild)"
// becomes "pain (mild)".
const base::Regex& comma_before_bracket_pattern() {
  static const base::Regex re = guard_pattern(U",\\s*+(?=[(\\[{])");
  return re;
}

// Each side needs two letters or more, so "follow-up" matches and "x-ray" keeps its hyphen.
const base::Regex& hyphen_join_pattern() {
  static const base::Regex re = guard_pattern(U"\\b([A-Za-z]{2,})-\\s*+([A-Za-z]{2,})\\b");
  return re;
}

std::vector<std::u32string> alnum_runs(std::u32string_view text) {
  std::vector<std::u32string> runs;
  std::size_t i = 0;
  while (i < text.size()) {
    if (!is_ascii_letter(text[i]) && !is_ascii_digit(text[i])) {
      ++i;
      continue;
    }
    const std::size_t from = i;
    while (i < text.size() && (is_ascii_letter(text[i]) || is_ascii_digit(text[i]))) ++i;
    runs.emplace_back(text.substr(from, i - from));
  }
  return runs;
}

std::size_t count_of(std::u32string_view text, std::u32string_view set) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [&](char32_t c) { return set.find(c) != std::u32string_view::npos; }));
}

// Counts whatever is neither alphanumeric nor white space, so brackets, hyphens and signs such as
// % count as marks too.
std::size_t mark_count(std::u32string_view text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char32_t c) { return !uc::is_alnum(c) && !uc::is_whitespace(c); }));
}

}  // namespace

std::vector<std::u32string> alnum_components(std::u32string_view text) { return alnum_runs(text); }

std::vector<std::u32string> alnum_tokens_lower(std::u32string_view text) { return alnum_runs(uc::to_lower(text)); }

std::u32string normalize_slash_white_space(std::u32string_view text) { return slash_space_pattern().replace(text, U"/"); }

bool is_intraword_join_change(std::u32string_view old_text, std::u32string_view new_text) {
  // "follow up" and "followup" hold the same letters but give the runs {follow, up} and
  // {followup}. "follow-up" made into "follow up" is no join change, as both give two runs.
  return alnum_signature(old_text) == alnum_signature(new_text) &&
         alnum_components(old_text) != alnum_components(new_text);
}

bool looks_like_short_heading(std::u32string_view segment) {
  const std::u32string_view text = uc::strip(segment);
  if (text.empty()) return false;
  // Asking for seven words is enough to tell that there are more than six, without splitting a
  // long segment to its end.
  if (split_words(text, kHeadingMaxWords + 1).size() > kHeadingMaxWords) return false;
  if (text.find_first_of(kHeadingDisqualifiers) != std::u32string_view::npos) return false;
  return starts_with_uppercase_alpha(text);
}

bool is_heading_punctuation_repair(std::u32string_view old_text, std::u32string_view new_text) {
  const std::u32string_view old_trim = uc::strip(old_text);
  const std::u32string_view new_trim = uc::strip(new_text);
  if (old_trim.empty() || new_trim.empty()) return false;
  if (old_trim.back() != U'.' || new_trim.back() != U':') return false;
  const std::u32string_view old_body = uc::strip(old_trim.substr(0, old_trim.size() - 1));
  const std::u32string_view new_body = uc::strip(new_trim.substr(0, new_trim.size() - 1));
  // Case is ignored here, but the heading shape is judged on the old body: "Plan." to "plan:" is a
  // repair, "plan." to "Plan:" is not.
  if (uc::to_lower(old_body) != uc::to_lower(new_body)) return false;
  return looks_like_short_heading(old_body);
}

bool is_punctuation_only_edit(std::u32string_view old_text, std::u32string_view new_text) {
  if (old_text == new_text || is_capitalization_only_change(old_text, new_text)) return false;
  if (is_heading_punctuation_repair(old_text, new_text)) return false;
  if (is_section_label_colon_spacing_repair(old_text, new_text)) return false;
  if (has_alpha_case_change(old_text, new_text)) return false;
  if (is_intraword_join_change(old_text, new_text)) return false;
  // Texts that differ only in the space around a slash, as "mg / day" and "mg/day", become equal
  // here and are not counted as a punctuation edit.
  if (normalize_slash_white_space(old_text) == normalize_slash_white_space(new_text)) return false;
  if (alnum_signature(old_text) != alnum_signature(new_text)) return false;
  // Only the number of sentence ends is compared, not their places, so one that moves within the
  // text still passes.
  return count_of(old_text, SENTENCE_END_PUNCT) == count_of(new_text, SENTENCE_END_PUNCT);
}

bool is_dense_list_segment(std::u32string_view text) {
  // "a, b, c" passes with two commas and "a, b; c" with one of each; "a; b; c" has no comma and
  // needs a bulleted line.
  const std::size_t commas = count_of(text, U",");
  if (commas >= 2) return true;
  if (commas >= 1 && count_of(text, U";") >= 1) return true;
  return bullet_line_pattern().contains(text);
}

bool is_safe_list_clause_punctuation_restyle(std::u32string_view old_text, std::u32string_view new_text) {
  if (!is_punctuation_only_edit(old_text, new_text)) return false;
  if (alnum_tokens_lower(old_text) != alnum_tokens_lower(new_text)) return false;
  // Either side may have the list shape, because a restyle can take it away: "a, b, c" made into
  // "a; b; c" is dense only in its old form.
  return is_dense_list_segment(old_text) || is_dense_list_segment(new_text);
}

std::u32string normalize_safe_punctuation_reduction(std::u32string_view text) {
  const std::u32string no_comma = comma_before_bracket_pattern().replace(text, U" ");
  const std::u32string joined =
      hyphen_join_pattern().replace(no_comma, [](const base::Match& m) { return std::u32string(m.str(1)) + std::u32string(m.str(2)); });
  // White space is collapsed last because the comma step puts in a space of its own: "pain ,
  // (mild)" passes through a double space before it becomes "pain (mild)".
  return std::u32string(uc::strip(collapse_whitespace(joined)));
}

bool is_safe_local_punctuation_reduction(std::u32string_view old_text, std::u32string_view new_text) {
  if (!is_punctuation_only_edit(old_text, new_text)) return false;
  // The shared form below does not tell which side lost a mark, so this check sets the direction:
  // "pain, (mild)" to "pain (mild)" goes from three marks to two and passes, the reverse does not.
  if (mark_count(new_text) >= mark_count(old_text)) return false;
  return normalize_safe_punctuation_reduction(old_text) == normalize_safe_punctuation_reduction(new_text);
}

bool is_terminal_punctuation_churn(std::u32string_view old_text, std::u32string_view new_text) {
  if (old_text == new_text) return false;
  if (is_heading_punctuation_repair(old_text, new_text)) return false;
  if (is_section_label_colon_spacing_repair(old_text, new_text)) return false;
  if (is_safe_list_clause_punctuation_restyle(old_text, new_text)) return false;
  const std::u32string_view old_stripped = uc::rstrip(old_text);
  const std::u32string_view new_stripped = uc::rstrip(new_text);
  if (old_stripped.empty() || new_stripped.empty()) return false;
  // Cuts off the closing run of marks. A text made of marks alone has an empty core, so "." and
  // ";" still compare as a change of ending.
  const auto core_of = [](std::u32string_view text) {
    const std::size_t last = text.find_last_not_of(kTerminalPunct);
    return text.substr(0, last == std::u32string_view::npos ? 0 : last + 1);
  };
  const std::u32string_view old_core = core_of(old_stripped);
  const std::u32string_view new_core = core_of(new_stripped);
  if (old_core != new_core) return false;
  // With equal cores only the endings can differ: "stable." and "stable;" do, while "stable. " and
  // "stable." do not, since trailing white space is already gone.
  return old_stripped.substr(old_core.size()) != new_stripped.substr(new_core.size());
}

}  // namespace corvane::guard
