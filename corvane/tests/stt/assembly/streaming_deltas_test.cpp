#include "corvane/stt/assembly/streaming_deltas.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/json.h"
#include "corvane/tests/stt/assembly/words_fixture.h"

namespace corvane {
namespace {

using namespace assembly;
using test::shown;

struct Step {
  const char* frame;
  std::optional<const char*> delta;  // none: the frame adds nothing
};

// Runs the frames in order through one state and checks every delta.
void run_steps(const char* name, const std::vector<Step>& steps, AssemblyDeltaState& state) {
  for (const Step& step : steps) {
    const auto out = handle_text_delta_streaming(read_text_delta_frame(base::Json::parse(step.frame)), state);
    const std::optional<std::u32string> expected =
        step.delta ? std::optional<std::u32string>(test::u32(*step.delta)) : std::nullopt;
    EXPECT_EQ(out, expected) << name << ": " << step.frame << " gave " << shown(out);
  }
}

TEST(StreamingDeltas, TurnTranscriptsBecomeAppendOnlyPieces) {
  struct Scenario {
    const char* name;
    std::vector<Step> steps;
  };
  const std::vector<Scenario> scenarios{
      {"growing final_text",
       {{R"({"turn_order":3,"final_text":"She was"})", " She was"},
        {R"({"turn_order":3,"final_text":"She was here"})", " here"},
        {R"({"turn_order":3,"final_text":"She was here today.","end_of_turn":true})", " today."}}},
      {"glued junction held until separated",
       {{R"({"turn_order":3,"text":"She was here"})", " She was here"},
        {R"({"turn_order":3,"text":"She was here today.She"})", " today."},
        {R"({"turn_order":3,"text":"She was here today.She"})", std::nullopt},
        {R"({"turn_order":3,"text":"She was here today. She said"})", " She said"}}},
      {"final publishes the held rest",
       {{R"({"turn_order":3,"text":"She was here today.She"})", " She was here today."},
        {R"({"turn_order":3,"text":"She was here today.She said.","end_of_turn":true})", " She said."}}},
      {"final adds only a full stop",
       {{R"({"turn_order":3,"text":"She was here"})", " She was here"},
        {R"({"turn_order":3,"text":"She was here.","end_of_turn":true})", " ."},
        {R"({"turn_order":3,"text":"She was here. Again","end_of_turn":true})", std::nullopt},
        {R"({"turn_order":4,"text":"Next turn"})", " Next turn"}}},
      {"empty final_text wins over text",
       {{R"({"turn_order":3,"final_text":"","text":"words here"})", std::nullopt},
        {R"({"turn_order":3,"final_text":null,"text":"words here"})", " words here"}}},
      {"neither key",
       {{R"({"turn_order":3})", std::nullopt}}},
      {"shrink then grow",
       {{R"({"turn_order":3,"text":"She was here"})", " She was here"},
        {R"({"turn_order":3,"text":"She was"})", std::nullopt},
        {R"({"turn_order":3,"text":"She was here now"})", " now"}}},
      {"speaker label removed before counting",
       {{R"({"turn_order":3,"text":"[Speaker: A] Hello"})", " Hello"}}},
      {"turn order going back also starts a turn",
       {{R"({"turn_order":5,"text":"later words"})", " later words"},
        {R"({"turn_order":2,"text":"earlier words"})", " earlier words"}}},
  };
  for (const Scenario& s : scenarios) {
    AssemblyDeltaState state;
    run_steps(s.name, s.steps, state);
  }
}

TEST(StreamingDeltas, FinalRecordsTheTurnAndRewindsThePosition) {
  AssemblyDeltaState state;
  run_steps("final",
            {{R"({"turn_order":3,"final_text":"She was"})", " She was"},
             {R"({"turn_order":3,"final_text":"She was here today.","end_of_turn":true})", " here today."}},
            state);
  EXPECT_EQ(state.finalized_turn, 3);
  EXPECT_EQ(state.emitted_len, 0u);

  // A second final for turn 3 changes nothing.
  run_steps("repeat", {{R"({"turn_order":3,"final_text":"She was here today. More","end_of_turn":true})", std::nullopt}},
            state);
  EXPECT_EQ(state.finalized_turn, 3);
  EXPECT_EQ(state.emitted_len, 0u);

  // A frame without a turn order continues the turn; ending it clears the
  // finalized turn.
  run_steps("no order", {{R"({"text":"Tail words"})", " Tail words"},
                         {R"({"text":"Tail words end","end_of_turn":true})", " end"}},
            state);
  EXPECT_EQ(state.finalized_turn, std::nullopt);
  EXPECT_EQ(state.turn_order, 3);
}

}  // namespace
}  // namespace corvane
