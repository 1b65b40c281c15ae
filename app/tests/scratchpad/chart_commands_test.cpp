// Spoken scratchpad phrases, the demo chart's commands and section jumps,
// and the sections of a note copied into the pad.
#include "app/scratchpad/chart_commands.h"

#include <gtest/gtest.h>

#include "app/scratchpad/scratchpad_phrases.h"

namespace app {
namespace {

TEST(ScratchpadPhrases, NormalisedPhrasesAreComparedExactly) {
  EXPECT_EQ(normalizeScratchpadPhrase(U"  Open the Scratchpad. "), "open the scratchpad");
  EXPECT_EQ(normalizeScratchpadPhrase(U"Open H&P\tnote!"), "open h p note");
  EXPECT_EQ(normalizeScratchpadPhrase(U"caf\u00E9 \u00C9t\u00E9"), "caf t");  // letters outside a-z separate
  EXPECT_EQ(normalizeScratchpadPhrase(U"?!"), "");
  struct Row {
    Text text;
    bool open;
  };
  const Row rows[] = {
      {U"Open the Scratchpad.", true}, {U"open  scratchpad!", true}, {U"OPEN SCRATCHPAD", true},
      {U"open scratch pad", false},    {U"please open scratchpad", false}, {U"open", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(toUtf8(row.text));
    EXPECT_EQ(isOpenScratchpadPhrase(row.text), row.open);
  }
}

TEST(ChartCommands, PhrasesNameTheirCommandOrSectionJump) {
  struct Row {
    Text text;
    std::optional<ChartCommand> command;
    std::optional<SectionJump> jump;
  };
  const Row rows[] = {
      {U"Open H&P note.", ChartCommand::openNote, std::nullopt},
      {U"open the HNP note", ChartCommand::openNote, std::nullopt},
      {U"Open the progress note", ChartCommand::openNote, std::nullopt},
      {U"Go to the Assessment and Plan.", ChartCommand::goToAssessmentAndPlan, std::nullopt},
      {U"go to assessment plan", std::nullopt, std::nullopt},
      {U"Next section", ChartCommand::nextBox, std::nullopt},
      {U"next box", ChartCommand::nextBox, std::nullopt},
      {U"Previous box.", ChartCommand::previousBox, std::nullopt},
      {U"Go to R.O.S.", std::nullopt, SectionJump{false}},
      {U"go to ROS", std::nullopt, SectionJump{false}},
      {U"go to review of system", std::nullopt, SectionJump{false}},
      {U"Previous section", std::nullopt, SectionJump{true}},
      {U"the patient is well", std::nullopt, std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(toUtf8(row.text));
    EXPECT_EQ(chartCommandForPhrase(row.text), row.command);
    EXPECT_EQ(sectionJumpForPhrase(row.text), row.jump);
  }
}

TEST(ChartCommands, SectionsOfTheCopiedNote) {
  using Sections = std::vector<CopiedSection>;
  EXPECT_EQ(findCopiedSections(U"HPI: cough\nReview of Systems: negative"),
            (Sections{{"hpi", 0, 10}, {"review of systems", 11, 38}}));
  EXPECT_EQ(findCopiedSections(U"ROS / review of systems"), (Sections{{"ros", 0, 23}, {"review of systems", 6, 23}}));
  EXPECT_EQ(findCopiedSections(U"review of systems"), (Sections{{"review of systems", 0, 17}}));
  // Inside a word is no heading.
  EXPECT_EQ(findCopiedSections(U"chpi rosy pros"), Sections{});

  const Text note = U"HPI: cough\nReview of Systems: negative";
  EXPECT_EQ(sectionTargetFor(note, 0, U"go to ROS"), 38);  // the text length
  EXPECT_EQ(sectionTargetFor(note, 0, U"next section"), 38);
  EXPECT_EQ(sectionTargetFor(note, 20, U"previous section"), 10);
  EXPECT_EQ(sectionTargetFor(note, 20, U"next section"), std::nullopt);
  EXPECT_EQ(sectionTargetFor(U"Plan\nHPI: x", 0, U"previous section"), std::nullopt);  // before the first heading
  EXPECT_EQ(sectionTargetFor(U"HPI: x", 0, U"go to ros"), std::nullopt);
  EXPECT_EQ(sectionTargetFor(U"no headings", 0, U"next section"), std::nullopt);
  EXPECT_EQ(sectionTargetFor(note, 999, U"previous section"), 10);  // the caret is clamped
}

}  // namespace
}  // namespace app
