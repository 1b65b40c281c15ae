/*
 * Indexes multi-word phrases as sets of their whole forms and leading parts, and answers whether a
 * text ends in, holds or consists of one. Query text is cut into folded, lower-cased words, which
 * are joined with and without spaces and looked up; the longest indexed phrase sets how many words
 * are tried, so that count must grow along with the sets. The command matcher keeps its two source
 * lists and refills a cleared index from both after each replacement. The unit matcher fills its
 * index once, in its constructor, and keeps the first words beside it.
 */
#include "corvane/commands/prefix_matcher.h"

#include <algorithm>

#include "base/log.h"
#include "base/unicode.h"
#include "base/utf.h"
#include "corvane/text/text_folding.h"
#include "corvane/text/text_tokens.h"

namespace corvane::commands {

namespace uc = base::unicode;

namespace {

const base::log::Logger& logger() {
  static const base::log::Logger log("corvane.voice_commands");
  return log;
}

// An indexed phrase's words: lower-cased, split at whitespace runs.
std::vector<std::u32string> phrase_words(std::u32string_view phrase) {
  return whitespace_words(uc::to_lower(phrase));
}

// Joins the words at indexes from up to, but not including, to; an empty range gives an empty
// string. Range 1 to 3 of "beats per minute" with a space gives "per minute".
std::u32string joined(const std::vector<std::u32string>& words, std::size_t from, std::size_t to,
                      std::u32string_view separator) {
  std::u32string out;
  for (std::size_t i = from; i < to; ++i) {
    if (i > from) out += separator;
    out += words[i];
  }
  return out;
}

// The folded character is tested, so word edges found on the raw text agree with the folded words
// phrase_word makes from it.
bool is_phrase_char(char32_t c) { return uc::is_word_char(fold_char(c)); }

std::u32string phrase_word(std::u32string_view text, std::size_t start, std::size_t end) {
  return uc::to_lower(fold_diacritics(text.substr(start, end - start)));
}

}  // namespace

std::vector<std::u32string> trailing_phrase_words(std::u32string_view text, std::size_t count) {
  std::vector<std::u32string> words;
  std::size_t end = text.size();
  while (words.size() < count) {
    while (end > 0 && !is_phrase_char(text[end - 1])) --end;
    // Nothing but separators was left. Without this break, empty words would be added until count
    // was reached.
    if (end == 0) break;
    std::size_t start = end;
    while (start > 0 && is_phrase_char(text[start - 1])) --start;
    words.push_back(phrase_word(text, start, end));
    end = start;
  }
  // The words were gathered last to first; callers join them in text order.
  std::reverse(words.begin(), words.end());
  return words;
}

// Mirror of trailing_phrase_words from the front: "beats/per minute" with a count of 2 gives
// "beats" and "per". Passing the text's length as the count asks for all its words, as a text
// cannot hold more words than characters.
std::vector<std::u32string> leading_phrase_words(std::u32string_view text, std::size_t count) {
  std::vector<std::u32string> words;
  std::size_t start = 0;
  while (words.size() < count) {
    while (start < text.size() && !is_phrase_char(text[start])) ++start;
    if (start == text.size()) break;
    std::size_t end = start;
    while (end < text.size() && is_phrase_char(text[end])) ++end;
    words.push_back(phrase_word(text, start, end));
    start = end;
  }
  return words;
}

// ---------------------------------------------------------------------------
// PhraseIndex

void PhraseIndex::clear() {
  prefix_.clear();
  full_.clear();
  collapsed_prefix_.clear();
  collapsed_full_.clear();
  // 1 stands for an empty index: it makes the window of matches_trailing_prefix zero.
  max_words_ = 1;
}

// For "beats per minute" the leading parts are "beats" and "beats per", collapsed "beats" and
// "beatsper", and "beats" is returned.
std::u32string PhraseIndex::add(std::u32string_view phrase) {
  const std::vector<std::u32string> words = phrase_words(phrase);
  if (words.size() < 2) return {};
  const std::size_t k = words.size();
  full_.insert(joined(words, 0, k, U" "));
  collapsed_full_.insert(joined(words, 0, k, U""));
  // Stops before k, so a whole phrase is a leading part only when a longer phrase begins with it.
  for (std::size_t i = 1; i < k; ++i) {
    prefix_.insert(joined(words, 0, i, U" "));
    collapsed_prefix_.insert(joined(words, 0, i, U""));
  }
  max_words_ = std::max(max_words_, static_cast<std::int64_t>(k));
  return words.front();
}

// With a longest phrase of three words the window is two: for "about 80 beats per" the tail is
// "beats" and "per"; "per" alone fails, then "beats per" is found.
bool PhraseIndex::matches_trailing_prefix(std::u32string_view text) const {
  const auto longest = static_cast<std::size_t>(max_words_ - 1);
  if (longest == 0) return false;
  // At most the window's worth of trailing words: fewer when the text has
  // fewer.
  const std::vector<std::u32string> tail = trailing_phrase_words(text, longest);
  for (std::size_t n = 1; n <= tail.size(); ++n) {
    if (prefix_.contains(joined(tail, tail.size() - n, tail.size(), U" "))) return true;
  }
  // Catches a leading part whose words were run together, such as "beatsper", which arrives as one
  // word.
  for (std::size_t n = 1; n <= tail.size(); ++n) {
    if (collapsed_prefix_.contains(joined(tail, tail.size() - n, tail.size(), U""))) return true;
  }
  return false;
}

bool PhraseIndex::matches_full(std::u32string_view text) const {
  if (full_.empty()) return false;
  const std::vector<std::u32string> tail = trailing_phrase_words(text, static_cast<std::size_t>(max_words_));
  const std::size_t window = tail.size();
  // Starts at 2 because full_ holds no single-word phrase.
  for (std::size_t n = 2; n <= window; ++n) {
    if (full_.contains(joined(tail, tail.size() - n, tail.size(), U" "))) return true;
  }
  // A merged run counts wherever it stands: a recogniser that fuses a
  // phrase's words ("cvspe") may do so in the middle of the buffer too.
  const std::vector<std::u32string> words = leading_phrase_words(text, text.size());
  const std::size_t longest = static_cast<std::size_t>(max_words_);
  for (std::size_t start = 0; start < words.size(); ++start) {
    const std::size_t lengths = std::min(longest, words.size() - start);
    // Starts at 1 because a fully fused phrase is one word. Separate words are joined too, so "cvs
    // pe" in the middle of the text also finds "cvspe".
    for (std::size_t n = 1; n <= lengths; ++n) {
      if (collapsed_full_.contains(joined(words, start, start + n, U""))) return true;
    }
  }
  return false;
}

bool PhraseIndex::spells_leading_part(std::u32string_view text, bool or_whole) const {
  const auto longest = static_cast<std::size_t>(max_words_);
  // One word more than the longest phrase is asked for, so a longer text shows itself by its word
  // count and is refused instead of being judged by its first words.
  const std::vector<std::u32string> words = leading_phrase_words(text, longest + 1);
  if (words.empty() || words.size() > longest) return false;
  const std::u32string key = joined(words, 0, words.size(), U" ");
  return prefix_.contains(key) || (or_whole && full_.contains(key));
}

// ---------------------------------------------------------------------------
// CommandPrefixMatcher

namespace {

std::vector<std::string> utf8_all(std::span<const std::u32string> phrases) {
  std::vector<std::string> out;
  out.reserve(phrases.size());
  for (const std::u32string& phrase : phrases) out.push_back(base::u32_to_utf8(phrase));
  return out;
}

}  // namespace

CommandPrefixMatcher::CommandPrefixMatcher(std::vector<std::string> phrases)
    : command_phrases_(std::move(phrases)) {
  rebuild();
}

CommandPrefixMatcher::CommandPrefixMatcher(std::span<const std::u32string> phrases)
    : CommandPrefixMatcher(utf8_all(phrases)) {}

void CommandPrefixMatcher::replace_command_phrases(std::vector<std::string> phrases) {
  command_phrases_ = std::move(phrases);
  rebuild();
}

void CommandPrefixMatcher::replace_command_phrases(std::span<const std::u32string> phrases) {
  replace_command_phrases(utf8_all(phrases));
}

void CommandPrefixMatcher::replace_extra_phrases(const std::vector<std::string>& phrases) {
  extra_phrases_ = phrases;
  rebuild();
}

std::int64_t CommandPrefixMatcher::prefix_count() const {
  return static_cast<std::int64_t>(index_.prefixes().size());
}

std::set<std::u32string> CommandPrefixMatcher::first_words() const {
  std::set<std::u32string> words;
  for (const std::u32string& prefix : index_.prefixes()) {
    // Phrase words hold no whitespace, so a space can only be the separator between two of them.
    if (prefix.find(U' ') == std::u32string::npos) words.insert(prefix);
  }
  return words;
}

void CommandPrefixMatcher::rebuild() {
  // Clearing first also resets the longest word count, which add can only raise.
  index_.clear();
  for (const auto* group : {&command_phrases_, &extra_phrases_}) {
    for (const std::string& phrase : *group) index_.add(base::utf8_to_u32(phrase));
  }
}

// ---------------------------------------------------------------------------
// UnitPhraseMatcher

UnitPhraseMatcher::UnitPhraseMatcher(const std::vector<std::u32string>& unit_phrases) {
  if (unit_phrases.empty()) return;
  for (const std::u32string& phrase : unit_phrases) {
    std::u32string first = index_.add(phrase);
    // An empty return means the phrase had fewer than two words and was not indexed.
    if (!first.empty()) first_words_.insert(std::move(first));
  }
  // The counts are of distinct entries: a phrase given twice counts once.
  logger().info("UnitPhraseMatcher built: {} multi-word phrases, {} prefixes, {} first-words, max_words={}",
                index_.full_phrases().size(), index_.prefixes().size(), first_words_.size(), index_.max_words());
}

std::int64_t UnitPhraseMatcher::prefix_count() const { return static_cast<std::int64_t>(index_.prefixes().size()); }

bool UnitPhraseMatcher::is_first_word(std::u32string_view token) const {
  return first_words_.contains(uc::to_lower(uc::strip(token)));
}

}  // namespace corvane::commands
