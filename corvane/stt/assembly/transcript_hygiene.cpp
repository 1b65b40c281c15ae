/*
 * Cleans transcripts and tells how much of them may be published. Labels are removed from the
 * text, while glued sentence ends and a leaked first word are expressed as counts, which callers
 * use to cut their own word lists without copying. The newline command table is built once from
 * the registered phrases and then only read; it decides whether a leading "you" stands before a
 * command.
 */
#include "corvane/stt/assembly/transcript_hygiene.h"

#include <algorithm>

#include "base/regex.h"
#include "base/unicode.h"

namespace corvane::assembly {

namespace {

bool is_ascii_lower(char32_t c) { return c >= U'a' && c <= U'z'; }
bool is_ascii_upper(char32_t c) { return c >= U'A' && c <= U'Z'; }
bool is_sentence_mark(char32_t c) { return c == U'.' || c == U'!' || c == U'?'; }

// Position of the first glued sentence mark, or npos. Written by hand: the
// test looks at two characters before the mark and one after, which a scan
// does as cheaply as any pattern.
std::size_t find_glued_mark(std::u32string_view text) {
  // Starting at 2 and stopping one short of the end keeps all four reads in range. In "today.She"
  // the mark is at 5. In "e.g.The" the second dot has "." two places before it, so it does not
  // count, and a mark that ends the text is never glued.
  for (std::size_t p = 2; p + 1 < text.size(); ++p) {
    if (is_sentence_mark(text[p]) && is_ascii_lower(text[p - 1]) && is_ascii_lower(text[p - 2]) &&
        is_ascii_upper(text[p + 1]))
      return p;
  }
  return std::u32string_view::npos;
}

}  // namespace

std::u32string strip_speaker_labels(std::u32string_view text) {
  // This early return also skips the collapsing and trimming; a text with any "[" gets both, even
  // when no label is found.
  if (text.empty() || text.find(U'[') == std::u32string_view::npos) return std::u32string(text);
  static const base::Regex kSpeakerLabel(U"\\[\\s*Speaker\\s*:[^\\]]*(?:\\]|$)", base::RegexFlags::case_insensitive);
  static const base::Regex kBlankRun(U"[ \\t]{2,}");
  // A space replaces the label so that its neighbours do not merge: "yes[Speaker: A]no" becomes
  // "yes no". Doubled blanks from this are collapsed next.
  const std::u32string unlabelled = kSpeakerLabel.replace(text, std::u32string_view(U" "));
  const std::u32string collapsed = kBlankRun.replace(unlabelled, std::u32string_view(U" "));
  return std::u32string(base::unicode::strip(collapsed));
}

std::size_t glued_punct_safe_length(std::u32string_view text) {
  const std::size_t p = find_glued_mark(text);
  // The mark itself is included: "today.She" gives 6, which publishes "today.".
  return p == std::u32string_view::npos ? text.size() : p + 1;
}

// Words after the glued one are held too, even when they are clean: "see", "today.She", "left"
// gives 1.
std::size_t glued_punct_word_limit(std::span<const std::u32string> words) {
  std::size_t kept = 0;
  while (kept < words.size() && find_glued_mark(words[kept]) == std::u32string_view::npos) ++kept;
  return kept;
}

Words clamp_words_glued_punct(std::span<const std::u32string> words) {
  const auto kept = words.first(glued_punct_word_limit(words));
  return Words(kept.begin(), kept.end());
}

bool is_lead_leak_word(std::u32string_view word) { return normalize_cmd_word(word) == U"you"; }

NewlineCommandTable NewlineCommandTable::build(std::span<const std::u32string> phrases) {
  NewlineCommandTable table;
  for (const auto& phrase : phrases) {
    const CommandPhrase words = normalize_cmd_phrase(phrase);
    if (words.empty()) continue;
    if (words.size() == 1) {
      if (words[0] == U"newline")
        table.singleton = true;
      else if (words[0] == U"new" || words[0] == U"next")
        table.seconds[words[0]];
      continue;
    }
    // Only the first two words of a phrase are kept, so a longer phrase is recognised by those
    // two.
    table.seconds[words[0]].insert(words[1]);
  }
  return table;
}

bool NewlineCommandTable::is_command_at(std::span<const std::u32string> norm_words, std::ptrdiff_t index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= norm_words.size()) return false;
  const auto i = static_cast<std::size_t>(index);
  const std::u32string& first = norm_words[i];
  if (first == U"newline" && singleton) return true;
  const auto it = seconds.find(first);
  if (it == seconds.end()) return false;
  // The first word of a command at the very end counts, since its second word may still follow.
  if (i + 1 == norm_words.size()) return true;
  const std::u32string& second = norm_words[i + 1];
  if (it->second.contains(second)) return true;
  for (const auto& expected : it->second)
    if (is_incomplete_command_word(second, expected)) return true;
  return false;
}

// With "new" followed by "line" registered, "You new line" gives 1 and "You new shoes" gives 0,
// provided "shoes" is not taken for an unfinished "line".
std::size_t leaked_lead_words(std::span<const std::u32string> words, const NewlineCommandTable& table) {
  if (words.size() < 2 || !is_lead_leak_word(words[0])) return 0;
  // The test at index 1 reads at most the two words after the leak.
  const Words norm = normalize_cmd_words(words.first(std::min<std::size_t>(words.size(), 3)));
  return table.is_command_at(norm, 1) ? 1 : 0;
}

Words strip_lead_leaks_before_newline_commands(std::span<const std::u32string> words,
                                               const NewlineCommandTable& table) {
  const auto kept = words.subspan(leaked_lead_words(words, table));
  return Words(kept.begin(), kept.end());
}

}  // namespace corvane::assembly
