#include "corvane/postedit/guard/line_structure.h"

#include <algorithm>
#include <vector>

#include "base/unicode.h"
#include "corvane/postedit/guard/casing_guards.h"
#include "corvane/postedit/guard/guard_text.h"
#include "corvane/postedit/guard/guard_vocabulary.h"
#include "corvane/postedit/guard/list_markers.h"
#include "corvane/postedit/guard/wording_guards.h"

namespace corvane::guard {
namespace {

namespace uc = base::unicode;

constexpr std::size_t kLabelMaxWords = 12;
constexpr std::u32string_view kLabelDisqualifiers = U".!?();";
constexpr std::int64_t kParagraphWindow = 4;

std::size_t line_break_count(std::u32string_view text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char32_t c) {
    return c == U'\n' || c == U'\r';
  }));
}

// Trimmed, a trailing run of periods and commas dropped, white space
// collapsed, lower-cased.
std::u32string norm_label_body(std::u32string_view s) {
  std::u32string_view body = uc::strip(s);
  const std::size_t last = body.find_last_not_of(U".,");
  body = body.substr(0, last == std::u32string_view::npos ? 0 : last + 1);
  return uc::to_lower(collapse_whitespace(body));
}

}  // namespace

bool is_safe_cross_line_edit(std::u32string_view old_text, std::u32string_view new_text) {
  if (line_break_count(old_text) != line_break_count(new_text)) return false;
  return is_allowed_alpha_rewrite(extract_alpha_components(old_text), extract_alpha_components(new_text));
}

bool introduces_newline_near_paragraph_break(std::u32string_view old_segment, std::u32string_view replacement_text,
                                             std::u32string_view target_text, std::int64_t start, std::int64_t end) {
  if (old_segment.find(U'\n') != std::u32string_view::npos) return false;
  if (replacement_text.find(U'\n') == std::u32string_view::npos) return false;
  const auto length = static_cast<std::int64_t>(target_text.size());
  const std::int64_t to = std::clamp<std::int64_t>(end, 0, length);
  const std::int64_t from = std::clamp<std::int64_t>(start, 0, to);
  const std::u32string_view after =
      target_text.substr(static_cast<std::size_t>(to), static_cast<std::size_t>(kParagraphWindow));
  const std::int64_t before_from = std::max<std::int64_t>(0, from - kParagraphWindow);
  const std::u32string_view before =
      target_text.substr(static_cast<std::size_t>(before_from), static_cast<std::size_t>(from - before_from));
  return after.find(U"\n\n") != std::u32string_view::npos || before.find(U"\n\n") != std::u32string_view::npos;
}

bool looks_like_section_label_line(std::u32string_view line) {
  const std::u32string_view stripped = strip_numbered_list_marker(uc::strip(line));
  if (stripped.empty() || stripped.front() == U'.' || stripped.front() == U',') return false;
  if (stripped.back() != U':') return false;
  const std::u32string_view body = uc::strip(stripped.substr(0, stripped.size() - 1));
  if (body.empty()) return false;
  if (split_words(body, kLabelMaxWords + 1).size() > kLabelMaxWords) return false;
  if (body.find_first_of(kLabelDisqualifiers) != std::u32string_view::npos) return false;
  return starts_with_uppercase_alpha(body);
}

bool is_section_label_colon_spacing_repair(std::u32string_view old_text, std::u32string_view new_text) {
  const std::u32string_view old_trim = uc::strip(old_text);
  const std::u32string_view new_trim = uc::strip(new_text);
  if (old_trim.empty() || new_trim.empty()) return false;
  if (alnum_signature(old_trim) != alnum_signature(new_trim)) return false;
  if (new_trim.back() != U':' || old_trim.back() != U':') return false;
  const std::u32string_view old_body = uc::strip(old_trim.substr(0, old_trim.size() - 1));
  const std::u32string_view new_body = uc::strip(new_trim.substr(0, new_trim.size() - 1));
  if (norm_label_body(old_body) != norm_label_body(new_body)) return false;
  return looks_like_section_label_line(new_trim);
}

bool is_likely_apostrophe(std::u32string_view text, std::size_t idx) {
  if (idx == 0 || idx + 1 >= text.size()) return false;
  return uc::is_alnum(text[idx - 1]) && uc::is_alnum(text[idx + 1]);
}

std::int64_t delimiter_unbalanced_score(std::u32string_view text) {
  std::vector<char32_t> stack;
  std::int64_t unmatched_closings = 0;
  bool single_quote_open = false;
  bool double_quote_open = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char32_t c = text[i];
    if (c == U'\'') {
      if (!is_likely_apostrophe(text, i)) single_quote_open = !single_quote_open;
    } else if (c == U'"') {
      double_quote_open = !double_quote_open;
    } else if (c == U'(' || c == U'[' || c == U'{') {
      stack.push_back(c);
    } else if (c == U')' || c == U']' || c == U'}') {
      const char32_t partner = c == U')' ? U'(' : (c == U']' ? U'[' : U'{');
      if (!stack.empty() && stack.back() == partner) {
        stack.pop_back();
      } else {
        ++unmatched_closings;
      }
    }
  }
  return static_cast<std::int64_t>(stack.size()) + unmatched_closings + (single_quote_open ? 1 : 0) +
         (double_quote_open ? 1 : 0);
}

std::optional<std::string_view> delimiter_integrity_block_reason(std::u32string_view old_text,
                                                                 std::u32string_view new_text) {
  if (old_text.find_first_of(DELIMITER_CHARS) == std::u32string_view::npos &&
      new_text.find_first_of(DELIMITER_CHARS) == std::u32string_view::npos) {
    return std::nullopt;
  }
  const std::int64_t old_score = delimiter_unbalanced_score(old_text);
  const std::int64_t new_score = delimiter_unbalanced_score(new_text);
  if (old_score == 0 && new_score == 0) return std::nullopt;
  if (old_score > 0) return "unbalanced_delimiter_deferral";
  return "delimiter_integrity_block";
}

}  // namespace corvane::guard
