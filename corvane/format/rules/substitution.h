#pragma once
// An ordered list of template substitutions, each run over the result of the
// one before: the shape of the formatter's rule-list steps.
#include <span>
#include <string>
#include <string_view>

#include "base/regex.h"

namespace corvane::rules {

struct SubstitutionRule {
  base::Regex pattern;
  // A base::Regex replacement template ("\1", "\g<name>").
  std::u32string_view replacement;
};

inline std::u32string apply_substitutions(std::span<const SubstitutionRule> rules, std::u32string text) {
  for (const SubstitutionRule& rule : rules) rule.pattern.replace_in_place(text, rule.replacement);
  return text;
}

}  // namespace corvane::rules
