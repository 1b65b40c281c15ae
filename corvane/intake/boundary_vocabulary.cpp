#include "corvane/intake/boundary_vocabulary.h"

#include <set>
#include <utility>

#include "base/json.h"
#include "base/utf.h"
#include "corvane/format/rules/number_tables.h"

namespace corvane {

std::vector<std::u32string> unit_table_phrases() {
  std::vector<std::u32string> phrases;
  phrases.reserve(UNIT_MAP.size());
  for (const TextMapping& row : UNIT_MAP) phrases.emplace_back(row.key);
  return phrases;
}

void seed_from_registry(CommitBoundaryDetector& detector, const commands::CommandRegistry& registry,
                        ListContinuationCheck list_continuation_allowed) {
  detector.command_prefix_matcher().replace_command_phrases(registry.get_multi_word_phrases());

  // The starters go through the same normalisers as the app's own hints.
  base::Json starters = base::Json::array();
  for (const std::u32string& phrase : registry.get_holdback_starter_phrases()) {
    starters.push_back(base::u32_to_utf8(phrase));
  }
  detector.seed_command_starter_phrases(CommitBoundaryDetector::normalize_command_starter_phrases(starters));
  std::set<std::string> single_words;
  for (std::string word : CommitBoundaryDetector::normalize_command_first_words(starters)) {
    if (word.find_first_of(" \t\n\r\f\v") == std::string::npos) single_words.insert(std::move(word));
  }
  detector.seed_holdback_starter_words(std::move(single_words));

  detector.configure_list_continuation_gate(registry.get_gated_list_continuation_phrases(),
                                            std::move(list_continuation_allowed));
}

}  // namespace corvane
