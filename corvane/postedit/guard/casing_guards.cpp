/*
 * Compares the letter case of an edit's old and new text. The sentence-start test finds the first
 * letter on each side, returns early for the shapes it allows, and only then joins the preceding
 * text and looks back for a sentence end. The smaller tests compare lower-cased copies, or
 * ASCII-only signatures where punctuation and spacing must not count.
 */
#include "corvane/postedit/guard/casing_guards.h"

#include "base/unicode.h"
#include "corvane/postedit/guard/conjunction_churn.h"
#include "corvane/postedit/guard/guard_text.h"
#include "corvane/postedit/guard/guard_vocabulary.h"

namespace corvane::guard {
namespace {

namespace uc = base::unicode;

constexpr std::u32string_view kParentheticalOpeners = U"([{\"'}";

// Compares strings rather than characters, since a full case mapping can yield more than one (ß
// gives SS). A digit maps to itself both ways and so is not cased.
bool is_cased(char32_t c) { return uc::to_lower(std::u32string_view(&c, 1)) != uc::to_upper(std::u32string_view(&c, 1)); }

bool in_set(std::u32string_view set, char32_t c) { return set.find(c) != std::u32string_view::npos; }

// The last character before the edit that is no space or tab, unless two
// line-break characters come first (a paragraph boundary) or none is left.
std::optional<char32_t> last_mark_before(std::u32string_view text) {
  int newlines = 0;
  for (std::size_t i = text.size(); i > 0; --i) {
    const char32_t c = text[i - 1];
    if (c == U' ' || c == U'\t') continue;
    if (c == U'\r' || c == U'\n') {
      // "Done.\n" still gives the full stop; "Done.\n\n" gives nothing.
      if (++newlines >= 2) return std::nullopt;
      continue;
    }
    return c;
  }
  return std::nullopt;
}

}  // namespace

std::int64_t first_letter_index(std::u32string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (uc::is_letter(text[i])) return static_cast<std::int64_t>(i);
  }
  return -1;
}

bool is_unsafe_sentence_start_decapitalization(std::u32string_view old_segment, std::u32string_view replacement_text,
                                               std::u32string_view target_text, std::int64_t start,
                                               std::u32string_view context_before) {
  if (old_segment.empty() || replacement_text.empty()) return false;
  const std::int64_t old_idx = first_letter_index(old_segment);
  const std::int64_t new_idx = first_letter_index(replacement_text);
  if (old_idx < 0 || new_idx < 0) return false;
  const char32_t old_alpha = old_segment[static_cast<std::size_t>(old_idx)];
  const char32_t new_alpha = replacement_text[static_cast<std::size_t>(new_idx)];
  // Only the same letter going from upper to lower case stays in question: "The" to "the" goes on,
  // "The" to "a" returns false here.
  if (!uc::is_upper(old_alpha) || !uc::is_lower(new_alpha) ||
      uc::to_lower(std::u32string_view(&old_alpha, 1)) != uc::to_lower(std::u32string_view(&new_alpha, 1))) {
    return false;
  }
  // Old and new text must both have the shape; an edit that adds or drops the parenthesis gets no
  // exemption here.
  if (is_leading_parenthetical_qualifier(old_segment, old_idx) &&
      is_leading_parenthetical_qualifier(replacement_text, new_idx)) {
    return false;
  }
  if (is_leading_conjunction(old_segment, old_idx) && is_leading_conjunction(replacement_text, new_idx)) return false;
  if (old_idx > 0 && new_idx > 0) {
    // Here the segment carries its own mark. ". Then" to ", then" turns the sentence end into a
    // continuation, so the lower-case letter is allowed.
    const std::u32string_view old_pre = uc::rstrip(old_segment.substr(0, static_cast<std::size_t>(old_idx)));
    const std::u32string_view new_pre = uc::rstrip(replacement_text.substr(0, static_cast<std::size_t>(new_idx)));
    if (!old_pre.empty() && !new_pre.empty() && in_set(SENTENCE_END_PUNCT, old_pre.back()) &&
        in_set(CONTINUATION_PUNCT, new_pre.back())) {
      return false;
    }
  }
  // The joined text is a temporary, which works because the mark comes back by value and no view
  // outlives this statement.
  const std::optional<char32_t> last = last_mark_before(text_before_edit(target_text, start, context_before));
  return last && in_set(SENTENCE_END_PUNCT, *last);
}

std::u32string capitalize_first_alpha(std::u32string_view text) {
  const std::int64_t idx = first_letter_index(text);
  if (idx < 0) return std::u32string(text);
  const auto at = static_cast<std::size_t>(idx);
  std::u32string out(text.substr(0, at));
  // Only a one-character slice is mapped and the rest is copied as it stands: "(hello World"
  // becomes "(Hello World".
  out += uc::to_upper(text.substr(at, 1));
  out += text.substr(at + 1);
  return out;
}

bool is_leading_parenthetical_qualifier(std::u32string_view text, std::int64_t alpha_idx) {
  // Covers both -1, when there is no letter, and 0, when nothing stands before it. "(if any)" with
  // index 1 passes.
  if (alpha_idx <= 0) return false;
  const std::size_t at = std::min(static_cast<std::size_t>(alpha_idx), text.size());
  const std::u32string_view prefix = text.substr(0, at);
  for (const char32_t c : prefix) {
    if (!uc::is_whitespace(c) && !in_set(kParentheticalOpeners, c)) return false;
  }
  return text.substr(at).find_first_of(U")]") != std::u32string_view::npos;
}

bool starts_with_uppercase_alpha(std::u32string_view text) {
  for (const char32_t c : text) {
    // Uncased characters are skipped, so "3 Dogs" is judged by its D.
    if (!is_cased(c)) continue;
    return uc::to_upper(std::u32string_view(&c, 1)) == std::u32string_view(&c, 1);
  }
  return false;
}

bool is_capitalization_only_change(std::u32string_view old_text, std::u32string_view new_text) {
  return old_text != new_text && uc::to_lower(old_text) == uc::to_lower(new_text);
}

bool has_alpha_case_change(std::u32string_view old_text, std::u32string_view new_text) {
  // "It's" and "ITS" count as a case change, because their signatures "Its" and "ITS" differ only
  // in case.
  return is_capitalization_only_change(alpha_signature(old_text), alpha_signature(new_text));
}

std::u32string alpha_signature(std::u32string_view text) {
  std::u32string out;
  for (const char32_t c : text) {
    if (is_ascii_letter(c)) out += c;
  }
  return out;
}

}  // namespace corvane::guard
