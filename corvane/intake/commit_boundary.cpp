#include "corvane/intake/commit_boundary.h"

#include <string_view>

#include "base/json.h"
#include "base/unicode.h"
#include "base/utf.h"
#include "corvane/text/text_tokens.h"

namespace corvane {

namespace uc = base::unicode;

namespace {

// Trimmed and lower-cased, as UTF-32.
std::u32string trimmed_lower(const std::string& utf8) {
  const std::u32string text = base::utf8_to_u32(utf8);
  return uc::to_lower(uc::strip(text));
}

// The words of `text` joined by single spaces: every whitespace run becomes
// one space and the ends are trimmed.
std::u32string collapse_whitespace(std::u32string_view text) {
  std::u32string out;
  for (const WordPair& pair : split_words_keeping_separators(text)) {
    if (pair.word.empty()) continue;
    if (!out.empty()) out.push_back(U' ');
    out += pair.word;
  }
  return out;
}

}  // namespace

std::set<std::string> CommitBoundaryDetector::normalize_command_first_words(
    const base::Json& value) {
  std::set<std::string> words;
  if (!value.is_array()) return words;
  for (const auto& item : value) {
    if (!item.is_string()) continue;
    std::u32string word = trimmed_lower(item.get_ref<const std::string&>());
    if (!word.empty()) words.insert(base::u32_to_utf8(word));
  }
  return words;
}

std::set<std::string> CommitBoundaryDetector::normalize_command_starter_phrases(
    const base::Json& value) {
  std::set<std::string> phrases;
  if (!value.is_array()) return phrases;
  for (const auto& item : value) {
    if (!item.is_string()) continue;
    std::u32string phrase = collapse_whitespace(trimmed_lower(item.get_ref<const std::string&>()));
    if (phrase.find(U' ') != std::u32string::npos) phrases.insert(base::u32_to_utf8(phrase));
  }
  return phrases;
}

}  // namespace corvane
