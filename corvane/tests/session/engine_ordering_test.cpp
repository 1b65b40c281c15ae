// Dictation through the whole engine over the real UI link, as the app
// sees it: tokens come from a recogniser thread while the buffer's timers
// cut commits on the loop, the app acknowledges every commit, and a stop, a
// next press before the stopped take's final and a second stop follow. Every
// word reaches the app once, each session's commits leave in number order
// and each recogniser turn gets one timing row. A commit that never gets
// past its spellcheck holds nobody else back: its number is skipped by the
// watchdog (on the commit clock) and the commit itself is dropped.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/post.hpp>

#include "base/json.h"
#include "base/log.h"
#include "base/unicode.h"
#include "base/utf.h"
#include "corvane/audio/vad_pipeline.h"
#include "corvane/session/engine_commit.h"
#include "corvane/session/engine_impl.h"
#include "corvane/session/engine_tokens.h"
#include "corvane/tests/fakes/commit_path_fakes.h"
#include "corvane/tests/fakes/fake_loop_clock.h"
#include "corvane/tests/support/engine_harness.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using base::Json;
using test::command;
using test::HarnessOptions;

// One recogniser token of a turn.
SttToken token(std::u32string text, std::int64_t turn, bool is_final = false) {
  SttToken t;
  t.text = std::move(text);
  t.turn_order = turn;
  t.is_final = is_final;
  return t;
}

// The words of a turn as partial tokens, one word each.
std::vector<SttToken> partials(const std::vector<std::string>& words, std::int64_t turn) {
  std::vector<SttToken> tokens;
  for (const std::string& word : words) tokens.push_back(token(base::utf8_to_u32(" " + word), turn));
  return tokens;
}

// Lower-case words of typed text, without marks.
std::vector<std::string> words_of(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  for (const char32_t c : base::utf8_to_u32(text + " ")) {
    if (base::unicode::is_letter(c)) {
      word += base::u32_to_utf8(base::unicode::to_lower(std::u32string(1, c)));
    } else if (base::unicode::is_whitespace(c) && !word.empty()) {
      words.push_back(word);
      word.clear();
    }
  }
  return words;
}

// A recogniser thread: hands each token to a client's token callback, in
// order, as the recognition client's reader does.
using Recogniser = test::HandOverThread<SttToken>;

void send(Recogniser& recogniser, std::vector<SttToken> batch) {
  for (SttToken& t : batch) recogniser.hand_over(std::move(t));
}

// The engine with the app connected, phone sessions on the scripted
// recognition client, the voice-activity callbacks in the test's hands and
// the commit path on a fake clock. The socket spellcheck holds every commit
// with `stuck_word` until `release` opens (it is unavailable for the
// others, which take the HTTPS answer and come back unchanged).
struct OrderingRig {
  OrderingRig()
      : h([this] {
          clock->busy_loop = true;
          HarnessOptions options;
          options.tweak = [this](EngineServices& services) {
            services.commit_clock = clock;
            services.commit_socket_spellcheck = [this]() -> std::shared_ptr<SocketSpellcheck> { return socket; };
            services.commit_https_spellcheck = https;
            services.make_vad = [make = services.make_vad, vad = vad](const VadPipelineSetup& setup) {
              *vad = setup;
              return make(setup);
            };
          };
          return options;
        }()) {
    socket->script = [this](std::u32string_view text) -> Json {
      const std::u32string lower = base::unicode::to_lower(std::u32string(text));
      if (stuck_word.empty() || lower.find(stuck_word) == std::u32string::npos) {
        throw SocketUnavailable("not announced");
      }
      release.wait();
      return test::ok_block({});
    };
    https->script = [](std::u32string_view text) { return test::https_answer(std::u32string(text), {}); };
    started = h.start();
    if (started) client = &h.connect();
  }
  ~OrderingRig() {
    release.open();
    // The clock outlives the engine (the rig holds it), its waiting sleeps
    // with it; they go now, while the engine's loop is still there.
    clock->drop_sleepers();
  }

  Corvane::Impl& impl() { return h.engine->impl(); }
  std::shared_ptr<EmitSession> emit_session() { return impl().commit_path->current_session(); }
  // What the pending buffer holds.
  std::u32string pending_text() { return impl().text.buffer_mgr->pending().raw_text; }

