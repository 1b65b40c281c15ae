/*
 * Seeds fresh detectors from the default command registry and checks what they then hold back or
 * take as a complete command. Seeding gives the matcher the registry's triggers and splits the
 * starters into phrases and single words, while phrases the app pushed earlier stay in force. The
 * rig's gate callback counts its calls and reads a flag, so a test sees both the answer and
 * whether the gate was asked.
 */
#include "corvane/intake/boundary_vocabulary.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/utf.h"
#include "corvane/commands/registry.h"
#include "corvane/tests/fakes/manual_clock.h"

namespace corvane {
namespace {

using Words = std::set<std::string>;

// A detector as the engine builds it, before any seeding: an empty command
// matcher over the shared configuration.
struct SeedRig {
  SeedRig()
      : detector(std::make_shared<BoundaryConfig>(), std::make_shared<commands::CommandPrefixMatcher>(),
                 std::make_shared<const commands::UnitPhraseMatcher>(unit_table_phrases()), clock.fn()) {}

  void seed() {
    seed_from_registry(detector, registry, [this] {
      ++gate_calls;
      return list_allowed;
    });
  }

  // Declared before the detector, because members are built in declaration order and the
  // constructor passes clock.fn() to it.
  test::ManualClock clock;
  commands::CommandRegistry registry;
  CommitBoundaryDetector detector;
  // Read at each gate call and not at seeding, so a test may set it after seed().
  bool list_allowed = false;
  int gate_calls = 0;
};

TEST(SeedFromRegistry, TheRegistryTriggersHoldAndComplete) {
  SeedRig rig;
  commands::CommandPrefixMatcher& matcher = rig.detector.command_prefix_matcher();
  EXPECT_FALSE(matcher.matches_prefix(U"please open"));
  rig.seed();
  EXPECT_TRUE(matcher.matches_prefix(U"please open"));
  EXPECT_TRUE(rig.detector.matches_complete_command(U"open parenthesis"));

  // The mark starts the timer. An unmarked prefix holds on its shape alone, and the expiry below
  // would never come.
  rig.detector.maybe_mark_command_starter(U"please open");
  EXPECT_TRUE(rig.detector.is_command_hold_active_for(U"please open"));
  rig.clock.advance(rig.detector.command_hold_ms());
  EXPECT_FALSE(rig.detector.is_command_hold_active_for(U"please open"));
}

TEST(SeedFromRegistry, TheAppsMacroPhrasesSurviveASeed) {
  SeedRig rig;
  rig.detector.command_prefix_matcher().replace_extra_phrases({"insert normal exam"});
  rig.seed();
  EXPECT_TRUE(rig.detector.command_prefix_matcher().matches_prefix(U"insert normal"));
  EXPECT_TRUE(rig.detector.command_prefix_matcher().matches_prefix(U"please open"));
}

TEST(SeedFromRegistry, StartersSplitIntoPhrasesAndSingleWords) {
  SeedRig rig;
  rig.seed();
  // The ordinary-speech starters ("copy", "capitalize") are never held.
  EXPECT_EQ(rig.detector.command_starter_phrases(), (Words{"go to"}));
  EXPECT_EQ(rig.detector.holdback_starter_words(), (Words{"delete", "select"}));
  EXPECT_FALSE(rig.detector.command_starter_phrases_explicit());
  // A bare starter is no complete command: its argument is still to come.
  EXPECT_FALSE(rig.detector.matches_complete_command(U"go to"));
  EXPECT_TRUE(rig.detector.ends_with_command_starter_phrase(U"then Go. To"));
}

TEST(SeedFromRegistry, StartersAreComparedStrippedAndLowerCased) {
  struct Row {
    std::u32string starter;
    Words phrases;
    Words single_words;
  };
  // White space is stripped and collapsed before the words are counted: "Go  To" becomes the
  // phrase "go to", "Select " a single word, and a blank starter lands in neither set.
  const std::vector<Row> rows = {
      {U"Select ", {}, {"select"}},
      {U"\tDELETE\u00a0", {}, {"delete"}},
      {U"", {}, {}},
      {U"   ", {}, {}},
      {U"Go  To", {"go to"}, {}},
      {U"go\u00a0to", {"go to"}, {}},
      {U" scroll\tdown ", {"scroll down"}, {}},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(split_holdback_starters({row.starter}), (HoldbackStarterSeeds{row.phrases, row.single_words}))
        << base::u32_to_utf8(row.starter);
  }
}

TEST(SeedFromRegistry, TheAppsStarterPhrasesWin) {
  SeedRig rig;
  rig.detector.set_command_starter_phrases({"jump to"});
  rig.seed();
  EXPECT_EQ(rig.detector.command_starter_phrases(), (Words{"jump to"}));
  // The single-word starters have no app-side form: they are seeded anyway.
  EXPECT_EQ(rig.detector.holdback_starter_words(), (Words{"delete", "select"}));
}

TEST(SeedFromRegistry, GatedContinuationsAskTheGate) {
  struct Row {
    const char* text;
    bool list_allowed;
    bool complete;
    int gate_calls;
  };
  // For a gated phrase the gate's answer is the result. Case, hyphen and final full stop make no
  // difference, so "Next-Item." asks once, just as "next item" does.
  const Row rows[] = {
      {"next item", false, false, 1},  {"next item", true, true, 1},
      {"Next-Item.", false, false, 1}, {"next bullet", false, false, 1},
      // The spoken-number continuation and other commands never ask.
      {"next number", false, true, 0}, {"new paragraph", false, true, 0},
  };
  for (const Row& row : rows) {
    // A new rig per row keeps gate_calls at zero before the one query.
    SeedRig rig;
    rig.seed();
    rig.list_allowed = row.list_allowed;
    EXPECT_EQ(rig.detector.matches_complete_command(base::utf8_to_u32(row.text)), row.complete)
        << row.text << " allowed=" << row.list_allowed;
    EXPECT_EQ(rig.gate_calls, row.gate_calls) << row.text;
  }
}

}  // namespace
}  // namespace corvane
