#include "app/dictation/voice_trigger_patterns.h"

#include <array>
#include <optional>
#include <utility>

#include <gtest/gtest.h>

namespace app {
namespace {

TEST(VoiceTriggerPatternsTest, StartFlowSplit) {
  struct Case {
    TextView text;
    std::optional<std::pair<Text, Text>> split;
  };
  const std::array cases{
      Case{U"the patient start flow. Chest pain", std::pair<Text, Text>{U"the patient start flow", U"Chest pain"}},
      Case{U"Stark flow, three days", std::pair<Text, Text>{U"Stark flow", U"three days"}},
      Case{U"starflow", std::pair<Text, Text>{U"starflow", U""}},
      Case{U"ok start\u2014auto fill  ;  go ", std::pair<Text, Text>{U"ok start\u2014auto fill", U"go"}},
      Case{U"flow mode: vitals", std::pair<Text, Text>{U"flow mode", U"vitals"}},
      Case{U"start autofill now", std::pair<Text, Text>{U"start autofill", U"now"}},
      Case{U"we start flowing now", std::nullopt},
      Case{U"restart flow", std::nullopt},
      Case{U"", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(splitAtStartFlow(c.text), c.split) << toUtf8(c.text);
    EXPECT_EQ(containsStartFlowTrigger(c.text), c.split.has_value()) << toUtf8(c.text);
  }
}

TEST(VoiceTriggerPatternsTest, AssistantInstruction) {
  struct Case {
    TextView text;
    bool recognised;
    Text instruction;
    Text before;
  };
  const std::array cases{
      Case{U"Start assistant make these bullets", false, U"make these bullets", U""},
      // The lead after the trigger holds a hyphen and dashes.
      Case{U"start assistant - \u2013 \u2014 make these bullets", false, U"make these bullets", U""},
      Case{U"start assistant, -number the list.", false, U"number the list.", U""},
      Case{U"note text start assistant fix it start assistance: bold the title", false, U"bold the title",
           U"note text"},
      Case{U"smart update replace pain with ache", true, U"replace pain with ache", U""},
      Case{U"start-assistant", false, U"", U""},
      Case{U"assistant, make it shorter", true, U"make it shorter", U"assistant, make it shorter"},
      Case{U"update the list", true, U"the list", U"update the list"},
      Case{U"make it shorter", true, U"make it shorter", U"make it shorter"},
      Case{U"make it shorter", false, U"", U"make it shorter"},
      Case{U"restart assistant now", false, U"", U"restart assistant now"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(assistantInstruction(c.text, c.recognised), c.instruction) << toUtf8(c.text);
    EXPECT_EQ(textBeforeAssistantTrigger(c.text), c.before) << toUtf8(c.text);
  }
  EXPECT_TRUE(containsAssistantTrigger(U"well Smart. update"));
  EXPECT_FALSE(containsAssistantTrigger(U"smart updates"));
}

TEST(VoiceTriggerPatternsTest, CleanFlowDareduziv) {
  struct Case {
    TextView text;
    Text cleaned;
  };
  const std::array cases{
      Case{U"start flow. chest pain next field three days", U"chest pain three days"},
      Case{U"Chest pain.   End flow", U"Chest pain."},
      Case{U", stop auto-fill; cancel flow plan", U"plan"},
      Case{U"previous field\tnormal\n exam", U"normal exam"},
      Case{U"flowing mode of next fields", U"flowing mode of next fields"},
      Case{U"", U""},
  };
  for (const auto& c : cases) EXPECT_EQ(cleanFlowDareduziv(c.text), c.cleaned) << toUtf8(c.text);
}

}  // namespace
}  // namespace app
