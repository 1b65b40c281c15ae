#include "corvane/stt/assembly/u3pro_deltas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "base/json.h"
#include "base/log.h"
#include "corvane/stt/assembly/turn_metadata.h"
#include "corvane/tests/stt/assembly/words_fixture.h"

namespace corvane {
namespace {

using namespace assembly;
using test::shown;

struct Step {
  const char* frame;
  std::optional<const char*> delta;  // none: nothing released
};

// One client's delta path: its settings, tables and state.
struct U3Path {
  U3ProSettings settings;
  AssemblyWordTables tables;
  AssemblyDeltaState state;

  std::optional<std::u32string> feed(const char* frame) {
    return handle_text_delta_u3pro(read_text_delta_frame(base::Json::parse(frame)), settings, tables, state,
                                   DeltaLogContext{"V STT", "s-1"});
  }
  void run(const char* name, const std::vector<Step>& steps) {
    for (const Step& step : steps) {
      const auto out = feed(step.frame);
      const std::optional<std::u32string> expected =
          step.delta ? std::optional<std::u32string>(test::u32(*step.delta)) : std::nullopt;
      EXPECT_EQ(out, expected) << name << ": " << step.frame << " gave " << shown(out);
    }
  }
  // The stop flush followed by the synthetic final it hands back.
  std::optional<std::u32string> flush() {
    const auto frame = holdback_flush_frame(true, state, DeltaLogContext{"V STT", "s-1"});
    if (!frame) return std::nullopt;
    return handle_text_delta_u3pro(read_text_delta_frame(*frame), settings, tables, state, DeltaLogContext{});
  }
};

void register_clinical_commands(AssemblyWordTables& tables) {
  const std::vector<std::u32string> phrases{U"new line", U"next line", U"new paragraph", U"start numbered list"};
  const std::vector<std::u32string> starters{U"select", U"delete", U"go to"};
  const std::vector<std::u32string> newlines{U"new line", U"next line", U"new paragraph"};
  tables.set_command_phrases(phrases);
  tables.set_parameterized_starters(starters);
  tables.set_newline_command_phrases(newlines);
}

TEST(U3ProDeltas, CursorCases) {
  struct Scenario {
    const char* name;
    bool commands;
    std::vector<Step> steps;
  };
  const std::vector<Scenario> scenarios{
      {"growing final_text",
       false,
       {{R"({"turn_order":1,"final_text":"the patient"})", " the patient"},
        {R"({"turn_order":1,"final_text":"the patient reports"})", " reports"},
        {R"({"turn_order":1,"final_text":"the patient reports pain"})", " pain"}}},
      {"empty final_text releases nothing",
       false,
       {{R"({"turn_order":1,"final_text":"","text":"spoken words"})", std::nullopt},
        {R"({"turn_order":1,"final_text":null,"text":"spoken words"})", std::nullopt},
        {R"({"turn_order":1,"final_text":"spoken words"})", " spoken words"}}},
      {"hold behind the cursor releases nothing, then only past it",
       true,
       {{R"({"turn_order":1,"final_text":"the patient is stable"})", " the patient is stable"},
        {R"({"turn_order":1,"final_text":"the patient select"})", std::nullopt},
        {R"({"turn_order":1,"final_text":"the patient is stable and well"})", " and well"}}},
      {"new turn resets the cursor",
       false,
       {{R"({"turn_order":4,"final_text":"first turn words"})", " first turn words"},
        {R"({"turn_order":4,"final_text":"first turn words done.","end_of_turn":true})", " done."},
        {R"({"turn_order":5,"final_text":"second turn"})", " second turn"}}},
      {"repeated final",
       false,
       {{R"({"turn_order":2,"final_text":"all done","end_of_turn":true})", " all done"},
        {R"({"turn_order":2,"final_text":"all done here","end_of_turn":true})", std::nullopt}}},
      {"command straddling frames",
       true,
       {{R"({"turn_order":1,"final_text":"the knee is stable new"})", " the knee is stable"},
        {R"({"turn_order":1,"final_text":"the knee is stable new paragraph"})", std::nullopt},
        {R"({"turn_order":1,"final_text":"the knee is stable new paragraph plan"})", " new paragraph plan"}}},
      {"glued sentence held until the turn ends",
       false,
       {{R"({"turn_order":1,"final_text":"She was here today.She"})", " She was here"},
        {R"({"turn_order":1,"final_text":"She was here today.She said"})", std::nullopt},
        {R"({"turn_order":1,"final_text":"She was here today.She said","end_of_turn":true})", " today.She said"}}},
      {"leaked You before a newline command",
       true,
       {{R"({"turn_order":1,"final_text":"You new line"})", std::nullopt},
        {R"({"turn_order":1,"final_text":"You new line.","end_of_turn":true})", " new line."}}},
      {"without final_text one word waits",
       false,
       {{R"({"turn_order":1,"text":"Hello"})", std::nullopt},
        {R"({"turn_order":1,"text":"Hello there"})", " Hello"},
        {R"({"turn_order":1,"text":"Hello there friend"})", " there"},
        {R"({"turn_order":1,"text":"Hello there friend.","end_of_turn":true})", " friend."}}},
      {"without final_text a back-filled final is not repeated",
       false,
       {{R"({"turn_order":1,"text":"pain in her right knee. MRI"})", " pain in her right knee."},
        {R"({"turn_order":1,"text":"her right knee. MRI showed tears.","end_of_turn":true})", " MRI showed tears."},
        {R"({"turn_order":2,"text":"MRI showed tears. Plan is rest"})", " Plan is"}}},
  };
  for (const Scenario& s : scenarios) {
    U3Path path;
    if (s.commands) register_clinical_commands(path.tables);
    path.run(s.name, s.steps);
  }
}

TEST(U3ProDeltas, CursorNeverMovesBackAndEndsAtTheCandidateLength) {
  U3Path path;
  path.run("cursor", {{R"({"turn_order":1,"final_text":"the patient"})", " the patient"},
                      {R"({"turn_order":1,"final_text":"the patient reports pain"})", " reports pain"},
                      {R"({"turn_order":1,"final_text":"the patient"})", std::nullopt}});
  EXPECT_EQ(path.state.released_turn_words, 4u);
}

TEST(U3ProDeltas, MissingFinalTextIsReportedOncePerConnection) {
  base::log::Capture capture;
  U3Path path;
  path.run("old proxy", {{R"({"turn_order":1,"text":"first words here"})", " first words"},
                         {R"({"turn_order":1,"text":"first words here now"})", " here"}});
  const auto lines = capture.messages("corvane.stt");
  EXPECT_EQ(std::count(lines.begin(), lines.end(),
                       "V STT U3-Pro frame missing final_text \u2014 using suffix anchoring (older proxy) [session=s-1]"),
            1);
}

TEST(U3ProDeltas, TurnReplaceKeepsStreamedWordsAndTheRevisionFlag) {
  base::log::Capture capture;
  U3Path path;
  path.settings.turn_replace_enabled = true;
  path.run("revision", {{R"({"turn_order":7,"final_text":"Leave a","text":"Leave a"})", " Leave a"},
                        {R"({"turn_order":7,"final_text":"Leave a note","text":"Levothyroxine a note"})", " note"},
                        {R"({"turn_order":7,"final_text":"Leave a note x","text":"Levothyroxine a"})", " x"}});
  EXPECT_TRUE(path.state.turn_revised);
  EXPECT_EQ(path.state.emitted_turn_words, test::words("Leave a note x"));
  const auto lines = capture.messages("corvane.stt");
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "V STT U3-Pro turn 7 revised upstream after 2 streamed words"), 1);

