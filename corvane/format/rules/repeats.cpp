#include "corvane/format/rules/repeats.h"

#include <algorithm>
#include <array>
#include <vector>

#include "base/regex.h"
#include "corvane/format/rules/text_tables.h"

namespace corvane::rules {

namespace {

constexpr auto kAnyCase = base::RegexFlags::case_insensitive;

// Both patterns below spend most of their time trying, at every word, copies
// that are not there. A match needs a copy of a run of token characters
// ([A-Za-z0-9%+\-/.]) right after whitespace, so a scan over the text's
// tokens finds every place a match could start and the patterns are tried
// there only.
//
// A token is a maximal run of token characters and of the two non-ASCII
// characters that match one case-insensitively (KELVIN SIGN, LATIN SMALL
// LETTER LONG S); every other character, whitespace included, ends one. A
// copy is compared character by character with ASCII case ignored, and a
// non-ASCII character on either side is taken to match, so the scan may
// propose a start where the pattern fails but never misses one where it
// succeeds.
constexpr char32_t kKelvinSign = 0x212A;
constexpr char32_t kLongS = 0x017F;

constexpr std::array<bool, 128> kAsciiTokenChars = [] {
  std::array<bool, 128> table{};
  for (char32_t c = U'a'; c <= U'z'; ++c) table[c] = true;
  for (char32_t c = U'A'; c <= U'Z'; ++c) table[c] = true;
  for (char32_t c = U'0'; c <= U'9'; ++c) table[c] = true;
  for (const char32_t c : {U'%', U'+', U'-', U'/', U'.'}) table[c] = true;
  return table;
}();

bool is_token_char(char32_t c) { return c < 128 ? kAsciiTokenChars[c] : c == kKelvinSign || c == kLongS; }

char32_t ascii_lower(char32_t c) { return (c >= U'A' && c <= U'Z') ? c + (U'a' - U'A') : c; }

// Whether `copy` may match `original` case-insensitively, both being made
// of token characters (the class matches the two non-ASCII ones too).
bool may_copy(std::u32string_view original, std::u32string_view copy) {
  if (original.size() != copy.size()) return false;
  for (std::size_t i = 0; i < original.size(); ++i) {
    if (original[i] >= 0x80 || copy[i] >= 0x80) continue;
    if (ascii_lower(original[i]) != ascii_lower(copy[i])) return false;
  }
  return true;
}

struct Token {
  std::size_t start = 0;
  std::size_t end = 0;
};

std::vector<Token> tokens_of(std::u32string_view text) {
  std::vector<Token> tokens;
  std::size_t i = 0;
  while (i < text.size()) {
    if (!is_token_char(text[i])) {
      ++i;
      continue;
    }
    const std::size_t start = i;
    while (i < text.size() && is_token_char(text[i])) ++i;
    tokens.push_back({start, i});
  }
  return tokens;
}

std::u32string_view token_text(std::u32string_view text, const Token& t) {
  return text.substr(t.start, t.end - t.start);
}

// A repeated word is a suffix of one token (three characters or more) whose
// copy begins the next token: the starts of every such suffix.
std::vector<std::size_t> repeated_word_starts(std::u32string_view text, const std::vector<Token>& tokens) {
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
    const std::u32string_view first = token_text(text, tokens[i]);
    const std::u32string_view next = token_text(text, tokens[i + 1]);
    const std::size_t longest = std::min(first.size(), next.size());
    for (std::size_t length = longest; length >= 3; --length) {
      if (may_copy(first.substr(first.size() - length), next.substr(0, length))) {
        starts.push_back(tokens[i].end - length);
      }
    }
  }
  return starts;
}

// A repeated phrase of k tokens (2 to 5) has its second token again k
// tokens on, and its first token, a suffix of the token it starts in, again
// k tokens on as a whole token; the start of that suffix.
std::vector<std::size_t> repeated_phrase_starts(std::u32string_view text, const std::vector<Token>& tokens) {
  std::vector<std::size_t> starts;
  for (std::size_t second = 1; second < tokens.size(); ++second) {
    const std::u32string_view first = token_text(text, tokens[second - 1]);
    for (std::size_t k = 2; k <= 5 && second + k < tokens.size(); ++k) {
      if (!may_copy(token_text(text, tokens[second]), token_text(text, tokens[second + k]))) continue;
      const std::u32string_view first_copy = token_text(text, tokens[second + k - 1]);
      if (first_copy.size() > first.size()) continue;
      if (!may_copy(first.substr(first.size() - first_copy.size()), first_copy)) continue;
      starts.push_back(tokens[second - 1].end - first_copy.size());
    }
  }
  std::sort(starts.begin(), starts.end());
  starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
  return starts;
}

// The phrase (group 1) ends with the whitespace after its last token, so a
// match is the first copy, that whitespace, more whitespace and the copy.
std::u32string dedupe_phrases_once(std::u32string_view text, const std::vector<Token>& tokens) {
  static const base::Regex repeated_phrase(U"\\b((?:[A-Za-z0-9%+\\-/.]+(?:\\s+|$)){2,5})\\s+\\1\\b", kAnyCase);
  const std::vector<std::size_t> starts = repeated_phrase_starts(text, tokens);
  return repeated_phrase.replace_at_starts(text, starts, [](const base::Match& m) {
    if (is_dedupe_excluded_phrase(m.str(1))) return std::u32string(m.str());
    return std::u32string(m.str(1));
  });
}

}  // namespace

std::u32string dedupe_adjacent_repeats(std::u32string_view text) {
  static const base::Regex repeated_word(U"\\b([A-Za-z][A-Za-z0-9-]{2,})\\b(\\s+)\\1\\b", kAnyCase);
  const std::vector<Token> tokens = tokens_of(text);
  const std::u32string words = repeated_word.replace_at_starts(
      text, repeated_word_starts(text, tokens), [](const base::Match& m) { return std::u32string(m.str(1)); });
  // Every replacement shortens the text: at the same length it, and so its
  // tokens, are as they were.
  std::u32string once = dedupe_phrases_once(words, words.size() == text.size() ? tokens : tokens_of(words));
  if (once == words) return once;
  return dedupe_phrases_once(once, tokens_of(once));
}

}  // namespace corvane::rules
