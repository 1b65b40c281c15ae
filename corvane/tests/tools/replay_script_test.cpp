#include <gtest/gtest.h>

#include <string>

#include "devproxy/replay_script.h"

namespace corvane::tools {
namespace {

TEST(ReplayScriptTest, ReadsStretchesWordsAndTimesSkippingCommentsAndBlankLines) {
  const ReplayScript script = parse_replay_script(
      "# the passage\n"
      "stretch\n"
      "  420 the\r\n"
      "780\tpatient\n"
      "\n"
      "780 is\n"
      "stretch\n"
      "300 comma\n");
  ASSERT_EQ(script.stretches.size(), 2u);
  EXPECT_EQ(script.stretches[0].words,
            (std::vector<ScriptWord>{{420, "the"}, {780, "patient"}, {780, "is"}}));
  EXPECT_EQ(script.stretches[1].words, (std::vector<ScriptWord>{{300, "comma"}}));
}

TEST(ReplayScriptTest, ReadsAStretchsFinalAndItsEarlyWords) {
  const ReplayScript script = parse_replay_script(
      "stretch\n"
      "300 continue\n"
      "final Continue  lisinopril 20 milligrams\n"
      "700 lisinopril early\tlysine\n"
      "stretch\n"
      "200 next\n");
  ASSERT_EQ(script.stretches.size(), 2u);
  EXPECT_EQ(script.stretches[0].words,
            (std::vector<ScriptWord>{{300, "continue"}, {700, "lisinopril", "lysine"}}));
  EXPECT_EQ(script.stretches[0].final_text, "Continue  lisinopril 20 milligrams");
  EXPECT_FALSE(script.stretches[1].final_text);
  // Heard whole, the stretch is its final, word by word in the words' time.
  EXPECT_EQ(revised_words(script.stretches[0]),
            (std::vector<ScriptWord>{{300, "Continue"}, {700, "lisinopril"}, {700, "20"}, {700, "milligrams"}}));
  EXPECT_EQ(revised_words(script.stretches[1]), script.stretches[1].words);
}

TEST(ReplayScriptTest, RefusesMalformedScriptsNamingTheLine) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"", "the script has no stretch"},
      {"# nothing\n", "the script has no stretch"},
      {"100 the\n", "line 1: a word before the first \"stretch\" line"},
      {"stretch\nthe\n", "line 2: expected \"<end ms> <word>\""},
      {"stretch\n1.5 the\n", "line 2: \"1.5\" is not a time in whole milliseconds"},
      {"stretch\n-5 the\n", "line 2: \"-5\" is not a time in whole milliseconds"},
      {"stretch\nx1 the\n", "line 2: \"x1\" is not a time in whole milliseconds"},
      {"stretch\n100 the\n50 patient\n", "line 3: the end time goes down"},
      {"stretch\nstretch\n100 the\n", "line 2: the stretch before has no words"},
      {"stretch\n100 the\nstretch\n", "the last stretch has no words"},
      {"stretch\n100 the patient\n", "line 2: a word holds a blank"},
      {"stretch\n100 the earlier\n", "line 2: a word holds a blank"},
      {"stretch\n100 the early\n", "line 2: \"early\" without a word"},
      {"stretch\n100 the early a b\n", "line 2: an early word holds a blank"},
      {"final the\nstretch\n100 the\n", "line 1: a final before the first \"stretch\" line"},
      {"stretch\n100 the\nfinal\n", "line 3: a final without words"},
      {"stretch\nfinal a\n100 the\nfinal b\n", "line 4: a second final in the stretch"},
  };
  for (const Case& c : cases) {
    try {
      parse_replay_script(c.text);
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const ReplayScriptError& error) {
      EXPECT_EQ(std::string(error.what()), c.message) << c.text;
    }
  }
}

TEST(ReplayScriptTest, LoadingAMissingFileThrows) {
  EXPECT_THROW(load_replay_script("/nonexistent/passage.script"), ReplayScriptError);
}

}  // namespace
}  // namespace corvane::tools
