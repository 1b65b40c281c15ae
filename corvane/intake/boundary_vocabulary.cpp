#include "corvane/intake/boundary_vocabulary.h"

#include <utility>

#include "base/json.h"
#include "base/unicode.h"
#include "base/utf.h"
#include "corvane/format/rules/number_tables.h"
#include "corvane/text/text_tokens.h"

namespace corvane {

std::vector<std::u32string> unit_table_phrases() {
  std::vector<std::u32string> phrases;
  phrases.reserve(UNIT_MAP.size());
  for (const TextMapping& row : UNIT_MAP) phrases.emplace_back(row.key);
  return phrases;
}

HoldbackStarterSeeds split_holdback_starters(const std::vector<std::u32string>& starters) {
  HoldbackStarterSeeds seeds;
  // The phrases go through the same normaliser as the app's own hints.
  base::Json listed = base::Json::array();
  for (const std::u32string& phrase : starters) listed.push_back(base::u32_to_utf8(phrase));
  seeds.phrases = CommitBoundaryDetector::normalize_command_starter_phrases(listed);
  for (const std::u32string& phrase : starters) {
    const std::u32string word = base::unicode::to_lower(base::unicode::strip(phrase));
    if (count_words(word) == 1) seeds.single_words.insert(base::u32_to_utf8(word));
  }
  return seeds;
}

void seed_command_starter_phrases(CommitBoundaryDetector& detector, const commands::CommandRegistry& registry) {
  HoldbackStarterSeeds seeds = split_holdback_starters(registry.get_holdback_starter_phrases());
  detector.seed_command_starter_phrases(std::move(seeds.phrases));
  detector.seed_holdback_starter_words(std::move(seeds.single_words));
}

void seed_list_continuation_gate(CommitBoundaryDetector& detector, const commands::CommandRegistry& registry,
                                 ListContinuationCheck list_continuation_allowed) {
  detector.configure_list_continuation_gate(registry.get_gated_list_continuation_phrases(),
                                            std::move(list_continuation_allowed));
}

void seed_from_registry(CommitBoundaryDetector& detector, const commands::CommandRegistry& registry,
                        ListContinuationCheck list_continuation_allowed) {
  detector.command_prefix_matcher().replace_command_phrases(registry.get_multi_word_phrases());
  seed_command_starter_phrases(detector, registry);
  seed_list_continuation_gate(detector, registry, std::move(list_continuation_allowed));
}

}  // namespace corvane
