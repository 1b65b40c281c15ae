#pragma once
// An ordered list of template substitutions, each run over the result of the
// one before: the shape of the formatter's rule-list steps.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/regex.h"
#include "corvane/format/rules/match_starts.h"

namespace corvane::rules {

struct SubstitutionRule {
  base::Regex pattern;
  // A base::Regex replacement template ("\1", "\g<name>").
  std::u32string_view replacement;
  // Where the pattern's matches can start, for a rule whose own search
  // costs far more than that scan; null: the pattern searches.
  MatchStarts starts = nullptr;
};

inline std::u32string apply_substitutions(std::span<const SubstitutionRule> rules, std::u32string text) {
  for (const SubstitutionRule& rule : rules) {
    if (rule.starts != nullptr) {
      rule.pattern.replace_in_place_at_starts(text, rule.starts(text), rule.replacement);
    } else {
      rule.pattern.replace_in_place(text, rule.replacement);
    }
  }
  return text;
}

// The rules of `rules` that name their starts, added to `out`.
inline void add_located(std::span<const SubstitutionRule> rules, std::vector<LocatedPattern>& out) {
  for (const SubstitutionRule& rule : rules) {
    if (rule.starts != nullptr) out.push_back(LocatedPattern{&rule.pattern, rule.starts});
  }
}

}  // namespace corvane::rules
