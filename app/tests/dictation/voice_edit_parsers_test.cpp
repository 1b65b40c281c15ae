#include "app/dictation/voice_edit_parsers.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace app {
namespace {

using Action = VoiceCommandAction;

// Every candidate of every parser in table order, as
// "<family>/<action>: text|from..to".
std::vector<std::string> candidatesOf(const std::u32string& text) {
  std::vector<std::string> out;
  for (const auto& spec : parameterizedCommandSpecs()) {
    for (const auto& candidate : spec.parser(text)) {
      std::string line = toUtf8(candidate.family) + "/" + std::string(memberName(candidate.action)) + ":";
      if (candidate.params.text) line += " " + toUtf8(*candidate.params.text);
      if (candidate.params.fromText) line += " " + toUtf8(*candidate.params.fromText) + ".." + toUtf8(*candidate.params.toText);
      out.push_back(line);
    }
  }
  return out;
}

TEST(VoiceEditParsersTest, Table) {
  struct Row {
    std::u32string text;
    std::vector<std::string> candidates;
  };
  const std::vector<Row> rows{
      {U"Select that.", {"select/selectLastWord:"}},
      {U"select the mass.", {"select/selectText: the mass"}},
      {U"select ...", {}},
      {U"select previous word", {}},
      {U"select aspirin to heparin",
       {"select/selectRange: aspirin..heparin", "select/selectText: aspirin to heparin"}},
      {U"Select A thru B!", {"select/selectRange: A..B", "select/selectText: A thru B"}},
      {U"delete that paragraph", {}},
      {U"delete last word", {}},
      {U"delete the paragraph", {"delete/deleteLastOccurrence: the paragraph"}},
      {U"Capitalize john smith.", {"capitalize/capitalizeText: john smith"}},
      {U"go to end", {}},
      {U"go to end of visit note", {}},
      {U"go to endocrine history", {"go_to/goToText: endocrine history"}},
      {U"go to the plan go to the chart", {"go_to/goToText: the plan", "go_to/goToText: the chart"}},
      {U"I need to go to the chart", {}},
      {U"back into go to chart", {"go_to/goToText: chart"}},
      {U"copy from the plan to the note", {"copy/copyRange: the plan..the note"}},
      {U"copy the impression", {"copy/copyText: the impression"}},
      {U"copy of the report", {}},
      {U"copy to the chart", {}},
      {U"copy that", {}},
  };
  for (const auto& row : rows) EXPECT_EQ(candidatesOf(row.text), row.candidates) << toUtf8(row.text);
}

TEST(VoiceEditParsersTest, CandidatesCarryTheirSpanAndTheTableItsLimits) {
  const auto candidates = parseDeleteCommand(U"Okay, delete the dose.");
  ASSERT_EQ(candidates.size(), 1u);
  EXPECT_EQ(candidates[0].start, 6u);
  EXPECT_EQ(candidates[0].end, 22u);
  EXPECT_EQ(candidates[0].params.text, Text(U"the dose"));

  const auto specs = parameterizedCommandSpecs();
  ASSERT_EQ(specs.size(), 8u);
  EXPECT_EQ(specs[5].label, U"go to");
  EXPECT_EQ(specs[5].maxWordsBefore, 2);
  EXPECT_TRUE(specs[0].spansCommits);
  EXPECT_TRUE(specs[2].spansCommits);
  EXPECT_FALSE(specs[1].spansCommits);
}

}  // namespace
}  // namespace app
