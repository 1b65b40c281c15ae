#include "corvane/intake/command_hold_rules.h"

#include <cstddef>

#include "base/unicode.h"
#include "base/utf.h"
#include "corvane/intake/structural_isolation.h"
#include "corvane/text/text_tokens.h"

namespace corvane {

namespace uc = base::unicode;

namespace {

bool ascii_letter(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }

bool word_tail_char(char32_t c) { return ascii_letter(c) || c == U'\'' || c == U'-'; }

constexpr std::size_t kMaxWordLength = 32;

}  // namespace

std::u32string trailing_ascii_word(std::u32string_view text) {
  const std::size_t n = text.size();
  // From here on the text holds no word character: a word the search
  // accepts ends here or later.
  std::size_t clear_from = n;
  while (clear_from > 0 && !uc::is_word_char(text[clear_from - 1])) --clear_from;
  // The leftmost start whose longest run reaches that clear tail, as a
  // regular expression search finds it. A run is at most kMaxWordLength
  // long, so no start further back can reach it.
  const std::size_t first = clear_from > kMaxWordLength ? clear_from - kMaxWordLength : 0;
  for (std::size_t start = first; start < clear_from; ++start) {
    if (!ascii_letter(text[start])) continue;
    std::size_t run_end = start + 1;
    while (run_end < n && run_end - start < kMaxWordLength && word_tail_char(text[run_end])) ++run_end;
    if (run_end >= clear_from) return std::u32string(text.substr(start, run_end - start));
  }
  return {};
}

bool buffer_is_incomplete_command(const CommitBoundaryDetector& detector, std::u32string_view pending_stripped) {
  if (pending_stripped.empty()) return false;
  if (detector.matches_complete_command(pending_stripped)) return false;
  if (detector.command_prefix_matcher().matches_prefix(pending_stripped)) return true;
  const std::u32string word = trailing_ascii_word(pending_stripped);
  if (word.empty()) return false;
  return detector.holdback_starter_words().contains(base::u32_to_utf8(uc::to_lower(word)));
}

std::vector<std::vector<std::u32string>> holdback_starter_tuples(const commands::CommandRegistry& registry) {
  std::vector<std::vector<std::u32string>> tuples;
  for (const std::u32string& phrase : registry.get_holdback_starter_phrases()) {
    std::vector<std::u32string> words;
    for (const std::u32string& word : whitespace_words(phrase)) {
      std::u32string normalized = normalize_cmd_word(word);
      if (!normalized.empty()) words.push_back(std::move(normalized));
    }
    if (!words.empty()) tuples.push_back(std::move(words));
  }
  return tuples;
}

}  // namespace corvane
