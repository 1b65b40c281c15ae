#include "corvane/stt/assembly/command_words.h"

#include "base/regex.h"
#include "base/unicode.h"
#include "corvane/text/text_folding.h"

namespace corvane::assembly {

Words split_words(std::u32string_view text) {
  Words words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && base::unicode::is_whitespace(text[i])) ++i;
    const std::size_t start = i;
    while (i < text.size() && !base::unicode::is_whitespace(text[i])) ++i;
    if (i > start) words.emplace_back(text.substr(start, i - start));
  }
  return words;
}

std::u32string join_words(std::span<const std::u32string> words) {
  std::u32string out;
  for (const auto& word : words) {
    if (!out.empty()) out.push_back(U' ');
    out += word;
  }
  return out;
}

std::u32string spaced_delta(std::span<const std::u32string> words) {
  std::u32string out;
  for (const auto& word : words) {
    out.push_back(U' ');
    out += word;
  }
  return out;
}

namespace {

bool is_ascii(std::u32string_view text) {
  for (const char32_t c : text)
    if (c >= 0x80) return false;
  return true;
}

}  // namespace

std::u32string normalize_cmd_word(std::u32string_view word) {
  // Every frame normalises the whole turn, and dictation is nearly always
  // ASCII: that case is done by hand, the rest through folding and ICU.
  if (is_ascii(word)) {
    std::u32string out;
    out.reserve(word.size());
    for (char32_t c : word) {
      if (c >= U'A' && c <= U'Z') c = c - U'A' + U'a';
      if ((c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9')) out.push_back(c);
    }
    return out;
  }
  static const base::Regex kNotCommandChar(U"[^a-z0-9]+");
  const std::u32string lowered = base::unicode::to_lower(fold_diacritics(word));
  return kNotCommandChar.replace(lowered, std::u32string_view());
}

Words normalize_cmd_words(std::span<const std::u32string> words) {
  Words out;
  out.reserve(words.size());
  for (const auto& word : words) out.push_back(normalize_cmd_word(word));
  return out;
}

CommandPhrase normalize_cmd_phrase(std::u32string_view phrase) {
  CommandPhrase out;
  for (const auto& piece : split_words(phrase)) {
    std::u32string norm = normalize_cmd_word(piece);
    if (!norm.empty()) out.push_back(std::move(norm));
  }
  return out;
}

bool is_incomplete_command_word(std::u32string_view partial, std::u32string_view expected) {
  return partial.size() >= 3 && partial.size() < expected.size() && expected.starts_with(partial);
}

}  // namespace corvane::assembly