  // Starts a phone session; the token callback of its recognition client.
  std::function<void(const SttToken&)> start(const std::string& request_id, const std::string& session_id) {
    EXPECT_TRUE(test::send_json(*client, command("session.start", request_id,
                                                 Json{{"dareduziv_uuid", session_id}, {"audio_source", "websocket"}})));
    if (!answered("session.start.response", request_id)) return {};
    const auto stt = std::dynamic_pointer_cast<test::ScriptedSttClient>(impl().recognition.stt_client);
    if (!stt) return {};
    return stt->config().on_token;
  }
  bool stop(const std::string& request_id) {
    return test::send_json(*client, command("session.stop", request_id)) &&
           answered("session.stop.response", request_id);
  }

  // The voice activity's pause report, on the loop.
  void pause(PauseState state) {
    boost::asio::post(h.loop(), [setup = vad, state] {
      VadState reading;
      reading.derived_state = state;
      setup->on_state_change(state, reading);
    });
  }

  // Reads what the app is sent until `done` holds or `bound` passes,
  // acknowledging every commit as the app does.
  bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds bound = test::kEngineWait) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      if (const std::optional<Json> frame = client->read_json(2ms)) take(*frame);
    }
    return done();
  }
  bool answered(std::string_view type, const std::string& request_id) {
    return pump_until([&] {
      for (const Json& frame : frames) {
        if (frame.value("type", "") == type && frame.value("request_id", "") == request_id) return true;
      }
      return false;
    });
  }
  bool seen(std::string_view type, const std::string& session_id) {
    for (const Json& frame : frames) {
      const auto payload = frame.find("payload");
      if (frame.value("type", "") == type && payload != frame.end() && payload->is_object() &&
          payload->value("session_id", "") == session_id) {
        return true;
      }
    }
    return false;
  }
  // Every word typed so far, in arrival order.
  static std::vector<std::string> typed_words(const std::vector<Json>& commits) {
    std::vector<std::string> words;
    for (const Json& commit : commits) {
      for (std::string& word : words_of(commit.value("text", ""))) words.push_back(std::move(word));
    }
    return words;
  }
  std::string commits_text() const {
    std::string out;
    for (const Json& commit : commits) {
      out += commit.value("session_id", "") + "#" + commit["emit_seq"].dump() + ":" + commit.value("text", "") + " | ";
    }
    return out;
  }
  std::int64_t audit_rows(std::string_view status) {
    const auto rows = impl().reporting.spellcheck_audit.entries();
    return std::count_if(rows.begin(), rows.end(), [&](const auto& row) { return row.status == status; });
  }

  std::shared_ptr<test::FakeLoopClock> clock = std::make_shared<test::FakeLoopClock>();
  std::shared_ptr<test::FakeSocketSpellcheck> socket = std::make_shared<test::FakeSocketSpellcheck>();
  std::shared_ptr<test::FakeHttpsSpellcheck> https = std::make_shared<test::FakeHttpsSpellcheck>();
  std::shared_ptr<VadPipelineSetup> vad = std::make_shared<VadPipelineSetup>();
  std::u32string stuck_word;
  test::Latch release;
  test::EngineHarness h;
  bool started = false;
  test::WsTestClient* client = nullptr;
  std::vector<Json> frames;
  std::vector<Json> commits;  // inject.commit payloads, in arrival order

 private:
  void take(const Json& frame) {
    frames.push_back(frame);
    if (frame.value("type", "") != "inject.commit") return;
    const Json& payload = frame["payload"];
    commits.push_back(payload);
    test::send_json(*client, Json{{"type", "inject.ack"},
                                  {"commit_id", payload.value("commit_id", "")},
                                  {"timing", Json{{"injected_ts_ms", now_ms()}}}});
  }
};

