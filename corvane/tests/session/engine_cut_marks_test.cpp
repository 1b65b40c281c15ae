// Cut marks through the engine over the real UI link: the recogniser's
// forced final carries the shadow stream's verdict, the turn's last commit
// takes the confirmed mark as a voiced one and the turn's reconcile keeps
// it; a quick re-press that beats the stopped take's forced final still has
// that final judged, and counted in the stopped press's statistics only.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/post.hpp>

#include "base/json.h"
#include "corvane/session/engine_impl.h"
#include "corvane/session/engine_tokens.h"
#include "corvane/tests/support/engine_harness.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using base::Json;
using test::command;
using test::EngineHarness;
using test::read_until;
using test::send_json;

TurnAudioClock forced_cut_with(std::optional<std::u32string> mark) {
  TurnAudioClock clock;
  clock.force_cut_ms = 1200;
  clock.turn_audio_end_ms = 1500;
  ProxyCutMark verdict{"match", std::move(mark), 0.97, "exact", -80, true};
  clock.cut_mark = verdict;
  return clock;
}

struct CutMarkEngine : ::testing::Test {
  EngineHarness h;
  test::WsTestClient* app = nullptr;

  Corvane::Impl& impl() { return h.engine->impl(); }

  // A phone session on the scripted recogniser, with turn replace on the
  // endpointed path.
  bool start_press(const std::string& request_id) {
    if (!send_json(*app, command("session.start", request_id, Json{{"audio_source", "websocket"}}))) return false;
    const std::vector<Json> frames = read_until(*app, "session.start.response", request_id);
    if (!frames.back().is_object() || frames.back()["success"] != true) return false;
    bool ready = false;
    boost::asio::post(h.loop(), [&] {
      impl().recognition.turn_replace_enabled = true;
      impl().recognition.dez_endpointing = true;
      ready = true;
    });
    return h.run_until([&] { return ready; }, 5s);
  }

  void SetUp() override {
    // A stopped take drains until the test lets it end.
    h.stt_script->run = test::SttScript::Run::until_released;
    h.stt_script->stop_task_wait_s = 30.0;
    ASSERT_TRUE(h.start());
    app = &h.connect();
    ASSERT_TRUE(start_press("r1"));
  }

  void TearDown() override { release_drains(); }

  void release_drains() {
    boost::asio::post(h.loop(), [script = h.stt_script] { script->released.set(); });
  }

  // The current client's token callback.
  std::function<void(const SttToken&)> on_token() const {
    return std::dynamic_pointer_cast<test::ScriptedSttClient>(h.engine->impl().recognition.stt_client)
        ->config()
        .on_token;
  }

  static void deliver(const std::function<void(const SttToken&)>& on_token, std::vector<SttToken> tokens) {
    std::thread([on_token, tokens = std::move(tokens)] {
      for (const SttToken& token : tokens) on_token(token);
    }).join();
  }

  // Frames of `type` until `count` of them arrived (bounded).
  std::vector<Json> collect(const std::string& type, std::size_t count) {
    std::vector<Json> out;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (out.size() < count && std::chrono::steady_clock::now() < deadline) {
      const std::optional<Json> frame = app->read_json(20ms);
      if (frame && frame->value("type", "") == type) out.push_back((*frame)["payload"]);
    }
    return out;
  }

  Json stats_of_stop(const std::string& request_id) {
    EXPECT_TRUE(send_json(*app, command("session.stop", request_id)));
    return read_until(*app, "session.stats").back()["payload"];
  }
};

SttToken partial(std::int64_t turn, std::u32string text) {
  SttToken token;
  token.turn_order = turn;
  token.text = std::move(text);
  return token;
}

SttToken forced_final(std::int64_t turn, std::u32string text, std::u32string turn_text, std::u32string streamed,
                      std::optional<std::u32string> mark) {
  SttToken token;
  token.is_final = true;
  token.turn_order = turn;
  token.text = std::move(text);
  token.turn_text = std::move(turn_text);
  token.streamed_turn_text = std::move(streamed);
  token.turn_revised = true;
  token.turn_audio = forced_cut_with(std::move(mark));
  return token;
}

TEST_F(CutMarkEngine, ConfirmedPeriodEndsTheTurnsCommitAsSpokenAndTheReconcileKeepsIt) {
  // The recogniser lost the spoken period at the cut; the shadow heard it.
  deliver(on_token(), {partial(3, U" the wound was dressed today"),
                       forced_final(3, U"", U"The wound was dressed today", U"the wound was dressed today", U".")});
  std::vector<Json> commits;
  std::optional<Json> reconcile;
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!reconcile && std::chrono::steady_clock::now() < deadline) {
    const std::optional<Json> frame = app->read_json(20ms);
    if (!frame) continue;
    const std::string type = frame->value("type", "");
    if (type == "inject.commit") commits.push_back((*frame)["payload"]);
    if (type == "inject.turn_reconcile") reconcile = (*frame)["payload"];
  }
  ASSERT_FALSE(commits.empty());
  const Json& last = commits.back();
  const std::string text = last["text"].get<std::string>();
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '.') << last.dump();
  ASSERT_TRUE(last.contains("command_positions")) << last.dump();
  const std::int64_t period_at = static_cast<std::int64_t>(text.size()) - 1;
  EXPECT_NE(std::find(last["command_positions"].begin(), last["command_positions"].end(), period_at),
            last["command_positions"].end())
      << last.dump();
  ASSERT_TRUE(reconcile);
  EXPECT_EQ((*reconcile)["text"], "The wound was dressed today.") << reconcile->dump();

  release_drains();
  const Json cut_marks = stats_of_stop("s1")["cut_marks"];
  EXPECT_EQ(cut_marks["cut_turns"], 1) << cut_marks.dump();
  EXPECT_EQ(cut_marks["cut_inserted"], 1) << cut_marks.dump();
  EXPECT_EQ(cut_marks["reconcile_inserted"], 1) << cut_marks.dump();
  EXPECT_EQ(cut_marks["matched_marks"].dump(), R"({"period":{"inserted":1}})");
}

