/*
 * Checks the reading of replay scripts, the text form that gives a stretch of speech its words
 * with their end times in milliseconds. Script text written in the tests goes through
 * parse_replay_script, and the resulting stretches are compared field by field or handed on to
 * revised_words and heard_whole_words, which derive the word list of a stretch heard whole. Bad
 * input, whether malformed text or a missing file, has to surface as ReplayScriptError. The tests
 * share no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devproxy/replay_script.h"

namespace corvane::tools {
namespace {

TEST(ReplayScriptTest, ReadsStretchesWordsAndTimesSkippingCommentsAndBlankLines) {
  // The input mixes leading blanks, a CRLF ending, a tab separator and an empty line, none of
  // which may leak into a word or a time.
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
  // Two words may share an end time, as at 780; only a fall is refused.
  EXPECT_EQ(script.stretches[0].words,
            (std::vector<ScriptWord>{{420, "the"}, {780, "patient"}, {780, "is"}}));
  // Times start afresh with each stretch: 300 is fine here although the stretch before ended at
  // 780.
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
  // The final stands between two timed words, yet belongs to the whole stretch. Its four words
  // meet only two times: "Continue" gets 300, "lisinopril" 700, and the two left over stay at the
  // last time, 700.
  ASSERT_EQ(script.stretches.size(), 2u);
  EXPECT_EQ(script.stretches[0].words,
            (std::vector<ScriptWord>{{300, "continue"}, {700, "lisinopril", "lysine"}}));
  // The double blank survives in the stored text, but must not yield an empty word when the final
  // is split.
  EXPECT_EQ(script.stretches[0].final_text, "Continue  lisinopril 20 milligrams");
  EXPECT_FALSE(script.stretches[1].final_text);
  // Heard whole, the stretch is its final, word by word in the words' time.
  EXPECT_EQ(revised_words(script.stretches[0]),
            (std::vector<ScriptWord>{{300, "Continue"}, {700, "lisinopril"}, {700, "20"}, {700, "milligrams"}}));
  // Without a final, the stretch's own words come back unchanged.
  EXPECT_EQ(revised_words(script.stretches[1]), script.stretches[1].words);
}

TEST(ReplayScriptTest, RefusesMalformedScriptsNamingTheLine) {
  struct Case {
    const char* text;
    const char* message;
  };
  // The whole message is compared, so its wording and its line number, counted from 1, are both
  // fixed here. Faults known only at the end of the script carry no number.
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
      {"stretch\n100 the\ncut\n", "line 3: a cut needs its outcome"},
      {"stretch\n100 the\ncut matched\n", "line 3: \"matched\" is not a cut outcome"},
      {"stretch\n100 the\ncut match mark=..\n", "line 3: \"..\" is not a placeable cut mark"},
      {"stretch\n100 the\ncut match how=close\n", "line 3: \"close\" is not how a mark word matched"},
      {"stretch\n100 the\ncut match score=high\n", "line 3: \"high\" is not a score"},
      {"stretch\n100 the\ncut match offset_ms=1.5\n", "line 3: \"1.5\" is not a whole millisecond offset"},
      {"stretch\n100 the\ncut match tail=.\n", "line 3: \".\" is not a connecting mark"},
      {"stretch\n100 the\ncut match loud\n", "line 3: \"loud\" is not a cut field"},
      {"stretch\n100 the\ncut match colour=red\n", "line 3: \"colour\" is not a cut field"},
      {"stretch\n100 the\ncut no_mark\ncut match\n", "line 4: the stretch already has its cut"},
  };
  for (const Case& c : cases) {
    try {
      parse_replay_script(c.text);
      // Without this, a script wrongly accepted would pass unnoticed. The failure is not fatal, so
      // the remaining rows still run.
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const ReplayScriptError& error) {
      // The std::string makes this compare the text; two char pointers would be compared by
      // address.
      EXPECT_EQ(std::string(error.what()), c.message) << c.text;
    }
  }
}

TEST(ReplayScriptTest, AStretchMayEndAsAForcedCutWithTheShadowsVerdict) {
  const ReplayScript script = parse_replay_script(
      "stretch\n100 chills\ncut match mark=. how=fuzzy score=0.88 offset_ms=-120 covered tail=,\n"
      "stretch\n200 fever\ncut no_mark\n"
      "stretch\n300 cough\n");
  ASSERT_EQ(script.stretches.size(), 3u);
  // Unlike a word's end time, the offset may be negative; "covered" is a bare flag without a
  // value.
  EXPECT_EQ(script.stretches[0].cut, (ScriptCut{"match", ".", "fuzzy", 0.88, -120, true, ","}));
  // A score or offset left out stays empty, which keeps it distinct from a measured 0.
  EXPECT_EQ(script.stretches[1].cut, (ScriptCut{"no_mark", "", "", std::nullopt, std::nullopt, false, ""}));
  EXPECT_FALSE(script.stretches[2].cut);
}

// Heard whole (the sync slices), a stretch cut where the shadow matched a
// mark ends on that mark's spoken words, due with its last word; any other
// cut, or a mark with no spoken command, leaves the words as they are.
TEST(ReplayScriptTest, HeardWholeACutStretchEndsOnTheShadowsMarkSpoken) {
  struct Case {
    const char* cut;
    std::vector<ScriptWord> heard;
  };
  // The final's third word, "daily", has no time of its own and takes 700 from the last timed
  // word.
  const std::vector<ScriptWord> plain = {{300, "Continue"}, {700, "lisinopril"}, {700, "daily"}};
  const Case cases[] = {
      {"cut match mark=. how=exact covered",
       {{300, "Continue"}, {700, "lisinopril"}, {700, "daily"}, {700, "full"}, {700, "stop"}}},
      {"cut match mark=,", {{300, "Continue"}, {700, "lisinopril"}, {700, "daily"}, {700, "comma"}}},
      {"cut match mark=?",
       {{300, "Continue"}, {700, "lisinopril"}, {700, "daily"}, {700, "question"}, {700, "mark"}}},
      {"cut match mark=-", plain},
      {"cut match", plain},
      {"cut no_mark mark=.", plain},
      {"cut uncovered mark=.", plain},
      {"", plain},
  };
  for (const Case& c : cases) {
    // The final's words stand for the stretch's, the mark after them.
    const ReplayScript script = parse_replay_script(std::string("stretch\n300 continue\n700 lisinopril\n") +
                                                    "final Continue lisinopril daily\n" + c.cut + "\n");
    // The empty cut row merely adds a blank line, which the parser skips, so that stretch has no
    // cut at all.
    EXPECT_EQ(heard_whole_words(script.stretches[0]), c.heard) << c.cut;
  }
}

TEST(ReplayScriptTest, LoadingAMissingFileThrows) {
  // An unreadable path raises the same type as a malformed script, so one handler covers both.
  EXPECT_THROW(load_replay_script("/nonexistent/passage.script"), ReplayScriptError);
}

}  // namespace
}  // namespace corvane::tools
