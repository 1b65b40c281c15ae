#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/json.h"
#include "corvane/tests/tools/replay_audio.h"
#include "devproxy/replay_session.h"

namespace corvane::tools {
namespace {

using base::Json;
using test::PcmBuilder;

std::shared_ptr<const ReplayScript> script_of(const char* text) {
  return std::make_shared<const ReplayScript>(parse_replay_script(text));
}

// Two stretches: "the patient is" and "comma stable".
constexpr const char* kScript =
    "stretch\n100 the\n250 patient\n400 is\n"
    "stretch\n150 comma\n300 stable\n";

std::vector<std::string> types(const std::vector<Json>& frames) {
  std::vector<std::string> out;
  for (const Json& f : frames) out.push_back(f.value("type", ""));
  return out;
}

class Session {
 public:
  explicit Session(const char* script = kScript) : session_(script_of(script)) {
    session_.on_open();
    ReplayOutput out = session_.on_text(R"({"model":"universal-3-5-pro","sample_rate":16000})");
    EXPECT_EQ(types(out.frames), (std::vector<std::string>{"status", "session_created"}));
  }
  // Feeds the audio in chunks of `chunk_ms`, collecting every frame.
  std::vector<Json> feed(const PcmBuilder& audio, int chunk_ms = 100) {
    std::vector<Json> frames;
    const auto& bytes = audio.bytes();
    const std::size_t step = static_cast<std::size_t>(chunk_ms) * 32;
    for (std::size_t at = 0; at < bytes.size(); at += step) {
      ReplayOutput out = session_.on_audio(std::span(bytes).subspan(at, std::min(step, bytes.size() - at)));
      frames.insert(frames.end(), out.frames.begin(), out.frames.end());
    }
    return frames;
  }
  ReplayOutput control(const Json& frame) { return session_.on_text(frame.dump()); }
  ReplaySession& get() { return session_; }

