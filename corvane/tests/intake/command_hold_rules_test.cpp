/*
 * Checks the rules that tell a command still waiting for its argument from text that is not. One
 * suite asks a fully seeded detector about whole texts, and the plain tests check the
 * trailing-word search and the starter tuples drawn from the registry.
 */
#include "corvane/intake/command_hold_rules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/utf.h"
#include "corvane/intake/boundary_vocabulary.h"
#include "corvane/intake/structural_isolation.h"

namespace corvane {
namespace {

struct IncompleteCase {
  std::u32string text;
  bool incomplete;
};

class IncompleteCommand : public ::testing::TestWithParam<IncompleteCase> {};

// Over the detector seeded from the shipped registry, as the engine seeds it.
TEST_P(IncompleteCommand, FollowsTheTextAlone) {
  const auto registry = std::make_shared<const commands::CommandRegistry>();
  // Nothing is marked on this detector, so no stamp can sway the verdict.
  CommitBoundaryDetector detector(std::make_shared<BoundaryConfig>(), std::make_shared<commands::CommandPrefixMatcher>(),
                                  std::make_shared<const commands::UnitPhraseMatcher>(unit_table_phrases()));
  // The gate agrees to everything, so a refused list continuation plays no part here.
  seed_from_registry(detector, *registry, [] { return true; });
  EXPECT_EQ(buffer_is_incomplete_command(detector, GetParam().text), GetParam().incomplete)
      << base::u32_to_utf8(GetParam().text);
}

// A starter at the tail is incomplete whatever stands before it: "the patient select" waits, while
// "delete 4" and "select magnesium" have their argument.
INSTANTIATE_TEST_SUITE_P(CommandHoldRules, IncompleteCommand,
                         ::testing::Values(IncompleteCase{U"", false}, IncompleteCase{U"select", true},
                                           IncompleteCase{U"Select.", true},
                                           IncompleteCase{U"the patient select", true},
                                           IncompleteCase{U"Beh\u00e7et select", true},
                                           IncompleteCase{U"delete 4", false}, IncompleteCase{U"go to", true},
                                           IncompleteCase{U"start numbered", true},
                                           IncompleteCase{U"new paragraph", false},
                                           IncompleteCase{U"select magnesium", false},
                                           IncompleteCase{U"the patient is stable", false}));

TEST(CommandHoldRules, TheTrailingWordIsTheSearchsGroup) {
  // Closing punctuation is skipped before the word is read, so "go to the end?!" gives "end", but
  // an apostrophe or hyphen belongs to the word, as in "select-". A digit or accented letter at
  // the end is not skipped, which leaves "delete 4" with no word.
  const std::vector<std::pair<std::u32string, std::u32string>> cases = {
      {U"select", U"select"},
      {U"Select.", U"Select"},
      {U"go to the end?!", U"end"},
      {U"delete 4", U""},
      {U"don't", U"don't"},
      {U"select-", U"select-"},
      // Only ASCII letters form the word: the accented one ends the search
      // at its last ASCII run.
      {U"caf\u00e9", U""},
      {U"Beh\u00e7et", U"et"},
      // At most 32 letters: the leftmost 32-letter run that reaches the end.
      {std::u32string(40, U'a'), std::u32string(32, U'a')},
  };
  for (const auto& [text, word] : cases) {
    EXPECT_EQ(trailing_ascii_word(text), word) << base::u32_to_utf8(text);
  }
}

TEST(CommandHoldRules, StarterTuplesAreNormalisedWords) {
  const commands::CommandRegistry registry;
  const std::vector<std::vector<std::u32string>> tuples = holdback_starter_tuples(registry);
  // An empty list would pass the loop below without a single check.
  ASSERT_FALSE(tuples.empty());
  for (const auto& tuple : tuples) {
    ASSERT_FALSE(tuple.empty());
    // A stored word that normalising would change could never equal a normalised spoken word.
    for (const std::u32string& word : tuple) EXPECT_EQ(normalize_cmd_word(word), word);
  }
  EXPECT_NE(std::find(tuples.begin(), tuples.end(), std::vector<std::u32string>{U"go", U"to"}), tuples.end());
  EXPECT_NE(std::find(tuples.begin(), tuples.end(), std::vector<std::u32string>{U"select"}), tuples.end());
}

}  // namespace
}  // namespace corvane
