#include "corvane/stt/assembly/turn_metadata.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <vector>

#include "base/json.h"
#include "base/log.h"
#include "corvane/tests/stt/assembly/words_fixture.h"

namespace corvane {
namespace {

using namespace assembly;
using base::Json;

TEST(TurnMetadata, OptionalIntReadsLeniently) {
  struct Case {
    const char* value;
    std::optional<std::int64_t> read;
  };
  const std::array cases{
      Case{"true", std::nullopt}, Case{"false", std::nullopt}, Case{"null", std::nullopt},
      Case{"3.9", 3},             Case{"-2.5", -2},            Case{"\"42\"", 42},
      Case{"\" 42 \"", 42},       Case{"\"-7\"", -7},          Case{"\"4.2\"", std::nullopt},
      Case{"[1]", std::nullopt},  Case{"{}", std::nullopt},    Case{"-12", -12},
      Case{"\"\"", std::nullopt}, Case{"1e300", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(turn_frame_int(Json::parse(c.value)), c.read) << c.value;
}

TEST(TurnMetadata, TurnEndLatencyFromTopLevelFields) {
  EXPECT_EQ(TurnEndLatency::from_event(Json::parse(R"({"end_of_turn":true,"text":"x"})")), TurnEndLatency::none());
  EXPECT_EQ(TurnEndLatency::from_event(Json::parse(R"({"force_reason":""})")).force_reason, std::nullopt);
  EXPECT_EQ(TurnEndLatency::from_event(Json::parse(R"({"force_reason":5})")).force_reason, std::nullopt);
  const TurnEndLatency full = TurnEndLatency::from_event(Json::parse(
      R"({"force_to_eot_ms":120.7,"force_reason":"vad_pause","turn_open_ms":"900","request_to_report_ms":-3,)"
      R"("report_to_force_ms":true,"head_warmup_held_words":2,"server_timing":{"turn_open_ms":1}})"));
  EXPECT_EQ(full, (TurnEndLatency{120, "vad_pause", 900, -3, std::nullopt, 2}));

  SttToken token;
  full.apply_to(token);
  EXPECT_EQ(token.force_to_eot_ms, 120);
  EXPECT_EQ(token.force_reason, "vad_pause");
  EXPECT_EQ(token.head_warmup_held_words, 2);
}

// Reports fixed tracker results, to see them carried into the metadata.
class FixedTrackers final : public TurnWordTrackers {
 public:
  void reset() override {}
  void judge(std::span<const std::u32string>) override {}
  void observe(std::span<const std::u32string>) override {}
  void extend(std::span<const std::u32string>, std::span<const std::u32string>, const std::set<std::size_t>&) override {}
  std::set<std::int64_t> retracted_indices() const override { return {1}; }
  std::set<SupersededPartialWord> superseded() const override { return {{U"a", U"leave", U"note"}}; }
};

TEST(TurnMetadata, FinalAgainstStreamedWords) {
  struct Case {
    const char* name;
    const char* final_text;
    const char* streamed;
    bool rewritten_in_turn;
    bool revised;
  };
  const std::vector<Case> cases{
      {"closing period on the final", "the knee is stable.", "the knee is stable", false, true},
      {"same words", "the knee is stable", "the knee is stable", false, false},
      {"casing counts", "The knee is stable", "the knee is stable", false, true},
      {"blank final keeps the in-turn flag", "   ", "the knee", true, true},
      {"blank final without a rewrite", "", "the knee", false, false},
      {"speaker label removed first", "[Speaker: A] the knee", "the knee", false, false},
  };
  for (const Case& c : cases) {
    AssemblyDeltaState state;
    state.emitted_turn_words = test::words(c.streamed);
    state.turn_revised = c.rewritten_in_turn;
    Json frame = {{"end_of_turn", true}, {"text", c.final_text}};
    const TurnFinalMetadata meta = final_turn_metadata(read_text_delta_frame(frame), true, state);
    EXPECT_EQ(meta.turn_revised, c.revised) << c.name;
    EXPECT_EQ(meta.streamed_turn_text, test::u32(c.streamed)) << c.name;
    ASSERT_TRUE(meta.turn_text) << c.name;
    EXPECT_EQ(meta.turn_text->find(U"Speaker"), std::u32string::npos) << c.name;
  }

  AssemblyDeltaState state;
  state.emitted_turn_words = test::words("Leave a");
  state.trackers = std::make_unique<FixedTrackers>();
  const TextDeltaFrame frame = read_text_delta_frame(Json::parse(R"({"end_of_turn":true,"text":"Levothyroxine a"})"));
  const TurnFinalMetadata meta = final_turn_metadata(frame, true, state);
  EXPECT_EQ(meta.retracted_streamed_word_indices, (std::set<std::int64_t>{1}));
  EXPECT_EQ(meta.superseded_partial_words.size(), 1u);
  EXPECT_EQ(meta.upstream_spellcheck, std::nullopt);
  EXPECT_EQ(final_turn_metadata(frame, false, state), TurnFinalMetadata::none());
  EXPECT_EQ(final_turn_metadata(read_text_delta_frame(Json::parse("{}")), true, AssemblyDeltaState{}).turn_text,
            std::u32string());
}

TEST(TurnMetadata, TurnEndLineShowsConfidenceAndFormattedFlagAsTheyCame) {
  struct Case {
    const char* frame;
    std::optional<std::int64_t> turn;
    const char* line;
  };
  const std::array cases{
      Case{R"({"end_of_turn_confidence":0.91234,"turn_is_formatted":true})", 4,
           "V STT U3-Pro turn 4 ended: words=12 streamed=2 revised=False eot_confidence=0.91 formatted=True"},
      Case{R"({"end_of_turn_confidence":"high"})", std::nullopt,
           "V STT U3-Pro turn None ended: words=12 streamed=2 revised=False eot_confidence=- formatted=-"},
      Case{R"({"end_of_turn_confidence":true,"turn_is_formatted":null})", 1,
           "V STT U3-Pro turn 1 ended: words=12 streamed=2 revised=False eot_confidence=1.00 formatted=None"},
      Case{R"({"end_of_turn_confidence":1,"turn_is_formatted":false})", 1,
           "V STT U3-Pro turn 1 ended: words=12 streamed=2 revised=False eot_confidence=1.00 formatted=False"},
  };
  AssemblyDeltaState state;
  state.emitted_turn_words = test::words("two words");
  for (const Case& c : cases) {
    base::log::Capture capture;
    log_turn_end("V STT", read_text_delta_frame(Json::parse(c.frame)), c.turn, 12, state);
    EXPECT_EQ(capture.messages("corvane.stt"), (std::vector<std::string>{c.line})) << c.frame;
  }
}

}  // namespace
}  // namespace corvane