 private:
  ReplaySession session_;
};

// Each text_delta as "turn:text" with a trailing "|" when it ends the turn.
std::vector<std::string> deltas(const std::vector<Json>& frames) {
  std::vector<std::string> out;
  for (const Json& f : frames) {
    if (f.value("type", "") != "text_delta") continue;
    EXPECT_EQ(f.value("text", ""), f.value("final_text", "?"));
    out.push_back(std::to_string(f.value("turn_order", -1)) + ":" + f.value("text", "") +
                  (f.value("end_of_turn", false) ? "|" : ""));
  }
  return out;
}

TEST(ReplaySessionTest, TheConfigurationIsAnsweredWithTheSessionArm) {
  ReplaySession session(script_of(kScript));
  const ReplayOutput opened = session.on_open();
  ASSERT_EQ(opened.frames.size(), 1u);
  EXPECT_EQ(opened.frames[0], Json::parse(R"({"type":"status","state":"connecting","provider":"assembly"})"));
  const ReplayOutput out =
      session.on_text(R"({"model":"universal-3-5-pro","sample_rate":16000,"use_medical_mode":true})");
  ASSERT_EQ(out.frames.size(), 2u);
  EXPECT_EQ(out.frames[0], Json::parse(R"({"type":"status","state":"connected","provider":"assembly"})"));
  const Json& created = out.frames[1];
  EXPECT_EQ(created.value("type", ""), "session_created");
  EXPECT_EQ(created.value("force_endpoint_policy", ""), "hard_pause");
  EXPECT_EQ(created.value("warm_segments", true), false);
  EXPECT_EQ(created.value("speech_model", ""), "universal-3-5-pro");
  EXPECT_EQ(created.value("medical_mode", false), true);
  EXPECT_FALSE(created.contains("telemetry"));
  EXPECT_FALSE(out.finished);

  // A session asked to announce the arm that wants the turns' lifecycle
  // rows says so where the engine reads it.
  ReplaySession asking(script_of(kScript));
  asking.ask_turn_lifecycle();
  asking.on_open();
  const ReplayOutput announced = asking.on_text(R"({"sample_rate":16000})");
  ASSERT_EQ(announced.frames.size(), 2u);
  EXPECT_EQ(announced.frames[1]["telemetry"], Json::parse(R"({"turn_lifecycle":true})"));
}

TEST(ReplaySessionTest, ABadOpeningEndsTheStreamWithAFinalError) {
  struct Case {
    const char* name;
    const char* text;  // nullptr: audio first
    const char* reason;
  };
  const Case cases[] = {
      {"audio first", nullptr, "audio_before_config"},
      {"not JSON", "{", "bad_frame"},
      {"not an object", "[1]", "bad_frame"},
      {"a control frame first", R"({"type":"vad_pause","state":"stop"})", "bad_config"},
      {"another sample rate", R"({"sample_rate":8000})", "bad_sample_rate"},
  };
  for (const Case& c : cases) {
    ReplaySession session(script_of(kScript));
    const ReplayOutput out = c.text ? session.on_text(c.text) : session.on_audio(PcmBuilder().tone(100).bytes());
    ASSERT_EQ(out.frames.size(), 1u) << c.name;
    EXPECT_EQ(out.frames[0].value("type", ""), "error") << c.name;
    EXPECT_EQ(out.frames[0].value("reason", ""), c.reason) << c.name;
    EXPECT_EQ(out.frames[0].value("retryable", true), false) << c.name;
    EXPECT_TRUE(out.finished) << c.name;
    EXPECT_TRUE(session.on_audio(PcmBuilder().tone(500).bytes()).frames.empty()) << c.name;
  }
}

// A shed route refuses the configuration with the permanent shed error
// and its lease, sends nothing more and ends the stream.
TEST(ReplaySessionTest, AShedRouteRefusesTheConfigurationWithItsLease) {
  ReplaySession session(script_of(kScript));
  session.shed_on_config(30);
  session.on_open();
  const ReplayOutput out = session.on_text(R"({"model":"universal-3-5-pro","sample_rate":16000})");
  ASSERT_EQ(out.frames.size(), 1u);
  const Json& error = out.frames[0];
  EXPECT_EQ(error.value("type", ""), "error");
  EXPECT_EQ(error.value("code", ""), "stt_provider_shed");
  EXPECT_EQ(error.value("retryable", true), false);
  EXPECT_EQ(error.value("sticky_s", 0.0), 30.0);
  EXPECT_TRUE(out.finished);
  EXPECT_TRUE(session.on_audio(PcmBuilder().tone(500).bytes()).frames.empty());
}

// With warm segments one socket serves press after press: the stop ends
// the press with its trailing words and segment_done, audio before the next
// segment_start replays nothing, and each segment plays the script from its
// start with the turn numbers moving on.
TEST(ReplaySessionTest, AWarmSocketEndsEachPressWithSegmentDoneAndReplaysTheNext) {
  ReplaySession session(script_of(kScript));
  session.offer_warm_segments();
  session.on_open();
  ReplayOutput out = session.on_text(R"({"sample_rate":16000})");
  ASSERT_EQ(out.frames.size(), 2u);
  EXPECT_EQ(out.frames[1].value("warm_segments", false), true);
  EXPECT_EQ(session.segments(), 1u);
  // A segment_start while the press runs changes nothing.
  EXPECT_TRUE(session.on_text(R"({"type":"segment_start","session_id":"s2"})").frames.empty());
  EXPECT_EQ(session.segments(), 1u);

  const auto press = [&](const char* session_id) {
    std::vector<Json> frames;
    if (session_id) {
      out = session.on_text(Json{{"type", "segment_start"}, {"session_id", session_id}}.dump());
      frames.insert(frames.end(), out.frames.begin(), out.frames.end());
    }
    out = session.on_audio(PcmBuilder().tone(300).bytes());
    frames.insert(frames.end(), out.frames.begin(), out.frames.end());
    out = session.on_text(R"({"type":"vad_pause","state":"stop"})");
    EXPECT_FALSE(out.finished);
    frames.insert(frames.end(), out.frames.begin(), out.frames.end());
    return frames;
  };
  std::vector<Json> first = press(nullptr);
  EXPECT_EQ(deltas(first), (std::vector<std::string>{"0:the patient", "0:the patient|"}));
  EXPECT_EQ(types(first).back(), "segment_done");
  EXPECT_TRUE(session.on_audio(PcmBuilder().tone(500).bytes()).frames.empty());

  std::vector<Json> second = press("s2");
  EXPECT_EQ(deltas(second), (std::vector<std::string>{"1:the patient", "1:the patient|"}));
  EXPECT_EQ(types(second).back(), "segment_done");
  EXPECT_EQ(session.segments(), 2u);
  EXPECT_FALSE(session.finished());
}

// Each text_delta as "text / final_text", "|" after one that ends the turn.
std::vector<std::string> both_texts(const std::vector<Json>& frames) {
  std::vector<std::string> out;
  for (const Json& f : frames) {
    if (f.value("type", "") != "text_delta") continue;
    out.push_back(f.value("text", "") + " / " + f.value("final_text", "") + (f.value("end_of_turn", false) ? "|" : ""));
  }
  return out;
}

// An early form is released as it is (final_text keeps it) and the next
// partial's text has the word instead; a stretch's final is the text of the
// frame that ends its turn, unless a hard pause cut the turn short.
TEST(ReplaySessionTest, EarlyWordsAreWithdrawnByLaterPartialsAndTheFinalRevisesTheTurn) {
  constexpr const char* kRevised =
      "stretch\n100 the\n250 patient early patients\n400 is\nfinal The patient was\n";
  Session whole(kRevised);
  EXPECT_EQ(both_texts(whole.feed(PcmBuilder().tone(450).quiet(800), 10)),
            (std::vector<std::string>{"the / the", "the patients / the patients", "the patient is / the patients is",
                                      "The patient was / the patients is|"}));

  Session cut(kRevised);
  std::vector<Json> frames = cut.feed(PcmBuilder().tone(260), 10);
  const ReplayOutput paused = cut.control(Json::parse(R"({"type":"vad_pause","state":"hard_pause"})"));
  frames.insert(frames.end(), paused.frames.begin(), paused.frames.end());
  const std::vector<Json> rest = cut.feed(PcmBuilder().tone(200).quiet(800), 10);
  frames.insert(frames.end(), rest.begin(), rest.end());
  EXPECT_EQ(both_texts(frames), (std::vector<std::string>{"the / the", "the patients / the patients",
                                                          "the patients / the patients|", "is / is", "is / is|"}));
}

TEST(ReplaySessionTest, AWordIsSentOnlyOnceTheAudioCarryingItHasArrived) {
  Session session;
  // 500 ms before the speech; the stretch then runs 450 ms.
  const PcmBuilder lead = PcmBuilder().quiet(500);
  EXPECT_TRUE(session.feed(lead, 10).empty());
  std::vector<std::string> seen;
  PcmBuilder speech = PcmBuilder().tone(450);
  const auto& bytes = speech.bytes();
  for (int ms = 10; ms <= 450; ms += 10) {
    const ReplayOutput out = session.get().on_audio(std::span(bytes).subspan((ms - 10) * 32, 320));
    for (const std::string& d : deltas(out.frames)) seen.push_back(std::to_string(ms) + "=" + d);
  }
  // Each word exactly when the stretch has run to its end time.
  EXPECT_EQ(seen, (std::vector<std::string>{"100=0:the", "250=0:the patient", "400=0:the patient is"}));
}

TEST(ReplaySessionTest, TheTurnsFollowTheReceivedAudioWhateverItsChunks) {
  const PcmBuilder audio = PcmBuilder().quiet(300).tone(450).quiet(800).tone(320).quiet(700);
  for (const int chunk_ms : {10, 100, 480, 3000}) {
    Session session;
    const std::vector<std::string> got = deltas(session.feed(audio, chunk_ms));
    ASSERT_FALSE(got.empty()) << chunk_ms;
    // The end of each stretch ends its turn with every word of its stretch.
    std::vector<std::string> ends;
    for (const std::string& d : got) {
      if (d.ends_with("|")) ends.push_back(d);
    }
    EXPECT_EQ(ends, (std::vector<std::string>{"0:the patient is|", "1:comma stable|"})) << chunk_ms;
    EXPECT_EQ(session.get().turns_ended(), 2) << chunk_ms;
  }
}

TEST(ReplaySessionTest, AStretchEndingBeforeItsWordsAreDueStillDeliversThemAtItsEnd) {
  Session session;
  // The stretch's audio is over at 100 ms and its end shows 600 ms later;
  // "patient" (250 ms) and "is" (400 ms) fall due only with the quiet
  // audio received meanwhile, never ahead of it.
  const std::vector<std::string> got = deltas(session.feed(PcmBuilder().tone(100).quiet(700), 50));
  EXPECT_EQ(got, (std::vector<std::string>{"0:the", "0:the patient", "0:the patient is", "0:the patient is|"}));
  // With a shorter end of stretch the rest comes with the turn's end.
  ReplaySession quick(script_of(kScript), StretchOptions{.end_silence_ms = 100});
  quick.on_text(R"({"sample_rate":16000})");
  EXPECT_EQ(deltas(quick.on_audio(PcmBuilder().tone(100).quiet(150).bytes()).frames),
            (std::vector<std::string>{"0:the patient is|"}));
}

TEST(ReplaySessionTest, StretchesBeyondTheScriptReplayNothing) {
  Session session("stretch\n100 only\n");
  const ReplayOutput out = session.get().on_audio(PcmBuilder().tone(200).quiet(700).tone(300).quiet(700).bytes());
  EXPECT_EQ(deltas(out.frames), (std::vector<std::string>{"0:only|"}));
  bool noted = false;
  for (const std::string& line : out.log) noted |= line.find("beyond the script") != std::string::npos;
  EXPECT_TRUE(noted);
}

TEST(ReplaySessionTest, AReportedHardPauseEndsTheTurnAndTheStretchGoesOnInTheNext) {
  Session session;
  std::vector<Json> frames = session.feed(PcmBuilder().tone(260));
  ReplayOutput paused = session.control(Json::parse(R"({"type":"vad_pause","state":"hard_pause"})"));
  frames.insert(frames.end(), paused.frames.begin(), paused.frames.end());
  // Other pause depths and speech reports change nothing.
  for (const char* frame : {R"({"type":"vad_pause","state":"soft_pause"})", R"({"type":"speech_started"})",
                            R"({"type":"vad_pause","state":"speaking"})"}) {
    EXPECT_TRUE(session.control(Json::parse(frame)).frames.empty()) << frame;
  }
  const std::vector<Json> rest = session.feed(PcmBuilder().tone(200).quiet(700));
  frames.insert(frames.end(), rest.begin(), rest.end());
  EXPECT_EQ(deltas(frames), (std::vector<std::string>{"0:the", "0:the patient", "0:the patient|", "1:is", "1:is|"}));
}

// A pause reported once the stretch has begun but before its first word is
// due (a busy engine's report overtaking the audio) ends no turn, and the
// stretch still ends with its final.
TEST(ReplaySessionTest, AHardPauseBeforeTheStretchsFirstWordLeavesTheStretchItsFinal) {
  Session session("stretch\n100 the\n250 patient\n400 is\nfinal The patient is.\n");
  std::vector<Json> frames = session.feed(PcmBuilder().tone(60), 10);
  const ReplayOutput paused = session.control(Json::parse(R"({"type":"vad_pause","state":"hard_pause"})"));
  EXPECT_TRUE(paused.frames.empty());
  const std::vector<Json> rest = session.feed(PcmBuilder().tone(400).quiet(800), 10);
  frames.insert(frames.end(), rest.begin(), rest.end());
  EXPECT_EQ(both_texts(frames), (std::vector<std::string>{"the / the", "the patient / the patient",
                                                          "the patient is / the patient is",
                                                          "The patient is. / the patient is|"}));
}

// A pause reported after the stretch's last word was heard but before the
// quiet that closes the stretch arrived (a busy engine's report overtaking
// that audio) ends the turn as the stretch's end would: with its final, its
// early forms settled; the stretch's close then ends nothing more.
TEST(ReplaySessionTest, AHardPauseAfterTheStretchsLastWordEndsTheTurnWithItsFinal) {
  Session session("stretch\n100 the\n250 patient early patients\n400 is\nfinal The patient was.\n");
  std::vector<Json> frames = session.feed(PcmBuilder().tone(450), 10);
  const ReplayOutput paused = session.control(Json::parse(R"({"type":"vad_pause","state":"hard_pause"})"));
  frames.insert(frames.end(), paused.frames.begin(), paused.frames.end());
  const std::vector<Json> rest = session.feed(PcmBuilder().quiet(800), 10);
  frames.insert(frames.end(), rest.begin(), rest.end());
  EXPECT_EQ(both_texts(frames), (std::vector<std::string>{"the / the", "the patients / the patients",
                                                          "the patient is / the patients is",
                                                          "The patient was. / the patients is|"}));
  EXPECT_EQ(session.get().turns_ended(), 1);
}

// A stop after the stretch's last word ends the turn as the stretch's end
// would, with its final and its cut; a stop inside the stretch ends it with
// what was heard.
TEST(ReplaySessionTest, TheStopForceEndsTheOpenTurnThenTheStream) {
  constexpr const char* kFinal = "stretch\n100 the\n250 patient\n400 is\nfinal The patient is.\nstretch\n150 stable\n";
  constexpr const char* kEarlyLast = "stretch\n100 the\n250 patient early patients\n";
  constexpr const char* kCut = "stretch\n100 the\n250 patient\ncut match mark=. how=exact score=0.97 offset_ms=-80 covered\n";
  struct Case {
    const char* name;
    const char* script;
    PcmBuilder audio;
    std::vector<std::string> last_texts;
    // The ending delta's cut mark, when it carries the stretch's cut.
    const char* cut_mark = nullptr;
  };
  const std::vector<Case> cases = {
      {"mid-stretch: only the words heard", kFinal, PcmBuilder().quiet(100).tone(260), {"the patient / the patient|"}},
      {"after the last word: the stretch's final", kFinal, PcmBuilder().quiet(100).tone(450),
       {"The patient is. / the patient is|"}},
      {"after the last word: its early form settled", kEarlyLast, PcmBuilder().tone(300),
       {"the patient / the patients|"}},
      {"after the last word: the stretch's cut", kCut, PcmBuilder().tone(300), {"the patient / the patient|"}, "."},
      {"mid-stretch: no cut", kCut, PcmBuilder().tone(150), {"the / the|"}},
      {"between stretches: nothing open", kFinal, PcmBuilder().tone(450).quiet(700), {}},
      {"before any speech", kFinal, PcmBuilder().quiet(300), {}},
  };
  for (const Case& c : cases) {
    Session session(c.script);
    session.feed(c.audio);
    const ReplayOutput out = session.control(Json::parse(R"({"type":"vad_pause","state":"stop"})"));
    std::vector<std::string> expected_types(c.last_texts.size(), "text_delta");
    expected_types.insert(expected_types.end(), {"session_summary", "stream_done"});
    EXPECT_EQ(types(out.frames), expected_types) << c.name;
    EXPECT_EQ(both_texts(out.frames), c.last_texts) << c.name;
    if (!c.last_texts.empty()) {
      const Json& ending = out.frames.front();
      EXPECT_EQ(ending.contains("cut_mark_outcome"), c.cut_mark != nullptr) << c.name;
      if (c.cut_mark != nullptr) {
        EXPECT_EQ(ending.value("cut_mark", ""), c.cut_mark) << c.name;
      }
    }
    EXPECT_TRUE(out.finished) << c.name;
    // The stop's silence pad and anything after it is not answered.
    EXPECT_TRUE(session.feed(PcmBuilder().tone(500).quiet(700)).empty()) << c.name;
    EXPECT_TRUE(session.control(Json::parse(R"({"type":"vad_pause","state":"stop"})")).frames.empty()) << c.name;
  }
}

TEST(ReplaySessionTest, AStretchEndingAsAForcedCutCarriesTheShadowsVerdict) {
  Session session(
      "stretch\n100 chills\ncut match mark=. how=exact score=0.97 offset_ms=-80 covered tail=,\n"
      "stretch\n100 fever\ncut no_mark\n"
      "stretch\n100 cough\n");
  const std::vector<Json> frames = session.feed(PcmBuilder().tone(200).quiet(700).tone(200).quiet(700).tone(200).quiet(700));
  std::vector<Json> ends;
  for (const Json& f : frames) {
    if (f.value("end_of_turn", false)) ends.push_back(f);
  }
  ASSERT_EQ(ends.size(), 3u);
  EXPECT_EQ(ends[0]["force_audio_ms"], ends[0]["turn_audio_ms"]);
  EXPECT_EQ(ends[0]["cut_mark_outcome"], "match");
  EXPECT_EQ(ends[0]["cut_mark"], ".");
  EXPECT_EQ(ends[0]["cut_mark_how"], "exact");
  EXPECT_EQ(ends[0]["cut_mark_score"], 0.97);
  EXPECT_EQ(ends[0]["cut_mark_offset_ms"], -80);
  EXPECT_EQ(ends[0]["shadow_covered"], true);
  EXPECT_EQ(ends[0]["force_partial_tail_mark"], ",");
  EXPECT_EQ(ends[1]["cut_mark_outcome"], "no_mark");
  EXPECT_TRUE(ends[1]["cut_mark"].is_null());
  EXPECT_EQ(ends[1]["shadow_covered"], false);
  EXPECT_FALSE(ends[1].contains("force_partial_tail_mark"));
  EXPECT_FALSE(ends[2].contains("force_audio_ms"));
  EXPECT_FALSE(ends[2].contains("cut_mark_outcome"));
}

TEST(ReplaySessionTest, TextDeltasCarryTheTurnAudioFrontier) {
  Session session;
  const std::vector<Json> frames = session.feed(PcmBuilder().quiet(200).tone(450).quiet(700));
  ASSERT_FALSE(frames.empty());
  for (const Json& f : frames) {
    const std::int64_t frontier = f.value("turn_audio_ms", std::int64_t{-1});
    EXPECT_GE(frontier, 300);
    EXPECT_LE(frontier, 1350);
    EXPECT_EQ(frontier % 100, 0) << "sent at a chunk's end";
  }
  EXPECT_EQ(frames.back().value("end_of_turn_confidence", 0.0), 1.0);
}

}  // namespace
}  // namespace corvane::tools
