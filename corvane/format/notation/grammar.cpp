#include "corvane/format/notation/grammar.h"

namespace corvane::notation {

std::u32string substitution_pass(const base::Regex& pattern, Replacer replacer, std::u32string_view text) {
  // Regex::replace is that loop, with the subject checked once: a separate
  // search per match would check the rest of the subject again each time.
  return pattern.replace(text, [replacer](const base::Match& match) { return replacer(match); });
}

}  // namespace corvane::notation