  // Turn replace off: nothing is recorded.
  U3Path plain;
  plain.run("off", {{R"({"turn_order":7,"final_text":"Leave a","text":"Leave a"})", " Leave a"},
                    {R"({"turn_order":7,"final_text":"Leave a note","text":"Levothyroxine a note"})", " note"}});
  EXPECT_TRUE(plain.state.emitted_turn_words.empty());
  EXPECT_FALSE(plain.state.turn_revised);
}

TEST(U3ProDeltas, TurnReplaceFeedsTheStandingsThatTheFinalMetadataCarries) {
  U3Path path;
  path.settings.turn_replace_enabled = true;
  const std::vector<std::u32string> vocab{U"colon"};
  path.tables.set_dedup_command_vocab(vocab);
  path.run("turn", {{R"({"turn_order":2,"final_text":"Leave a","text":"Leave a"})", " Leave a"},
                    {R"({"turn_order":2,"final_text":"Leave a note colon","text":"Levothyroxine a note colon"})",
                     " note colon"},
                    {R"({"turn_order":2,"final_text":"Leave a note colon daily","text":"Levothyroxine a note: daily"})",
                     " daily"}});
  const TextDeltaFrame final_frame = read_text_delta_frame(base::Json::parse(
      R"({"turn_order":2,"end_of_turn":true,"final_text":"Leave a note colon daily today","text":"Levothyroxine a note: daily today."})"));
  EXPECT_EQ(handle_text_delta_u3pro(final_frame, path.settings, path.tables, path.state, DeltaLogContext{}),
            std::optional<std::u32string>(U" today"));
  const TurnFinalMetadata meta = final_turn_metadata(final_frame, true, path.state);
  EXPECT_EQ(meta.turn_text, std::optional<std::u32string>(U"Levothyroxine a note: daily today."));
  EXPECT_EQ(meta.streamed_turn_text, std::optional<std::u32string>(U"Leave a note colon daily today"));
  EXPECT_TRUE(meta.turn_revised);
  // "Leave" was withdrawn by the next partial; "colon", which the recogniser
  // turned into a mark, is a command word and never retractable.
  EXPECT_EQ(meta.retracted_streamed_word_indices, (std::set<std::int64_t>{0}));
  // In the folded view the partials replaced "Leave" and, once the mark
  // stood in for it, "colon".
  EXPECT_EQ(meta.superseded_partial_words,
            (std::set<SupersededPartialWord>{{U"", U"leave", U"levothyroxine"}, {U"note", U"colon", U"daily"}}));

  // A new turn starts the trackers afresh.
  path.run("next turn", {{R"({"turn_order":3,"final_text":"Plan","text":"Plan"})", " Plan"}});
  const TurnFinalMetadata next = final_turn_metadata(
      read_text_delta_frame(base::Json::parse(R"({"turn_order":3,"end_of_turn":true,"text":"Plan"})")), true,
      path.state);
  EXPECT_TRUE(next.retracted_streamed_word_indices.empty());
  EXPECT_TRUE(next.superseded_partial_words.empty());
  EXPECT_FALSE(next.turn_revised);
}

