#include "corvane/format/rules/repeats.h"

#include "base/regex.h"
#include "corvane/format/rules/text_tables.h"

namespace corvane::rules {

namespace {

constexpr auto kAnyCase = base::RegexFlags::case_insensitive;

// The phrase (group 1) ends with the whitespace after its last token, so a
// match is the first copy, that whitespace, more whitespace and the copy.
std::u32string dedupe_phrases_once(std::u32string_view text) {
  static const base::Regex repeated_phrase(U"\\b((?:[A-Za-z0-9%+\\-/.]+(?:\\s+|$)){2,5})\\s+\\1\\b", kAnyCase);
  return repeated_phrase.replace(text, [](const base::Match& m) {
    if (is_dedupe_excluded_phrase(m.str(1))) return std::u32string(m.str());
    return std::u32string(m.str(1));
  });
}

}  // namespace

std::u32string dedupe_adjacent_repeats(std::u32string_view text) {
  static const base::Regex repeated_word(U"\\b([A-Za-z][A-Za-z0-9-]{2,})\\b(\\s+)\\1\\b", kAnyCase);
  const std::u32string words = repeated_word.replace(text, U"\\1");
  std::u32string once = dedupe_phrases_once(words);
  if (once == words) return once;
  return dedupe_phrases_once(once);
}

}  // namespace corvane::rules
