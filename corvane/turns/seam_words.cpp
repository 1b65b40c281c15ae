#include "corvane/turns/seam_words.h"

#include <optional>

#include "base/regex.h"

namespace corvane {
namespace {

const base::Regex& word_pattern() {
  static const base::Regex pattern(U"[A-Za-z0-9]+(?:['\u2019-][A-Za-z0-9]+)*");
  return pattern;
}

}  // namespace

std::u32string last_word(std::u32string_view text) {
  std::optional<std::u32string_view> last;
  word_pattern().for_each(text, [&](const base::Match& m) { last = m.str(); });
  return last ? std::u32string(*last) : std::u32string();
}

std::u32string first_word(std::u32string_view text) {
  const std::optional<base::Match> first = word_pattern().search(text);
  return first ? std::u32string(first->str()) : std::u32string();
}

}  // namespace corvane