TEST(U3ProDeltas, StopFlushReleasesHeldWordsOnceAndOnlyForAnOpenTurn) {
  {
    U3Path path;
    register_clinical_commands(path.tables);
    path.run("held", {{R"({"turn_order":3,"final_text":"plan is rest select the"})", " plan is rest"}});
    EXPECT_EQ(path.flush(), std::optional<std::u32string>(U" select the"));
    EXPECT_EQ(path.state.finalized_turn, 3);
    EXPECT_EQ(path.flush(), std::nullopt);
  }
  {
    U3Path path;
    path.run("finalized", {{R"({"turn_order":3,"final_text":"all said","end_of_turn":true})", " all said"}});
    EXPECT_EQ(holdback_flush_frame(true, path.state, DeltaLogContext{}), std::nullopt);
  }
  {
    // Everything released already: the synthetic final releases nothing, so
    // only the bare end-of-turn marker goes out.
    U3Path path;
    path.run("released", {{R"({"turn_order":3,"final_text":"all said"})", " all said"}});
    const auto frame = holdback_flush_frame(true, path.state, DeltaLogContext{});
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->dump(), R"({"text":"all said","turn_order":3,"end_of_turn":true,"final_text":"all said"})");
    EXPECT_EQ(path.flush(), std::nullopt);
    EXPECT_EQ(path.state.finalized_turn, 3);
  }
  {
    U3Path path;
    path.run("other family", {{R"({"turn_order":3,"final_text":"words"})", " words"}});
    EXPECT_EQ(holdback_flush_frame(false, path.state, DeltaLogContext{}), std::nullopt);
  }
  {
    // Frames without a turn order are never suppressed by the finalized turn,
    // and without final_text the synthetic frame carries only text.
    U3Path path;
    path.state.finalized_turn = std::nullopt;
    path.run("no order", {{R"({"text":"alpha beta gamma"})", " alpha beta"}});
    const auto frame = holdback_flush_frame(true, path.state, DeltaLogContext{});
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->dump(), R"({"text":"alpha beta gamma","turn_order":null,"end_of_turn":true})");
    EXPECT_EQ(path.flush(), std::optional<std::u32string>(U" gamma"));
  }
}

TEST(U3ProDeltas, PressResetDropsTheStoredTranscriptAndTailButKeepsTurnNumbering) {
  U3Path path;
  path.run("press one", {{R"({"turn_order":3,"text":"first press words held"})", " first press words"},
                         {R"({"turn_order":3,"text":"first press words held.","end_of_turn":true})", " held."}});
  path.state.reset_press_turn_state();
  EXPECT_TRUE(path.state.recent_tail.empty());
  EXPECT_EQ(path.state.finalized_turn, 3);
  // A late repeat of the finalized turn still yields nothing; the next
  // press's opening words are not dropped as an overlap with the old tail.
  path.run("press two", {{R"({"turn_order":3,"text":"first press words held.","end_of_turn":true})", std::nullopt},
                         {R"({"turn_order":4,"text":"first press words again"})", " first press words"}});
}

