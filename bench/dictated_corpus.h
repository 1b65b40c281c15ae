#pragma once
// Generated dictation for the formatter benchmarks: words drawn from a
// vocabulary into a corpus of 200 chunks of 30 to 60 words, and into one
// chunk of at least 64 KB, each from a fixed seed so runs compare.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace corvane::bench {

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

}  // namespace corvane::bench
