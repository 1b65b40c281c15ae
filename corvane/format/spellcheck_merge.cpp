/*
 * Writes spelling corrections into a text one at a time and reports which ones took hold and
 * where. A correction is trimmed, turned into a literal case-insensitive pattern, searched in the
 * text as it then stands, recased from the word found and substituted. The head-word functions
 * stand apart from that path and compare two texts by their first word.
 */
#include "corvane/format/spellcheck_merge.h"

#include <cstdio>
#include <utility>

#include "base/regex.h"
#include "base/unicode.h"
#include "base/utf.h"

namespace corvane {

namespace uc = base::unicode;

namespace {

const base::Regex& head_word_pattern() {
  static const base::Regex pattern(U"[A-Za-z][A-Za-z'\u2019\\-]*");
  return pattern;
}

bool is_cased(char32_t c) {
  // A letter that is neither upper nor lower still counts when lower-casing changes it, as with
  // titlecase U+01C5.
  return uc::is_upper(c) || uc::is_lower(c) || (uc::is_letter(c) && uc::to_lower(std::u32string(1, c)) != std::u32string(1, c));
}

// Every character as a \x{...} escape, so that nothing in the word is read as
// pattern syntax.
std::u32string literal_pattern(std::u32string_view text) {
  std::u32string out;
  char buffer[16];
  for (char32_t c : text) {
    // Surrogates and values past U+10FFFF become U+FFFD, so the escape names a valid code point;
    // the longest, \x{10FFFF}, fits the buffer.
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = 0xFFFD;
    std::snprintf(buffer, sizeof buffer, "\\x{%X}", static_cast<unsigned>(c));
    for (const char* p = buffer; *p; ++p) out.push_back(static_cast<char32_t>(*p));
  }
  return out;
}

}  // namespace

std::u32string head_word(std::u32string_view text) {
  const auto match = head_word_pattern().search(text);
  if (!match) return {};
  std::u32string word(match->str());
  for (char32_t& c : word) {
    if (c >= U'A' && c <= U'Z') c = c - U'A' + U'a';
  }
  return word;
}

bool head_word_changed(std::u32string_view original, std::u32string_view corrected) {
  return head_word(original) != head_word(corrected);
}

std::u32string match_case(std::u32string_view template_text, std::u32string_view replacement) {
  bool any_cased = false;
  bool all_upper = true;
  for (char32_t c : template_text) {
    if (!is_cased(c)) continue;
    any_cased = true;
    if (!uc::is_upper(c)) all_upper = false;
  }
  // "TEH" turns "the" into "THE", but a lone "A" falls through to the next rule, so "an" becomes
  // "An" and not "AN".
  if (any_cased && all_upper && template_text.size() > 1) return uc::to_upper(replacement);
  if (!template_text.empty() && uc::is_upper(template_text.front()) && !replacement.empty()) {
    std::u32string out = uc::to_upper(replacement.substr(0, 1));
    out += replacement.substr(1);
    return out;
  }
  return std::u32string(replacement);
}

WordMerge apply_word_corrections(std::u32string_view text, const std::vector<CorrectionDetail>& corrections) {
  WordMerge merge{.text = std::u32string(text)};
  for (const CorrectionDetail& correction : corrections) {
    const std::u32string original(uc::strip(base::utf8_to_u32(correction.original)));
    const std::u32string corrected(uc::strip(base::utf8_to_u32(correction.corrected)));
    if (original.empty() || corrected.empty() || original == corrected) continue;
    // Only ASCII letters block a match: a unit glued to a number (5mg) or a
    // hyphenated code (ASA-81) is still a whole word.
    const base::Regex pattern(U"(?<![A-Za-z])(?i:" + literal_pattern(original) + U")(?![A-Za-z])");
    // Finds one occurrence in the current text: with "teh teh", a single correction to "the" gives
    // "the teh", and a duplicate of it then fixes the second.
    const auto match = pattern.search(merge.text);
    if (!match) continue;
    const std::size_t start = match->start();
    const std::size_t removed = match->end() - start;
    const std::u32string replacement = match_case(match->str(), corrected);
    merge.text.replace(start, removed, replacement);
    // The record keeps the trimmed words as given, not the recased form, so the inserted length
    // below comes from the replacement itself.
    merge.landed.push_back({base::u32_to_utf8(original), base::u32_to_utf8(corrected),
                            correction.reason.empty() ? std::string("symspell") : correction.reason});
    merge.replacements.push_back({start, removed, replacement.size()});
  }
  return merge;
}

}  // namespace corvane
