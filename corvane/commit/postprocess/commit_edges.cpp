/*
 * Compares the end of the typed text with the start of a commit and cuts what the two share or
 * what does not belong at the seam. trim_overlap_prefix looks first for a long repeat by
 * characters, then for one repeated word, and only proposes a cut, which its caller may reject.
 * drop_commit_edge_artifacts then works on the text that was kept, with patterns from the shared
 * tables. The functions keep no state and return new strings, so command positions are left for
 * the caller to remap.
 */
#include "corvane/commit/postprocess/commit_edges.h"

#include <vector>

#include "base/unicode.h"
#include "corvane/commit/postprocess/postprocess_tables.h"

namespace corvane::postprocess {
namespace {

namespace uc = base::unicode;

constexpr std::size_t kLongestOverlap = 140;
constexpr std::size_t kShortestOverlap = 6;

// Lowercases one character at a time and keeps the original where the lowercase form is not
// exactly one character, so index i still means text[i] and equal lengths stay comparable.
std::vector<char32_t> lowered(std::u32string_view text) {
  std::vector<char32_t> out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::u32string one = uc::to_lower(text.substr(i, 1));
    out.push_back(one.size() == 1 ? one.front() : text[i]);
  }
  return out;
}

bool only_punctuation_and_blanks(std::u32string_view text) {
  return postprocess_tables().PUNCTUATION_ONLY_REST.full_match(text).has_value();
}

}  // namespace

std::size_t last_word_search_start(std::u32string_view tail) {
  // The last word's marks after it are never letters or digits, so the
  // tail's last ASCII letter or digit lies in the word, and the word in
  // the run of letters, digits and hyphens around it.
  std::size_t at = tail.size();
  while (at > 0 && !is_ascii_alnum(tail[at - 1])) --at;
  // Returning the size starts the pattern search at the very end, where no word can be found.
  if (at == 0) return tail.size();
  while (at > 0 && (is_ascii_alnum(tail[at - 1]) || tail[at - 1] == U'-')) --at;
  return at;
}

std::u32string trim_overlap_prefix(std::u32string_view previous, std::u32string_view current) {
  if (previous.empty() || current.empty()) return std::u32string(current);
  const std::u32string_view tail = uc::rstrip(previous);
  std::u32string_view head = strip_spaces_and_tabs_left(current);
  if (tail.empty() || head.empty()) return std::u32string(current);

  const std::size_t longest = std::min({tail.size(), head.size(), kLongestOverlap});
  if (longest >= kShortestOverlap) {
    const std::vector<char32_t> tail_end = lowered(tail.substr(tail.size() - longest));
    const std::vector<char32_t> head_start = lowered(head.substr(0, longest));
    // Goes from the longest size down, so the largest repeat wins, and stops at the first match
    // even if that cut is refused.
    for (std::size_t size = longest; size >= kShortestOverlap; --size) {
      if (std::equal(tail_end.end() - static_cast<std::ptrdiff_t>(size), tail_end.end(), head_start.begin())) {
        const std::u32string_view candidate = strip_spaces_and_tabs_left(head.substr(size));
        // A commit that is nothing but the repeat is kept whole here instead of becoming empty.
        if (!uc::strip(candidate).empty()) head = candidate;
        break;
      }
    }
  }

  const PostprocessTables& t = postprocess_tables();
  const auto last = t.OVERLAP_TAIL_LAST_WORD.search(tail, last_word_search_start(tail));
  const auto first = t.OVERLAP_HEAD_FIRST_WORD.match_at(head, 0);
  // Catches repeats too short for the loop above: "with pain" and "pain today" share 4 characters,
  // below the minimum of 6, yet the equal words leave "today". It reads the head as the loop left
  // it.
  if (last && first && uc::to_lower(last->str(1)) == uc::to_lower(first->str(1))) {
    const std::size_t after = first->end(1);
    // With an apostrophe next, the commit's word is a longer one, as in "pain" before "pain's", so
    // it is no repeat.
    if (after < head.size() && (head[after] == U'\'' || head[after] == U'\u2019')) return std::u32string(head);
    const std::u32string_view rest = strip_spaces_and_tabs_left(head.substr(after));
    // "pain." after "pain" stays whole, as cutting the word would leave a bare mark.
    if (!rest.empty() && !only_punctuation_and_blanks(rest)) head = rest;
  }
  return std::u32string(head);
}

std::u32string drop_commit_edge_artifacts(std::u32string_view previous, std::u32string_view current,
                                          const FormattedText* curr_formatted, bool prev_is_command,
                                          std::string_view applied_leading_join) {
  if (current.empty()) return {};
  const PostprocessTables& t = postprocess_tables();
  const std::u32string_view tail = uc::rstrip(previous);
  std::u32string text(strip_spaces_and_tabs_left(current));
  if (text.empty()) return text;
  if (t.EDGE_NUMBER_AT_END.search(tail)) text = t.ECHOED_DEGREES.replace(text, U"", 1);
  text = t.NEW_RECENT_LABS.replace(text, U"Recent labs", 1);

  const bool voiced = curr_formatted != nullptr && curr_formatted->leading_punct_is_command();
  const bool validated_join =
      !voiced && !validated_applied_leading_join(std::u32string_view(text), applied_leading_join).empty();
  // The two replacements above apply in any case; this return shields only the leading mark from
  // the strips below.
  if (voiced || validated_join) return text;

  if (!tail.empty() && tail.back() == U'.') text = t.LEADING_CLAUSE_MARKS.replace(text, U"", 1);
  // Strips spaces and tabs only, because tail has lost its trailing line breaks and could not show
  // one here.
  const std::u32string_view previous_line = strip_spaces_and_tabs_right(previous);
  if (!previous_line.empty() && previous_line.back() == U'\n') text = t.LEADING_MARKS.replace(text, U"", 1);
  if (prev_is_command) text = t.LEADING_MARKS.replace(text, U"", 1);
  if (t.TAIL_LIST_MARKER.search(previous)) text = t.LEADING_MARKS.replace(text, U"", 1);
  return text;
}

std::u32string strip_trailing_punct_after_formatting_only(std::u32string_view text) {
  if (!holds_line_break(text)) return std::u32string(text);
  const std::u32string stripped = postprocess_tables().FORMATTING_ONLY_TRAILING_MARKS.replace(text, U"");
  const std::u32string_view rest = strip_spaces_and_tabs_right(stripped);
  // The stripped form counts only if whitespace is all that is left: "\n." gives "\n", while
  // "done\n." is returned unchanged.
  if (uc::strip(rest).empty()) return std::u32string(rest);
  return std::u32string(text);
}

}  // namespace corvane::postprocess