// Hands `tokens` to the recogniser three at a time. After every other
// batch the voice activity reports a hard pause on the loop while the
// recogniser's tokens are still on their way there, and the pause timer
// commits the buffer; then speech resumes.
bool dictate(OrderingRig& rig, Recogniser& recogniser, const std::vector<SttToken>& tokens) {
  const auto buffer_empty = [&] {
    return base::unicode::strip(rig.impl().text.buffer_mgr->pending().raw_text).empty();
  };
  for (std::size_t i = 0; i < tokens.size(); i += 3) {
    const auto begin = tokens.begin() + static_cast<std::ptrdiff_t>(i);
    const auto count = static_cast<std::ptrdiff_t>(std::min<std::size_t>(3, tokens.size() - i));
    send(recogniser, std::vector<SttToken>(begin, begin + count));
    const bool pause = (i / 3) % 2 == 1;
    if (pause) rig.pause(PauseState::HARD_PAUSE);
    if (!rig.pump_until([&] { return recogniser.idle() && (!pause || buffer_empty()); })) return false;
    if (pause) rig.pause(PauseState::SPEAKING);
  }
  return true;
}

std::vector<std::string> concat(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

TEST(EngineOrdering, AStopAPressBeforeTheStoppedFinalAndASecondStopTypeEveryWordOnceInOrder) {
  OrderingRig rig;
  ASSERT_TRUE(rig.started);
  const std::vector<std::string> first_turn = {"patient", "reports", "mild",    "discomfort", "after",
                                               "climbing", "stairs", "yesterday", "evening",  "without"};
  const std::vector<std::string> first_final = {"sweating"};
  const std::vector<std::string> second_turn = {"she", "denies", "fever", "cough", "or", "recent", "travel"};
  const std::vector<std::string> stale_final = {"abroad", "lately"};
  const std::vector<std::string> third_turn = {"examination", "shows", "clear", "lungs", "regular", "rhythm",
                                               "and", "soft"};
  const std::vector<std::string> third_final = {"abdomen"};
  const std::vector<std::string> fourth_turn = {"plan", "includes", "hydration", "rest", "with", "review", "tomorrow"};

  // The stopped take's client goes on draining after its stop, long enough
  // for the next press and the stale final to come on a loaded machine; the
  // test waits for the drain's end once.
  rig.h.stt_script->run = test::SttScript::Run::drain_until_cancelled;
  rig.h.stt_script->stop_task_wait_s = 10.0;
  const auto first_client = rig.start("r1", "take1");
  ASSERT_TRUE(first_client);
  rig.h.stt_script->run = test::SttScript::Run::until_stop;
  {
    Recogniser recogniser(first_client);
    ASSERT_TRUE(dictate(rig, recogniser, partials(first_turn, 0)));
    send(recogniser, {token(U" sweating.", 0, true)});
    ASSERT_TRUE(dictate(rig, recogniser, partials(second_turn, 1)));
  }
  // The stop commits what the buffer holds; the take's final for its open
  // turn has not come yet when the next press starts.
  ASSERT_TRUE(rig.stop("s1"));
  const auto second_client = rig.start("r2", "take2");
  ASSERT_TRUE(second_client);
  ASSERT_FALSE(rig.seen("pipeline.stopped", "take1")) << "the stopped take no longer drains";
  {
    Recogniser stopped(first_client);
    send(stopped, {token(U" abroad lately.", 1, true)});
    ASSERT_TRUE(rig.pump_until([&] { return stopped.idle(); }));
  }
  {
    Recogniser recogniser(second_client);
    ASSERT_TRUE(dictate(rig, recogniser, partials(third_turn, 0)));
    send(recogniser, {token(U" abdomen.", 0, true)});
    ASSERT_TRUE(dictate(rig, recogniser, partials(fourth_turn, 1)));
  }
  ASSERT_TRUE(rig.stop("s2"));
  // The rows a stop flushes are broadcast from the loop after the stop's
  // own last events.
  const auto turn_rows = [&] {
    std::map<std::string, std::multiset<std::int64_t>> turns;
    for (const Json& frame : rig.frames) {
      if (frame.value("type", "") != "turn.timing") continue;
      const Json& row = frame["payload"];
      turns[row.value("session_id", "")].insert(row["turn_order"].is_number() ? row["turn_order"].get<std::int64_t>()
                                                                              : -1);
    }
    return turns;
  };
  const std::map<std::string, std::multiset<std::int64_t>> every_turn = {{"take1", {0, 1}}, {"take2", {0, 1}}};
  rig.pump_until([&] {
    if (!rig.seen("pipeline.stopped", "take1") || !rig.seen("pipeline.stopped", "take2")) return false;
    for (const auto& [session, orders] : every_turn) {
      if (turn_rows()[session].size() < orders.size()) return false;
    }
    return true;
  });
  ASSERT_TRUE(rig.seen("pipeline.stopped", "take1"));
  ASSERT_TRUE(rig.seen("pipeline.stopped", "take2"));

  // Each session numbers from 1 and its commits leave in that order, every
  // word once; the stopped take's late final is numbered by the session
  // that was live when it came, ahead of that session's own words.
  std::map<std::string, std::vector<Json>> by_session;
  for (const Json& commit : rig.commits) by_session[commit.value("session_id", "")].push_back(commit);
  const std::map<std::string, std::vector<std::string>> dictated = {
      {"take1", concat({first_turn, first_final, second_turn})},
      {"take2", concat({stale_final, third_turn, third_final, fourth_turn})}};
  ASSERT_EQ(by_session.size(), dictated.size()) << rig.commits_text();
  for (const auto& [session, words] : dictated) {
    const std::vector<Json>& sent = by_session[session];
    for (std::size_t i = 0; i < sent.size(); ++i) {
      EXPECT_EQ(sent[i]["emit_seq"], static_cast<std::int64_t>(i + 1)) << session << "\n" << rig.commits_text();
    }
    EXPECT_EQ(OrderingRig::typed_words(sent), words) << session << "\n" << rig.commits_text();
  }
  ASSERT_FALSE(by_session["take2"].empty());
  EXPECT_EQ(words_of(by_session["take2"].front().value("text", "")), stale_final) << rig.commits_text();

  // One timing row for each turn of each session, the stopped take's open
  // turn included.
  EXPECT_EQ(turn_rows(), every_turn);
  EXPECT_EQ(rig.impl().commit_side->lost_commits(), 0);
  EXPECT_EQ(rig.impl().token_path->lost_commits(), 0);
}

// A press right after a stop, before the stopped take's final: the start
// waits for the stopped session's drain, so that final still reaches its
// own take. Its revision ("10" heard, "20" written) comes back as that
// session's reconcile of its turn, before pipeline.stopped, and the next
// session starts only after it.
TEST(EngineOrdering, TheStoppedTakesLateFinalIsReconciledAsItsOwnTurnBeforeTheNextStart) {
  OrderingRig rig;
  ASSERT_TRUE(rig.started);
  base::log::Capture capture;
  // The stopped take's client drains until the test lets it end.
  rig.h.stt_script->run = test::SttScript::Run::until_released;
  rig.h.stt_script->stop_task_wait_s = 30.0;
  const auto first_client = rig.start("r1", "take1");
  ASSERT_TRUE(first_client);
  rig.h.stt_script->run = test::SttScript::Run::until_stop;
  std::atomic<bool> set = false;
  boost::asio::post(rig.h.loop(), [&] {
    rig.impl().recognition.turn_replace_enabled = true;
    rig.impl().recognition.dez_endpointing = true;
    rig.impl().timings.previous_stop_wait_s = 30.0;
    set = true;
  });
  ASSERT_TRUE(rig.pump_until([&] { return set.load(); }));
  // The turn's words wait for its end in the buffer; the stop commits them.
  {
    Recogniser recogniser(first_client);
    send(recogniser, partials({"continue", "lisinopril", "10", "milligrams", "daily"}, 0));
    ASSERT_TRUE(rig.pump_until(
        [&] { return recogniser.idle() && rig.pending_text().find(U"daily") != std::u32string::npos; }));
  }
  ASSERT_TRUE(rig.stop("s1"));
  ASSERT_TRUE(test::send_json(*rig.client, command("session.start", "r2",
                                                   Json{{"dareduziv_uuid", "take2"}, {"audio_source", "websocket"}})));
  const auto start_waits = [&] {
    const std::vector<std::string> lines = capture.messages("corvane.engine");
    return std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
      return line.starts_with("Waiting for 1 stopped session(s) to drain before starting");
    });
  };
  rig.pump_until([&] { return start_waits() || rig.seen("pipeline.started", "take2"); });
  {
    Recogniser stopped(first_client);
    SttToken last = token(U"", 0, true);
    last.turn_text = U"Continue lisinopril 20 milligrams daily.";
    last.streamed_turn_text = U"continue lisinopril 10 milligrams daily";
    last.turn_revised = true;
    send(stopped, {last});
    ASSERT_TRUE(rig.pump_until([&] { return stopped.idle(); }));
  }
  boost::asio::post(rig.h.loop(), [script = rig.h.stt_script] { script->released.set(); });
  ASSERT_TRUE(rig.pump_until([&] { return rig.seen("pipeline.started", "take2"); }));

  const auto index_of = [&](const std::function<bool(const Json&)>& is) {
    const auto found = std::find_if(rig.frames.begin(), rig.frames.end(), is);
    return found == rig.frames.end() ? std::ptrdiff_t{-1} : found - rig.frames.begin();
  };
  const auto of = [](std::string_view type, std::string session) {
    return [type, session](const Json& frame) {
      const auto payload = frame.find("payload");
      return frame.value("type", "") == type && payload != frame.end() && payload->is_object() &&
             payload->value("session_id", "") == session;
    };
  };
  const std::ptrdiff_t reconciled = index_of([&](const Json& frame) {
    return of("inject.turn_reconcile", "take1")(frame) && frame["payload"].value("turn_order", -1) == 0 &&
           frame["payload"].value("text", "").find("20") != std::string::npos;
  });
  const std::ptrdiff_t stopped = index_of(of("pipeline.stopped", "take1"));
  const std::ptrdiff_t started = index_of(of("pipeline.started", "take2"));
  EXPECT_GE(reconciled, 0) << "no reconcile of the stopped take's turn with its revision";
  EXPECT_LT(reconciled, stopped);
  EXPECT_LT(stopped, started);
  for (const Json& commit : rig.commits) EXPECT_EQ(commit.value("session_id", ""), "take1") << rig.commits_text();
}

