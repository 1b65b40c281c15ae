#include "corvane/stt/assembly/command_split.h"

#include <algorithm>

namespace corvane::assembly {

std::vector<std::u32string> split_at_command_boundaries(std::u32string_view text,
                                                        std::span<const CommandPhrase> phrases) {
  const Words words = split_words(text);
  if (words.size() < 2) return {std::u32string(text)};
  const Words norm = normalize_cmd_words(words);
  const std::size_t n = norm.size();
  std::vector<std::u32string> segments;
  const auto close = [&](std::size_t from, std::size_t to) {
    if (to > from)
      segments.push_back(spaced_delta(std::span<const std::u32string>(words).subspan(from, to - from)));
  };
  std::size_t i = 0;
  std::size_t s = 0;
  while (i < n) {
    std::size_t best = 0;
    for (const auto& phrase : phrases) {
      if (phrase.size() > best && i + phrase.size() <= n &&
          std::equal(phrase.begin(), phrase.end(), norm.begin() + static_cast<std::ptrdiff_t>(i)))
        best = phrase.size();
    }
    if (best == 0) {
      ++i;
      continue;
    }
    close(s, i);
    close(i, i + best);
    i += best;
    s = i;
  }
  close(s, n);
  return segments;
}

}  // namespace corvane::assembly
