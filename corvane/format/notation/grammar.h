#pragma once
// What the three notation grammars (TNM, *-RADS, Gleason) share: a rule is a
// compiled in-text pattern and a replacer for its matches, and every in-text
// rewrite is one substitution pass of a rule over a text.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/regex.h"

namespace corvane::notation {

// One match of a grammar's in-text pattern to its replacement: the canonical
// code, or the matched span itself when the grammar refuses it. A replacer
// reads only the match (its groups and the text of the span; TNM also the
// word just before it) and never fails on a match of its own pattern.
using Replacer = std::u32string (*)(const base::Match& match);

struct NotationRule {
  const base::Regex& pattern;
  Replacer replacer;
  // When set, a search every match of `pattern` has a match of, far cheaper
  // than the pattern's own: a text without one is passed over.
  const base::Regex* gate = nullptr;
  // When set, where the pattern's matches can start (ascending), found by a
  // scan far cheaper than its search: only those positions are tried.
  std::vector<std::size_t> (*starts)(std::u32string_view text) = nullptr;
};

// Left to right over `text`: each match is replaced by what `replacer`
// returns, and the search resumes at the match's end, so a refused span is
// consumed and nothing inside it is matched again. Text between matches is
// copied unchanged. A look-behind may still read the original text before
// the resume position.
std::u32string substitution_pass(const base::Regex& pattern, Replacer replacer, std::u32string_view text);

// The matched span, for replacers that refuse.
inline std::u32string span_text(const base::Match& match) { return std::u32string(match.str()); }

}  // namespace corvane::notation