// The turn's words leave before its final (as the word-count settle sends
// them), so the forced final adds none and builds no turn-end commit: the
// turn's reconcile, due for that alone, carries the period the shadow heard.
TEST_F(CutMarkEngine, ATurnWhoseWordsLeftBeforeItsFinalGetsTheShadowsMarkFromItsReconcile) {
  deliver(on_token(), {partial(3, U" the wound was dressed today")});
  bool dispatched = false;
  boost::asio::post(h.loop(), [&] {
    impl().token_path->committer().dispatch_or_commit_direct(BoundaryKind::WORD_COUNT);
    dispatched = true;
  });
  ASSERT_TRUE(h.run_until([&] { return dispatched; }, 5s));
  const std::vector<Json> commits = collect("inject.commit", 1);
  ASSERT_EQ(commits.size(), 1u);
  ASSERT_EQ(commits[0]["text"].get<std::string>().back(), 'y') << commits[0].dump();

  SttToken final_token =
      forced_final(3, U"", U"The wound was dressed today", U"the wound was dressed today", U".");
  final_token.turn_revised = false;
  deliver(on_token(), {final_token});
  const std::vector<Json> reconciles = collect("inject.turn_reconcile", 1);
  ASSERT_EQ(reconciles.size(), 1u);
  EXPECT_EQ(reconciles[0]["text"], "The wound was dressed today.") << reconciles[0].dump();
  EXPECT_NE(reconciles[0].value("no_change", false), true) << reconciles[0].dump();

  release_drains();
  const Json cut_marks = stats_of_stop("s1")["cut_marks"];
  EXPECT_EQ(cut_marks["cut_turns"], 1) << cut_marks.dump();
  EXPECT_EQ(cut_marks["cut_inserted"], 1) << cut_marks.dump();
  EXPECT_EQ(cut_marks["matched_marks"].dump(), R"({"period":{"inserted":1}})");
}

TEST_F(CutMarkEngine, LateFinalOfAStoppedTakeIsJudgedIntoThatTakesStatistics) {
  const std::function<void(const SttToken&)> stopped_take = on_token();
  deliver(stopped_take, {partial(1, U" she was seen")});
  ASSERT_TRUE(send_json(*app, command("session.stop", "s1")));
  // The stop types the take's pending words (after their hop, on a worker)
  // before the next press begins.
  const std::vector<Json> flushed = collect("inject.commit", 1);
  ASSERT_EQ(flushed.size(), 1u);
  EXPECT_EQ(flushed[0]["text"], "She was seen") << flushed[0].dump();
  ASSERT_TRUE(start_press("r2"));

  // The stopped take's forced final arrives after the re-press.
  deliver(stopped_take, {forced_final(1, U" today", U"She was seen today", U"she was seen", U".")});
  std::optional<Json> late;
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!late && std::chrono::steady_clock::now() < deadline) {
    const std::optional<Json> frame = app->read_json(20ms);
    if (frame && frame->value("type", "") == "inject.commit" &&
        (*frame)["payload"]["text"].get<std::string>().find("oday") != std::string::npos) {
      late = (*frame)["payload"];
    }
  }
  ASSERT_TRUE(late);
  // The late commit meets the new press's empty line, which cases it.
  EXPECT_EQ((*late)["text"], "Today.") << late->dump();
  EXPECT_EQ((*late)["command_positions"], Json::array({5})) << late->dump();

  // The stopped take's drain ends and its statistics go out.
  release_drains();
  const std::vector<Json> stopped = collect("session.stats", 1);
  ASSERT_EQ(stopped.size(), 1u);
  const Json& stopped_marks = stopped.front()["cut_marks"];
  EXPECT_EQ(stopped_marks["cut_inserted"], 1) << stopped_marks.dump();
  EXPECT_EQ(stopped_marks["matched_marks"].dump(), R"({"period":{"inserted":1}})");

  const Json live_marks = stats_of_stop("s2")["cut_marks"];
  EXPECT_EQ(live_marks["cut_inserted"], 0) << live_marks.dump();
  EXPECT_EQ(live_marks["matched_marks"].dump(), "{}");
}

}  // namespace
}  // namespace corvane