// A stopped take's reconcile still settling (its spellcheck answered only
// once the next session runs) goes out as that take's: the app replaces
// the stopped session's turn, not the next session's turn of the same
// number.
TEST(EngineOrdering, AReconcileSentAfterTheNextStartCarriesItsOwnSession) {
  OrderingRig rig;
  ASSERT_TRUE(rig.started);
  const auto first_client = rig.start("r1", "take1");
  ASSERT_TRUE(first_client);
  std::atomic<bool> set = false;
  boost::asio::post(rig.h.loop(), [&] {
    rig.impl().recognition.turn_replace_enabled = true;
    rig.impl().recognition.dez_endpointing = true;
    set = true;
  });
  ASSERT_TRUE(rig.pump_until([&] { return set.load(); }));
  Recogniser recogniser(first_client);
  send(recogniser, partials({"continue", "lisinopril", "10", "milligrams", "daily"}, 0));
  // The final's revision is what the spellcheck holds.
  rig.stuck_word = U"20";
  SttToken last = token(U"", 0, true);
  last.turn_text = U"Continue lisinopril 20 milligrams daily.";
  last.streamed_turn_text = U"continue lisinopril 10 milligrams daily";
  last.turn_revised = true;
  send(recogniser, {last});
  const auto held = [&] {
    for (const auto& call : rig.socket->calls()) {
      if (call.text.find(U"20") != std::u32string::npos) return true;
    }
    return false;
  };
  ASSERT_TRUE(rig.pump_until(held));
  ASSERT_TRUE(rig.stop("s1"));
  ASSERT_TRUE(rig.pump_until([&] { return rig.seen("pipeline.stopped", "take1"); }));
  ASSERT_TRUE(rig.start("r2", "take2"));
  rig.release.open();
  const auto reconciled = [&] {
    for (const Json& frame : rig.frames) {
      if (frame.value("type", "") == "inject.turn_reconcile") return true;
    }
    return false;
  };
  ASSERT_TRUE(rig.pump_until(reconciled));
  for (const Json& frame : rig.frames) {
    if (frame.value("type", "") != "inject.turn_reconcile") continue;
    EXPECT_EQ(frame["payload"].value("session_id", ""), "take1") << frame.dump();
    EXPECT_EQ(frame["payload"].value("turn_order", -1), 0) << frame.dump();
  }
}

