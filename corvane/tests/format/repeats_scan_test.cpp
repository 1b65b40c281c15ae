// The repeat collapsing tries its patterns only where a token scan says a
// copy could follow; these cases hold it to the same patterns run at every
// position, on texts chosen to make a narrower scan miss a match.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/regex.h"
#include "base/utf.h"
#include "corvane/format/rules/repeats.h"
#include "corvane/format/rules/text_tables.h"
#include "corvane/tests/support/dictated_corpus.h"

namespace corvane {
namespace {

constexpr auto kAnyCase = base::RegexFlags::case_insensitive;

// The collapsing as the patterns alone give it.
std::u32string plain_phrases_once(std::u32string_view text) {
  static const base::Regex phrase(U"\\b((?:[A-Za-z0-9%+\\-/.]+(?:\\s+|$)){2,5})\\s+\\1\\b", kAnyCase);
  return phrase.replace(text, [](const base::Match& m) {
    if (rules::is_dedupe_excluded_phrase(m.str(1))) return std::u32string(m.str());
    return std::u32string(m.str(1));
  });
}

std::u32string plain_dedupe(std::u32string_view text) {
  static const base::Regex word(U"\\b([A-Za-z][A-Za-z0-9-]{2,})\\b(\\s+)\\1\\b", kAnyCase);
  const std::u32string words = word.replace(text, U"\\1");
  std::u32string once = plain_phrases_once(words);
  if (once == words) return once;
  return plain_phrases_once(once);
}

// The characters outside ASCII that the token class matches with case
// ignored, each with the ASCII letter it stands for.
std::vector<std::pair<char32_t, char32_t>> non_ascii_case_partners() {
  std::u32string every;
  for (char32_t c = 0x80; c <= 0x10FFFF; ++c) {
    if (c < 0xD800 || c > 0xDFFF) every.push_back(c);
  }
  static const base::Regex token_char(U"[A-Za-z0-9%+\\-/.]", kAnyCase);
  std::vector<std::pair<char32_t, char32_t>> partners;
  for (const base::Match& m : token_char.find_all(every)) {
    const char32_t c = m.str()[0];
    for (char32_t letter = U'a'; letter <= U'z'; ++letter) {
      if (base::Regex(std::u32string(1, letter), kAnyCase).full_match(std::u32string(1, c))) {
        partners.emplace_back(c, letter);
      }
    }
  }
  return partners;
}

TEST(RepeatScan, CollapsesExactlyAsThePatternsTriedEverywhere) {
  std::vector<std::u32string> texts = {
      U"", U"a", U"no no", U"the the", U"Patient patient is stable", U"stable\nstable today",
      U"yes yes yes yes", U"x-ray ray", U"pain pain-free", U"pain-pain pain", U"well-known known",
      U"abcabc abc", U"ab ab ab", U"one two one two", U"one two  one two three", U"a b c d e a b c d e",
      U"a b c d e f a b c d e f", U"1 2 3 1 2 3", U"5% 10% 5% 10%", U"+1 -2 +1 -2", U"mg/kg q.d. mg/kg q.d.",
      U"heart rate 80  heart rate 80 bpm", U"new line  new line today", U"New Paragraph  new paragraph",
      U"blood pressure blood pressure\n", U"blood pressure blood pressure", U"the cat the cat the cat",
      U"x the cat the cat", U"stop. the cat the cat.", U"red, red, red", U"tab\ttab\ttab",
      U"nbsp\u00A0nbsp \u00A0x", U"sep\u001Csep sep", U"ogham\u1680ogham", U"a\u2028b a\u2028b",
      U"caf\u00E9 caf\u00E9 caf\u00E9", U"\u00E9t\u00E9 et\u00E9 et\u00E9", U"STOP stop Stop",
      U"long long-term term term", U"a.b. a.b. a.b.", U"in in the the room room",
      U"a b a b a b c a b c", U"left arm left arm left arm", U"L2 L3 L2 L3", U"one two one tw",
      U"one two one two-x", U"one two one twox",
  };
  // Copies spelled with every character outside ASCII that matches a letter
  // case-insensitively (KELVIN SIGN, LONG S, and any a newer library adds).
  for (const auto& [partner, letter] : non_ascii_case_partners()) {
    const std::u32string word = U"a" + std::u32string(1, letter) + U"e";
    const std::u32string copy = U"a" + std::u32string(1, partner) + U"e";
    texts.push_back(word + U" " + copy + U" x");
    texts.push_back(U"x " + word + U" big " + copy + U" big y");
    texts.push_back(U"x " + std::u32string(1, letter) + U" big " + std::u32string(1, partner) + U" big");
    texts.push_back(copy + U" " + word + U" " + copy);
  }
  // And a long dictation, whose recogniser repeats come from the corpus.
  texts.push_back(test::dictated_text(16 * 1024));
  for (const std::u32string& text : texts) {
    EXPECT_EQ(base::u32_to_utf8(rules::dedupe_adjacent_repeats(text)), base::u32_to_utf8(plain_dedupe(text)))
        << "input: " << base::u32_to_utf8(text);
  }
}

}  // namespace
}  // namespace corvane
