/*
 * Scans the ASCII words of a text once, lower-casing each and looking it up among the spoken
 * letter and digit names. Consecutive hits extend a run; a miss closes it through flush, which
 * keeps or drops it and resets the count for the next.
 */
#include "corvane/format/notation/spelled_codes.h"

#include <algorithm>
#include <array>

#include "base/regex.h"

namespace corvane::notation {

namespace {

// The spoken names of the letters; W has none.
constexpr std::array<std::u32string_view, 25> kSpelledLetterWords{
    U"ay", U"bee", U"see", U"dee", U"ee",  U"eff", U"gee", U"aitch", U"eye", U"jay", U"kay", U"el", U"em",
    U"en", U"oh",  U"pee", U"cue", U"ar",  U"ess", U"tee", U"you",   U"vee", U"ex",  U"why", U"zee",
};

constexpr std::array<std::u32string_view, 10> kSpelledDigitWords{
    U"zero", U"one", U"two", U"three", U"four", U"five", U"six", U"seven", U"eight", U"nine",
};

template <std::size_t N>
bool contains(const std::array<std::u32string_view, N>& words, std::u32string_view word) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

constexpr std::size_t kMinimumRun = 4;

}  // namespace

std::vector<std::u32string> find_spelled_code_suspects(std::u32string_view text) {
  // ASCII letters only: everything else merely separates tokens.
  static const base::Regex token_pattern(U"[A-Za-z]+");
  std::vector<std::u32string> suspects;
  std::size_t run_start = 0;
  std::size_t run_end = 0;
  std::size_t run_length = 0;
  bool run_has_letter = false;
  const auto flush = [&] {
    // Digits alone do not qualify: "one two three four" is dropped, while "tee one en zero" is
    // kept.
    if (run_length >= kMinimumRun && run_has_letter) {
      suspects.emplace_back(text.substr(run_start, run_end - run_start));
    }
    run_length = 0;
    run_has_letter = false;
  };
  std::u32string word;
  token_pattern.for_each(text, [&](const base::Match& match) {
    word.clear();
    for (const char32_t c : match.str()) word += (c >= U'A' && c <= U'Z') ? static_cast<char32_t>(c - U'A' + U'a') : c;
    const bool is_letter = contains(kSpelledLetterWords, word);
    if (!is_letter && !contains(kSpelledDigitWords, word)) {
      flush();
      return;
    }
    if (run_length == 0) run_start = match.start();
    // Only the end moves with each hit, so the suspect keeps what lies between its words: "pee
    // tee, 4 one ay" comes back whole, comma and numeral included.
    run_end = match.end();
    ++run_length;
    run_has_letter = run_has_letter || is_letter;
  });
  // A run that reaches the end of the text has no later word to close it.
  flush();
  return suspects;
}

}  // namespace corvane::notation