TEST(U3ProDeltas, NewUpstreamSessionDeliversItsFinalOfAnAlreadyFinalizedTurnNumber) {
  for (const bool stable_prefix : {true, false}) {
    U3Path path;
    const char* old_final = stable_prefix ? R"({"turn_order":0,"final_text":"old session words","end_of_turn":true})"
                                          : R"({"turn_order":0,"text":"old session words","end_of_turn":true})";
    const char* new_partial = stable_prefix ? R"({"turn_order":0,"final_text":"after the reconnect"})"
                                            : R"({"turn_order":0,"text":"after the reconnect now"})";
    const char* new_final = stable_prefix
                                ? R"({"turn_order":0,"final_text":"after the reconnect done","end_of_turn":true})"
                                : R"({"turn_order":0,"text":"after the reconnect now done","end_of_turn":true})";
    path.run("old session", {{old_final, " old session words"}});
    path.state.reset_turn_state();
    path.run("new session", {{new_partial, " after the reconnect"},
                             {new_final, stable_prefix ? " done" : " now done"}});
    EXPECT_EQ(path.state.finalized_turn, 0) << stable_prefix;
    // The old session's stored transcript cannot come back through the flush.
    EXPECT_EQ(path.flush(), std::nullopt) << stable_prefix;
  }
}

TEST(U3ProDeltas, WithoutTheResetTheNewSessionsFinalWouldBeDropped) {
  U3Path path;
  path.run("old session", {{R"({"turn_order":0,"final_text":"old words","end_of_turn":true})", " old words"}});
  // The new session's final for the same turn number collides with the kept
  // finalized turn: this is what the reset on session_created prevents.
  path.run("no reset", {{R"({"turn_order":0,"final_text":"new words","end_of_turn":true})", std::nullopt}});
  path.state.reset_turn_state();
  path.run("reset", {{R"({"turn_order":0,"final_text":"new words","end_of_turn":true})", " new words"}});
}

TEST(U3ProDeltas, SessionResetKeepsTailAndConnectionFacts) {
  AssemblyDeltaState state;
  state.turn_order = 5;
  state.emitted_len = 12;
  state.finalized_turn = 4;
  state.released_turn_words = 9;
  state.emitted_turn_words = test::words("a b");
  state.turn_revised = true;
  state.recent_tail = test::words("kept tail");
  state.u3pro_saw_final_text = true;
  state.logged_missing_final_text = true;
  state.reset_turn_state();
  EXPECT_EQ(state.turn_order, std::nullopt);
  EXPECT_EQ(state.emitted_len, 0u);
  EXPECT_EQ(state.finalized_turn, std::nullopt);
  EXPECT_EQ(state.released_turn_words, 0u);
  EXPECT_TRUE(state.emitted_turn_words.empty());
  EXPECT_FALSE(state.turn_revised);
  EXPECT_EQ(state.recent_tail, test::words("kept tail"));
  EXPECT_TRUE(state.u3pro_saw_final_text);
  EXPECT_TRUE(state.logged_missing_final_text);

  state.reset();
  EXPECT_TRUE(state.recent_tail.empty());
  EXPECT_FALSE(state.u3pro_saw_final_text);
  EXPECT_FALSE(state.logged_missing_final_text);
}

TEST(U3ProDeltas, SourceTextAndModelFamily) {
  const TextDeltaFrame with_final = read_text_delta_frame(base::Json::parse(R"({"final_text":"a b","text":"c d"})"));
  const TextDeltaFrame null_final = read_text_delta_frame(base::Json::parse(R"({"final_text":null,"text":"c d"})"));
  const TextDeltaFrame no_final = read_text_delta_frame(base::Json::parse(R"({"text":"c d"})"));
  EXPECT_EQ(u3pro_source_text(with_final, {}), U"a b");
  EXPECT_EQ(u3pro_source_text(null_final, {}), U"");
  EXPECT_EQ(u3pro_source_text(no_final, {}), U"c d");
  EXPECT_EQ(u3pro_source_text(with_final, U3ProSettings{.text_dedup_enabled = true}), U"c d");

  for (const char* model : {"u3-rt-pro", "universal-3-5-pro", "universal-3-6-pro", "assemblyai-stt-3-7-realtime",
                            "assemblyai-stt-3-7-realtime-agent"})
    EXPECT_TRUE(is_u3pro_family_model(model)) << model;
  for (const char* model : {"Universal-3-6-pro", "universal-streaming-english", " universal-3-6-pro", ""})
    EXPECT_FALSE(is_u3pro_family_model(model)) << model;
}

TEST(U3ProDeltas, StreamedPrefixComparesComparisonForms) {
  EXPECT_TRUE(streamed_words_still_prefix(test::words("Leave a"), test::words("leave a, note")));
  EXPECT_FALSE(streamed_words_still_prefix(test::words("Leave a"), test::words("Levothyroxine a")));
  EXPECT_FALSE(streamed_words_still_prefix(test::words("Leave a note"), test::words("Leave a")));
  EXPECT_TRUE(streamed_words_still_prefix(test::words(""), test::words("anything")));
}

}  // namespace
}  // namespace corvane