// One commit's spellcheck never returns. The watchdog skips its number
// once 10 s of the commit clock have passed since its dispatch, or at the
// first poll that finds more than five numbers queued behind it; the
// commits behind it then reach the app in order, and the stuck commit,
// answered at last, is dropped rather than typed late.
struct StuckCase {
  const char* name;
  int commits_behind;
  const char* kind;
};

class EngineStuckCommit : public ::testing::TestWithParam<StuckCase> {};

TEST_P(EngineStuckCommit, TheCommitsBehindItArriveAndItsNumberIsSkipped) {
  const StuckCase& c = GetParam();
  OrderingRig rig;
  ASSERT_TRUE(rig.started);
  rig.stuck_word = U"saffron";
  const auto on_token = rig.start("r1", "take1");
  ASSERT_TRUE(on_token);
  std::vector<std::vector<std::string>> chunks = {{"patient", "seems", "comfortable"}, {"saffron", "colored", "urine"}};
  const std::vector<std::string> vocabulary = {"mild", "swelling", "noted", "ankles", "warm", "skin", "good",
                                               "color", "calm", "mood", "eats", "well", "sleeps", "fine",
                                               "walks", "slowly", "uses", "cane", "lives", "alone", "needs", "help"};
  for (int i = 0; i < c.commits_behind; ++i) {
    chunks.push_back({vocabulary[static_cast<std::size_t>(2 * i)], vocabulary[static_cast<std::size_t>(2 * i + 1)]});
  }
  {
    Recogniser recogniser(on_token);
    std::int64_t cut = 0;
    // Each chunk ends in a paragraph break, which commits it at once.
    for (std::vector<std::string> chunk : chunks) {
      chunk.insert(chunk.end(), {"new", "paragraph"});
      send(recogniser, partials(chunk, cut));
      ++cut;
      ASSERT_TRUE(rig.pump_until([&] { return rig.emit_session()->ledger->highest_dispatched() >= cut; }));
    }
  }
  const auto total = static_cast<std::int64_t>(chunks.size());
  // Everything behind the stuck one has its answer and waits at the gate.
  ASSERT_TRUE(rig.pump_until([&] { return rig.audit_rows("noop") == total - 1; }));
  ASSERT_TRUE(rig.pump_until([&] { return rig.commits.size() == 1; }));
  rig.clock->advance(rig.h.loop(), 5.0);
  if (std::string(c.kind) == "stuck_by_time") {
    rig.pump_until([] { return false; }, 20ms);
    EXPECT_EQ(rig.emit_session()->gate->last_emitted_seq(), 1) << rig.commits_text();
    EXPECT_EQ(rig.commits.size(), 1u) << rig.commits_text();
    rig.clock->advance(rig.h.loop(), 5.3);
  }
  ASSERT_TRUE(rig.pump_until([&] { return static_cast<std::int64_t>(rig.commits.size()) == total - 1; }))
      << rig.commits_text();
  std::int64_t expected = 1;
  for (const Json& commit : rig.commits) {
    if (expected == 2) ++expected;
    EXPECT_EQ(commit["emit_seq"], expected) << rig.commits_text();
    EXPECT_EQ(words_of(commit.value("text", "")), chunks[static_cast<std::size_t>(expected - 1)]) << rig.commits_text();
    ++expected;
  }
  bool skipped = false;
  for (const auto& row : rig.impl().reporting.spellcheck_audit.entries()) {
    if (row.status != "emit_timeout") continue;
    skipped = true;
    EXPECT_EQ(row.emit_seq, 2);
    EXPECT_EQ(row.commit_id, "stuck_seq_2");
    EXPECT_EQ(row.error_kind, c.kind);
  }
  EXPECT_TRUE(skipped);

  rig.release.open();
  ASSERT_TRUE(rig.pump_until([&] { return rig.audit_rows("dropped_post_force_skip") == 1; }));
  EXPECT_EQ(rig.emit_session()->gate->last_emitted_seq(), total);
  ASSERT_TRUE(rig.stop("s1"));
  ASSERT_TRUE(rig.pump_until([&] { return rig.seen("pipeline.stopped", "take1"); }));
  EXPECT_EQ(static_cast<std::int64_t>(rig.commits.size()), total - 1) << rig.commits_text();
  for (const std::string& word : OrderingRig::typed_words(rig.commits)) EXPECT_NE(word, "saffron");
}

INSTANTIATE_TEST_SUITE_P(
    Watchdog, EngineStuckCommit,
    ::testing::Values(StuckCase{"three_behind", 3, "stuck_by_time"},
                      StuckCase{"more_than_five_behind", 7, "stuck_by_gap"}),
    [](const ::testing::TestParamInfo<StuckCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace corvane
