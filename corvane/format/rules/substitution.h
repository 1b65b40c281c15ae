#pragma once
// An ordered list of template substitutions, each run over the result of the
// one before: the shape of the formatter's rule-list steps.
#include <algorithm>
#include <iterator>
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
  // ASCII characters of which every match holds at least one (a mark the
  // pattern spells out): a text holding none of them is passed over without
  // a search. Empty: any text may match.
  std::u32string_view needs = {};
};

// Which ASCII characters a text holds, read once and again only after a
// rule rewrote the text: most rules of a list look for a mark the text
// lacks, and one scan answers for all of them.
class AsciiCensus {
 public:
  bool holds_any(std::u32string_view text, std::u32string_view chars) {
    if (!taken_) take(text);
    for (const char32_t c : chars) {
      if (c < kOutside && present_[c]) return true;
    }
    return false;
  }
  void forget() { taken_ = false; }

 private:
  // Every character outside ASCII marks the one slot past it, so the scan
  // has no branch.
  static constexpr char32_t kOutside = 128;
  void take(std::u32string_view text) {
    std::fill(std::begin(present_), std::end(present_), false);
    for (const char32_t c : text) present_[std::min(c, kOutside)] = true;
    taken_ = true;
  }
  bool present_[kOutside + 1] = {};
  bool taken_ = false;
};

inline std::u32string apply_substitutions(std::span<const SubstitutionRule> rules, std::u32string text) {
  AsciiCensus census;
  for (const SubstitutionRule& rule : rules) {
    if (!rule.needs.empty() && !census.holds_any(text, rule.needs)) continue;
    const bool rewrote = rule.starts != nullptr
                             ? rule.pattern.replace_in_place_at_starts(text, rule.starts(text), rule.replacement)
                             : rule.pattern.replace_in_place(text, rule.replacement);
    if (rewrote) census.forget();
  }
  return text;
}

// The rules of `rules` that name the characters they need, added to `out`.
inline void add_marked(std::span<const SubstitutionRule> rules, std::vector<MarkedPattern>& out) {
  for (const SubstitutionRule& rule : rules) {
    if (!rule.needs.empty()) out.push_back(MarkedPattern{&rule.pattern, rule.needs});
  }
}

// The rules of `rules` that name their starts, added to `out`.
inline void add_located(std::span<const SubstitutionRule> rules, std::vector<LocatedPattern>& out) {
  for (const SubstitutionRule& rule : rules) {
    if (rule.starts != nullptr) out.push_back(LocatedPattern{&rule.pattern, rule.starts});
  }
}

}  // namespace corvane::rules
