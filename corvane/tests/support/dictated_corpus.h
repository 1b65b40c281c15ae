#pragma once
// Generated dictation, each from a fixed seed so runs compare:
// - words drawn from a vocabulary into a corpus of 200 chunks of 30 to 60
//   words, and into one chunk of at least 64 KB (the formatter
//   benchmarks);
// - seeded dictations: thousands of utterances as a clinician speaks them
//   (prose, spoken punctuation and layout commands, spoken and written
//   numbers with units, dictated lists, editing commands, personal
//   dictionary triggers, recogniser habits such as its own punctuation and
//   capitals), each with the tokens the recogniser streams it in and the
//   injected text before it.
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "base/json_fwd.h"

namespace corvane::test {

inline std::u32string dictated_words(const std::vector<std::u32string>& words, std::mt19937& rng, int count) {
  std::u32string out;
  for (int i = 0; i < count; ++i) {
    if (!out.empty()) out += U' ';
    out += words[rng() % words.size()];
  }
  return out;
}

inline std::vector<std::u32string> chunk_corpus(const std::vector<std::u32string>& words) {
  std::mt19937 rng(7);
  std::vector<std::u32string> chunks;
  for (int i = 0; i < 200; ++i) chunks.push_back(dictated_words(words, rng, 30 + static_cast<int>(rng() % 31)));
  return chunks;
}

inline std::u32string large_chunk(const std::vector<std::u32string>& words) {
  std::mt19937 rng(11);
  std::u32string text;
  while (text.size() < 64 * 1024) text += dictated_words(words, rng, 40) + U" ";
  return text;
}

inline std::int64_t total_chars(const std::vector<std::u32string>& texts) {
  std::int64_t n = 0;
  for (const auto& t : texts) n += static_cast<std::int64_t>(t.size());
  return n;
}

// Dictated words with the built-in commands among them.
const std::vector<std::u32string>& command_vocabulary();
// Dictated words with personal-dictionary triggers among them.
const std::vector<std::u32string>& dictionary_vocabulary();
// A personal dictionary of `count` entries: the triggers of
// dictionary_vocabulary, then made-up terms of one to three words.
base::Json dictionary_entries(int count);
// The terms of the phonetic corrector the dictations misspell.
const std::vector<std::string>& phonetic_terms();

struct SeededDictation {
  // The words as the recogniser delivered them: `tokens` joined, without
  // the first token's leading space.
  std::u32string text;
  // Each token brings its own leading space; a few carry two words.
  std::vector<std::u32string> tokens;
  // The injected text right before the dictation (often empty).
  std::u32string preceding_text;
};

// `count` dictations from `seed`; the same arguments give the same
// dictations on every run and every machine.
std::vector<SeededDictation> seeded_dictations(std::uint32_t seed, std::size_t count);

// Seeded dictations joined by spaces up to at least `chars` characters: one
// long chunk of dictated text.
std::u32string dictated_text(std::size_t chars, std::uint32_t seed = 17);

}  // namespace corvane::test
