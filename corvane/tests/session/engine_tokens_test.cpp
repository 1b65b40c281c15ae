// The engine's token path end to end: a scripted recognition client hands
// tokens to the engine from a recogniser thread of its own, the voice
// activity's pause states arrive through the pipeline's callbacks on the
// loop, and a recording commit side installed on the engine receives the
// built commits.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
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
#include "corvane/tests/support/engine_harness.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using base::Json;
using base::u32_to_utf8;
using test::command;
using test::EngineHarness;
using test::HarnessOptions;
using test::kEngineWait;
using test::read_until;
using test::send_json;

struct Received {
  BoundaryKind kind = BoundaryKind::MAX_AGE;
  std::string text;
  bool operator==(const Received&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Received& r) {
  return out << "{" << wire_value(r.kind) << ", \"" << r.text << "\"}";
}

// The commit side as the token path sees it; checks that each commit
// arrives on the loop.
struct RecordingCommitSide final : CommitSink {
  explicit RecordingCommitSide(Corvane::Impl& impl) : impl(impl) {}
  void accept(InjectCommit commit) override {
    if (!impl.loop.get_executor().running_in_this_thread()) off_loop = true;
    received.push_back({commit.boundary_kind, u32_to_utf8(commit.final_text)});
  }
  // Every committed word, lower-cased and without marks.
  std::vector<std::string> words() const {
    std::vector<std::string> out;
    for (const Received& r : received) {
      std::string word;
      for (const char c : r.text + " ") {
        if (c == ' ' || c == '\n') {
          if (!word.empty()) out.push_back(word);
          word.clear();
        } else if (c != '.' && c != ',') {
          word.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
        }
      }
    }
    return out;
  }

  Corvane::Impl& impl;
  std::vector<Received> received;
  bool off_loop = false;
};

// An engine whose voice-activity callbacks the test can call, in a phone
// session (no microphone) on the scripted recognition client.
struct TokenEngine {
  // With `sync_slices` the session's client posts closed audio slices.
  // With `max_age_ms` both age ceilings are that short.
  explicit TokenEngine(bool sync_slices = false, std::optional<std::int64_t> max_age_ms = std::nullopt)
      : h(options(vad, max_age_ms)) {
    started = h.start();
    if (!started) return;
    h.stt_script->sync_slices = sync_slices;
    client = &h.connect();
    started = send_json(*client, command("session.start", "r1", Json{{"audio_source", "websocket"}}));
    const std::vector<Json> frames = read_until(*client, "session.start.response", std::string("r1"));
    started = started && frames.back().is_object() && frames.back()["success"] == true;
    stt = std::dynamic_pointer_cast<test::ScriptedSttClient>(impl().recognition.stt_client);
    started = started && stt != nullptr;
  }

  static HarnessOptions options(const std::shared_ptr<VadPipelineSetup>& captured,
                                std::optional<std::int64_t> max_age_ms) {
    HarnessOptions o;
    if (max_age_ms) {
      o.settings.llm_max_pending_age_ms = *max_age_ms;
      o.settings.llm_max_pending_age_while_speaking_ms = *max_age_ms;
    }
    o.tweak = [captured](EngineServices& services) {
      services.make_vad = [make = services.make_vad, captured](const VadPipelineSetup& setup) {
        *captured = setup;
        return make(setup);
      };
    };
    return o;
  }

  Corvane::Impl& impl() { return h.engine->impl(); }

  // Turn replace on the endpointed path, set on the loop; with
  // `command_hold_ms` that hold window.
  bool turn_replace_on(std::optional<std::int64_t> command_hold_ms = std::nullopt) {
    bool ready = false;
    boost::asio::post(h.loop(), [&] {
      impl().recognition.turn_replace_enabled = true;
      impl().recognition.dez_endpointing = true;
      if (command_hold_ms) impl().recognition.u3pro_command_hold_ms = *command_hold_ms;
      ready = true;
    });
    return h.run_until([&] { return ready; }, kEngineWait);
  }

  // The pipeline's pause report, on the loop.
  void pause(PauseState state) {
    boost::asio::post(h.loop(), [setup = vad, state] {
      VadState reading;
      reading.derived_state = state;
      setup->on_state_change(state, reading);
    });
  }

  // Delivers tokens of turn `turn_order` from a recogniser thread, in order.
  std::thread recogniser_turn(std::int64_t turn_order, std::vector<std::u32string> texts) {
    return std::thread([on_token = stt->config().on_token, turn_order, texts = std::move(texts)] {
      for (const std::u32string& text : texts) {
        SttToken token;
        token.text = text;
        token.turn_order = turn_order;
        on_token(token);
      }
    });
  }

  // One turn from a recogniser thread: its words, then its end with the
  // final transcript.
  void end_turn(std::int64_t turn_order, std::u32string words, std::u32string final_text, bool revised = true) {
    std::thread([on_token = stt->config().on_token, turn_order, words, final_text, revised] {
      SttToken token;
      token.text = words;
      token.turn_order = turn_order;
      on_token(token);
      SttToken last;
      last.is_final = true;
      last.turn_order = turn_order;
      last.turn_text = final_text;
      last.streamed_turn_text = std::u32string(base::unicode::strip(words));
      last.turn_revised = revised;
      on_token(last);
    }).join();
  }

  // The inject.commit and inject.turn_reconcile frames the app receives,
  // until `reconciles` reconciles or seals have come (or the bound passed).
  std::vector<Json> text_events(std::size_t reconciles) {
    std::vector<Json> frames;
    std::size_t ends = 0;
    const auto deadline = std::chrono::steady_clock::now() + kEngineWait;
    while (ends < reconciles && std::chrono::steady_clock::now() < deadline) {
      const std::optional<Json> frame = client->read_json(20ms);
      if (!frame) continue;
      const std::string type = frame->value("type", "");
      if (type != "inject.commit" && type != "inject.turn_reconcile") continue;
      frames.push_back(*frame);
      if (type == "inject.turn_reconcile") ++ends;
    }
    return frames;
  }

  // Delivers `texts` from a recogniser thread, in order.
  std::thread recogniser(std::vector<std::u32string> texts) {
    return std::thread([on_token = stt->config().on_token, texts = std::move(texts)] {
      for (const std::u32string& text : texts) {
        SttToken token;
        token.text = text;
        on_token(token);
      }
    });
  }

  std::shared_ptr<VadPipelineSetup> vad = std::make_shared<VadPipelineSetup>();
  EngineHarness h;
  bool started = false;
  test::WsTestClient* client = nullptr;
  std::shared_ptr<test::ScriptedSttClient> stt;
};

struct Dictation {
  std::string name;
  std::vector<std::u32string> tokens;
  std::vector<Received> commits;
};

class EngineTokenCommits : public ::testing::TestWithParam<Dictation> {};

// Tokens from the recogniser's thread, then the hard pause: the expected
// commits, each formatted, none twice.
TEST_P(EngineTokenCommits, ArriveFormattedOnceInOrder) {
  const Dictation& row = GetParam();
  TokenEngine e;
  ASSERT_TRUE(e.started);
  RecordingCommitSide side(e.impl());
  e.impl().commit_sink = &side;
  e.recogniser(row.tokens).join();
  e.pause(PauseState::HARD_PAUSE);
  EXPECT_TRUE(e.h.run_until([&] { return side.received.size() >= row.commits.size(); }, kEngineWait));
  // Nothing more follows once the buffer is empty.
  EXPECT_TRUE(e.h.run_until(
      [&] { return base::unicode::strip(e.impl().text.buffer_mgr->pending().raw_text).empty(); }, kEngineWait));
  EXPECT_EQ(side.received, row.commits);
  EXPECT_FALSE(side.off_loop);
  e.impl().commit_sink = nullptr;
}

INSTANTIATE_TEST_SUITE_P(
    TokenPath, EngineTokenCommits,
    ::testing::Values(
        Dictation{"a_short_sentence_waits_for_the_pause",
                  {U" the", U" patient", U" is", U" stable."},
                  {{BoundaryKind::HARD_PAUSE, "the patient is stable."}}},
        Dictation{"speech_runs_on_in_word_count_commits",
                  {U" the", U" patient", U" reports", U" chest", U" pain", U" since", U" yesterday"},
                  {{BoundaryKind::WORD_COUNT, "the patient reports chest pain"},
                   {BoundaryKind::HARD_PAUSE, "since yesterday"}}},
        Dictation{"a_line_break_command_commits_at_once",
                  {U" stable", U" new", U" paragraph", U" no", U" distress"},
                  {{BoundaryKind::SENTENCE_END, "stable\n\n"}, {BoundaryKind::HARD_PAUSE, "no distress"}}}),
    [](const ::testing::TestParamInfo<Dictation>& info) { return info.param.name; });

// Sync slices through the engine: the speech in front of a forming
// selection is typed at once, and the selection waits for the slice that
// completes its range.
TEST(EngineTokenPath, SyncSlicesTypeTheSpeechAndHoldTheFormingSelection) {
  TokenEngine e(true);
  ASSERT_TRUE(e.started);
  ASSERT_TRUE(e.impl().recognition.sync_slice_stt);
  RecordingCommitSide side(e.impl());
  e.impl().commit_sink = &side;
  e.recogniser({U"Patient has pain select pain"}).join();
  ASSERT_TRUE(e.h.run_until([&] { return !side.received.empty(); }, kEngineWait));
  EXPECT_EQ(u32_to_utf8(e.impl().text.buffer_mgr->pending().raw_text), "select pain");
  e.recogniser({U"through the chest"}).join();
  EXPECT_TRUE(e.h.run_until([&] { return side.received.size() >= 2; }, kEngineWait));
  EXPECT_EQ(side.received, (std::vector<Received>{{BoundaryKind::HARD_PAUSE, "Patient has pain"},
                                                  {BoundaryKind::HARD_PAUSE, "select pain through the chest"}}));
  EXPECT_FALSE(side.off_loop);
  e.impl().commit_sink = nullptr;
}

// A long dictation from the recogniser's thread while the pause state goes
// back and forth on the loop, so the timers commit between the tokens'
// appends: every word arrives exactly once and in order.
TEST(EngineTokenPath, TimersAndTokensNeverLoseOrRepeatAWord) {
  TokenEngine e;
  ASSERT_TRUE(e.started);
  RecordingCommitSide side(e.impl());
  e.impl().commit_sink = &side;
  const std::vector<std::string> vocabulary = {"patient", "reports", "mild", "chest", "pain", "since",
                                               "yesterday", "without", "fever", "cough", "stable"};
  std::vector<std::u32string> tokens;
  std::vector<std::string> sent;
  for (int i = 0; i < 240; ++i) {
    const std::string& word = vocabulary[static_cast<std::size_t>(i * 7 + i / 11) % vocabulary.size()];
    sent.push_back(word);
    tokens.push_back(base::utf8_to_u32(" " + word + (i % 17 == 16 ? "." : "")));
  }
  std::atomic<bool> done{false};
  std::thread recogniser([&] {
    e.recogniser(tokens).join();
    done = true;
  });
  int turn = 0;
  while (!done) {
    e.pause(turn++ % 2 == 0 ? PauseState::HARD_PAUSE : PauseState::SPEAKING);
    e.h.run_until([] { return false; }, 3ms);
  }
  recogniser.join();
  e.pause(PauseState::HARD_PAUSE);
  EXPECT_TRUE(e.h.run_until([&] { return side.words().size() >= sent.size(); }, kEngineWait));
  EXPECT_EQ(side.words(), sent);
  EXPECT_FALSE(side.off_loop);
  e.impl().commit_sink = nullptr;
}

// The inject.commit payloads the app reads until `count` arrived or the
// bound passed.
std::vector<Json> read_commits(test::WsTestClient& client, std::size_t count) {
  std::vector<Json> commits;
  const auto deadline = std::chrono::steady_clock::now() + kEngineWait;
  while (commits.size() < count && std::chrono::steady_clock::now() < deadline) {
    const std::optional<Json> frame = client.read_json(20ms);
    if (frame && frame->value("type", "") == "inject.commit") commits.push_back((*frame)["payload"]);
  }
  return commits;
}

// A commit cut at the age ceiling carries its buffer's age (at least the
// ceiling), the pause state it was cut in and its last token's time, on the
// wire and in its dispatch line.
TEST(EngineLiveCommits, AMaxAgeCommitCarriesItsBufferAgeAndPauseState) {
  constexpr std::int64_t kCeilingMs = 300;
  base::log::Capture capture;
  TokenEngine e(false, kCeilingMs);
  ASSERT_TRUE(e.started);
  const std::int64_t before_ms = now_ms();
  e.recogniser({U" the", U" patient"}).join();
  const std::vector<Json> commits = read_commits(*e.client, 1);
  ASSERT_EQ(commits.size(), 1u);
  const Json& commit = commits[0];
  EXPECT_EQ(commit["boundary_kind"], "max_age");
  EXPECT_GE(commit["buffer_age_ms_at_dispatch"].get<std::int64_t>(), kCeilingMs);
  EXPECT_EQ(commit["pause_state_at_emit"], "speaking");
  EXPECT_GE(commit["last_token_ts_ms"].get<std::int64_t>(), before_ms);
  EXPECT_LE(commit["last_token_ts_ms"].get<std::int64_t>(), now_ms());
  const std::string dispatched = "Direct commit dispatched " + commit["commit_id"].get<std::string>() +
                                 " [buffer_age=" + std::to_string(commit["buffer_age_ms_at_dispatch"].get<std::int64_t>()) +
                                 "ms";
  const auto lines = capture.messages("corvane.engine");
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(dispatched); }))
      << dispatched;
}

// With turn replace on, each live commit carries the turn it was cut in,
// whether it opens that turn (its head) and whether it continues the turn
// of the commit before; with it off, none of them.
TEST(EngineLiveCommits, TurnFieldsFollowTheTurnsWithTurnReplaceOn) {
  struct Turned {
    std::optional<std::int64_t> turn_order;
    bool head = false;
    bool continues = false;
    bool operator==(const Turned&) const = default;
  };
  struct TurnRecorder final : CommitSink {
    void accept(InjectCommit commit) override {
      seen.push_back({commit.turn_order, commit.carries_turn_head, commit.continues_turn});
    }
    std::vector<Turned> seen;
  };
  for (const bool turn_replace : {true, false}) {
    SCOPED_TRACE(turn_replace ? "turn replace on" : "turn replace off");
    TokenEngine e;
    ASSERT_TRUE(e.started);
    e.impl().recognition.turn_replace_enabled = turn_replace;
    TurnRecorder side;
    e.impl().commit_sink = &side;
    const auto dictate = [&](std::int64_t turn_order, std::u32string text) {
      const std::size_t seen = side.seen.size();
      e.recogniser_turn(turn_order, {std::move(text)}).join();
      e.pause(PauseState::HARD_PAUSE);
      return e.h.run_until([&] { return side.seen.size() > seen; }, kEngineWait);
    };
    ASSERT_TRUE(dictate(3, U" the patient is stable."));
    ASSERT_TRUE(dictate(3, U" no distress."));
    ASSERT_TRUE(dictate(4, U" plan rest."));
    const std::vector<Turned> expected =
        turn_replace ? std::vector<Turned>{{3, true, false}, {3, false, true}, {4, true, false}}
                     : std::vector<Turned>{{}, {}, {}};
    EXPECT_EQ(side.seen, expected);
    e.impl().commit_sink = nullptr;
  }
}

// A new turn's first token prunes the head verdicts for it and forgets the
// previous turn's reconcile; a new session starts with neither.
TEST(EngineLiveCommits, ANewTurnPrunesTheHeadVerdictsAndASessionStartClearsThem) {
  TokenEngine e;
  ASSERT_TRUE(e.started);
  e.impl().recognition.turn_replace_enabled = true;
  EngineTokenPath& path = *e.impl().token_path;
  for (std::int64_t turn = 1; turn <= 12; ++turn) path.turn_head_ledger().record({.turn_order = turn, .head = U"Head"});
  bool ready = false;
  boost::asio::post(e.h.loop(), [&] {
    path.turn_start().set_last_reconciled_turn(9);
    ready = true;
  });
  ASSERT_TRUE(e.h.run_until([&] { return ready; }, kEngineWait));
  e.recogniser_turn(10, {U" plan rest."}).join();
  ASSERT_TRUE(e.h.run_until([&] { return path.turns().current_turn_order() == 10; }, kEngineWait));
  EXPECT_EQ(path.turn_head_ledger().size(), 8U);
  EXPECT_FALSE(path.turn_head_ledger().decision_for(10));
  EXPECT_TRUE(path.turn_head_ledger().decision_for(2));
  EXPECT_FALSE(path.turn_start().last_reconciled_turn());

  bool reset = false;
  boost::asio::post(e.h.loop(), [&] {
    path.reset_turns();
    reset = true;
  });
  ASSERT_TRUE(e.h.run_until([&] { return reset; }, kEngineWait));
  EXPECT_EQ(path.turn_head_ledger().size(), 0U);
  EXPECT_FALSE(path.turns().current_turn_order());
}

// A stopped take's words still held for its final go out with the next
// live commit, ahead of it and one number before it.
TEST(EngineLiveCommits, TheNextLiveCommitReleasesAHeldSupersededTailFirst) {
  TokenEngine e;
  ASSERT_TRUE(e.started);
  bool held = false;
  boost::asio::post(e.h.loop(), [&] {
    e.impl().text.buffer_mgr->append_token(U" held words");
    e.impl().commit_side->stop_flush.hold_deferred_stop_words();
    held = e.impl().commit_side->stop_flush.superseded_tail().has_value();
  });
  ASSERT_TRUE(e.h.run_until([&] { return held; }, kEngineWait));
  e.recogniser({U" the", U" patient", U" is", U" stable."}).join();
  e.pause(PauseState::HARD_PAUSE);
  const std::vector<Json> commits = read_commits(*e.client, 2);
  ASSERT_EQ(commits.size(), 2u);
  const auto lower = [](std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
  };
  EXPECT_EQ(base::u32_to_utf8(base::unicode::strip(base::utf8_to_u32(lower(commits[0]["text"].get<std::string>())))),
            "held words");
  EXPECT_NE(lower(commits[1]["text"].get<std::string>()).find("the patient is stable."), std::string::npos)
      << commits[1].dump();
  EXPECT_EQ(commits[1]["emit_seq"].get<std::int64_t>(), commits[0]["emit_seq"].get<std::int64_t>() + 1);
  EXPECT_FALSE(e.impl().commit_side->stop_flush.superseded_tail().has_value());
}

// Several list commands in one commit (one recogniser segment): each item
// gets its own marker on its own line, whatever other line breaks the
// commit holds.
TEST(EngineTokenPath, EachListCommandOfACommitGetsItsMarker) {
  struct Case {
    std::u32string segment;
    std::string typed;
  };
  const std::vector<Case> cases = {
      {U" start numbered list aspirin next item statin", "\n1. Aspirin\n2. Statin"},
      {U" stable new paragraph start numbered list aspirin next item statin", "Stable.\n\n1. Aspirin\n2. Statin"},
      {U" start numbered list aspirin next item statin new paragraph plan is rest",
       "\n1. Aspirin\n2. Statin\n\nPlan is rest"},
      {U" start numbered list aspirin next item statin new line heparin", "\n1. Aspirin\n2. Statin\nHeparin"},
      {U" start numbered list aspirin next item statin end list", "\n1. Aspirin\n2. Statin\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(u32_to_utf8(c.segment));
    TokenEngine e;
    ASSERT_TRUE(e.started);
    e.recogniser({c.segment}).join();
    e.pause(PauseState::HARD_PAUSE);
    const std::vector<Json> commits = read_commits(*e.client, 1);
    ASSERT_EQ(commits.size(), 1u);
    EXPECT_EQ(commits[0]["text"], c.typed);
  }
}

// Without a caret reading, the engine's own tail (as the app synced it) is
// the document a spoken "next number" continues.
TEST(EngineTokenPath, NextNumberContinuesTheListOfTheSyncedTailWithoutACaretReading) {
  TokenEngine e;
  ASSERT_TRUE(e.started);
  ASSERT_TRUE(send_json(*e.client, command("context.sync_tail", "t1",
                                           Json{{"tail_text", "Medications:\n1. Aspirin\n2. Statin"}})));
  ASSERT_TRUE(read_until(*e.client, "context.sync_tail.response", std::string("t1")).back().is_object());
  e.recogniser({U" next number heparin"}).join();
  e.pause(PauseState::HARD_PAUSE);
  const std::vector<Json> commits = read_commits(*e.client, 1);
  ASSERT_EQ(commits.size(), 1u);
  const std::string typed = commits[0].value("text", "");
  EXPECT_NE(typed.find("3. Heparin"), std::string::npos) << typed;
}

// A spoken "new line" is carried out by the app, and the words after it
// are committed at once: the app's reading after the command (acknowledging
// it) and its tail, the text before its caret then, reach the engine after
// the next commit went out, which the field does not hold yet. The commit
// after that joins the words sent meanwhile, not the line start the tail
// ends on ("Lungs clear, heart regular", never "Lungs clear, Heart regular"
// or "Lungs clearHeart regular").
TEST(EngineTokenPath, ATailSyncedAfterACarriedOutCommandKeepsTheCommitSentSinceItsReading) {
  struct Case {
    std::u32string spoken;
    std::string typed;
  };
  const Case cases[] = {{U" comma heart regular", ", heart regular"}, {U" heart regular", " heart regular"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    TokenEngine e;
    ASSERT_TRUE(e.started);
    const auto say = [&](std::u32string words) -> Json {
      e.recogniser({std::move(words)}).join();
      e.pause(PauseState::HARD_PAUSE);
      const std::vector<Json> commits = read_commits(*e.client, 1);
      return commits.empty() ? Json() : commits[0];
    };
    const auto caret = [&](const std::string& id, const std::string& before, const std::string& after_commit) {
      Json reading{{"text_before", before}, {"text_after", ""}, {"field_key", "f-1"}};
      if (!after_commit.empty()) reading["after_commit_id"] = after_commit;
      ASSERT_TRUE(send_json(*e.client, command("context.caret", id, reading)));
      ASSERT_TRUE(read_until(*e.client, "context.caret.response", id).back().is_object());
    };
    caret("c1", "Exam", "");
    const Json line = say(U" new line");
    ASSERT_EQ(line.value("text", ""), ".\n");
    ASSERT_EQ(say(U" lungs clear").value("text", ""), "Lungs clear");
    // The app's reading after carrying out the line break, and its tail.
    caret("c2", "Exam.\n", line.value("commit_id", ""));
    ASSERT_TRUE(send_json(*e.client, command("context.sync_tail", "t1", Json{{"tail_text", "Exam.\n"}})));
    ASSERT_TRUE(read_until(*e.client, "context.sync_tail.response", std::string("t1")).back().is_object());
    EXPECT_EQ(say(std::u32string(c.spoken)).value("text", ""), c.typed);
  }
}

// Without a commit side a built commit is counted as lost, the buffer is
// emptied, and the app still hears the recogniser's activity.
TEST(EngineTokenPath, WithoutACommitSideACommitIsCountedAsLost) {
  TokenEngine e;
  ASSERT_TRUE(e.started);
  e.impl().commit_sink = nullptr;
  e.recogniser({U" the patient is stable."}).join();
  const std::vector<Json> frames = read_until(*e.client, "stt.activity");
  ASSERT_TRUE(frames.back().is_object());
  EXPECT_EQ(frames.back()["payload"]["char_count"], 23);
  e.pause(PauseState::HARD_PAUSE);
  EXPECT_TRUE(e.h.run_until([&] { return e.impl().token_path->lost_commits() == 1; }, kEngineWait));
  EXPECT_EQ(e.impl().text.buffer_mgr->pending().raw_text, U"");
  EXPECT_EQ(e.impl().reporting.session_stats->raw_stt_text, U" the patient is stable.");
}

// With turn replace on, each turn's end sends its reconcile or its seal
// after the turn's commits and before the next turn's, numbered in the
// commits' order.
TEST(EngineTurnReconcile, EachTurnEndsWithItsReconcileOrSealInOrder) {
  TokenEngine e;
  ASSERT_TRUE(e.started);
  ASSERT_TRUE(e.turn_replace_on());
  e.end_turn(3, U" the wound was dressed", U"The wound was dressed today.", true);
  e.end_turn(4, U" she was seen", U"She was seen", false);
  const std::vector<Json> frames = e.text_events(2);
  std::vector<std::string> order;
  std::int64_t last_seq = 0;
  for (const Json& frame : frames) {
    const Json& payload = frame["payload"];
    order.push_back(frame["type"].get<std::string>() + ":" + std::to_string(payload["turn_order"].get<std::int64_t>()));
    EXPECT_GT(payload["emit_seq"].get<std::int64_t>(), last_seq) << payload.dump();
    last_seq = payload["emit_seq"].get<std::int64_t>();
  }
  EXPECT_EQ(order, (std::vector<std::string>{"inject.commit:3", "inject.turn_reconcile:3", "inject.commit:4",
                                              "inject.turn_reconcile:4"}));
  ASSERT_EQ(frames.size(), 4U);
  EXPECT_EQ(frames[1]["payload"]["text"], "The wound was dressed today");
  EXPECT_FALSE(frames[1]["payload"].contains("no_change"));
  EXPECT_EQ(frames[3]["payload"]["text"], "");
  EXPECT_EQ(frames[3]["payload"]["no_change"], true);
}

// A turn whose end a command hold kept open still ends with its
// reconcile once the hold is over: here the hold expires with no argument,
// the words are typed as text, and the turn's range is replaced by its
// final like any other.
TEST(EngineTurnReconcile, ATurnHeldByACommandHoldIsReconciledWhenTheHoldEnds) {
  TokenEngine e;
  ASSERT_TRUE(e.started);
  ASSERT_TRUE(e.turn_replace_on(100));
  std::thread([on_token = e.stt->config().on_token] {
    SttToken token;
    token.text = U" the dose was changed select";
    token.turn_order = 5;
    on_token(token);
    SttToken last;
    last.is_final = true;
    last.turn_order = 5;
    last.turn_text = U"The dose was changed, select.";
    last.streamed_turn_text = U"the dose was changed select";
    last.turn_revised = true;
    on_token(last);
  }).join();

  std::vector<std::string> order;
  std::optional<Json> reconcile;
  const auto deadline = std::chrono::steady_clock::now() + kEngineWait;
  while (!reconcile && std::chrono::steady_clock::now() < deadline) {
    const std::optional<Json> frame = e.client->read_json(20ms);
    if (!frame) continue;
    const std::string type = frame->value("type", "");
    if (type != "inject.commit" && type != "inject.turn_reconcile") continue;
    order.push_back(type + ":" + std::to_string((*frame)["payload"]["turn_order"].get<std::int64_t>()));
    if (type == "inject.turn_reconcile") reconcile = (*frame)["payload"];
  }
  EXPECT_EQ(order, (std::vector<std::string>{"inject.commit:5", "inject.turn_reconcile:5"}));
  ASSERT_TRUE(reconcile);
  EXPECT_FALSE(reconcile->contains("no_change")) << reconcile->dump();
  EXPECT_NE((*reconcile)["text"].get<std::string>().find("The dose was changed"), std::string::npos)
      << reconcile->dump();
}

// Words a command hold kept back at one turn's end land in the next turn's
// first commit: the hold keeps the pending text whole ("the dose was
// changed start numbered"), and the next turn's words commit it. The held
// turn's range then holds none of its words, so its end is a seal, and the
// next turn's reconcile opens with the carried words in front of its final,
// so the app's range for that turn keeps them.
TEST(EngineTurnReconcile, HeldWordsCarriedIntoTheNextTurnLeadItsReconcile) {
  // In final-only mode the next turn's commit is its final: the carried
  // words reach the screen only through the carry.
  for (const bool final_only : {false, true}) {
    TokenEngine e;
    ASSERT_TRUE(e.started);
    ASSERT_TRUE(e.turn_replace_on(60000));
    bool set = false;
    boost::asio::post(e.h.loop(), [&] {
      e.impl().recognition.final_only_commits = final_only;
      set = true;
    });
    ASSERT_TRUE(e.h.run_until([&] { return set; }, kEngineWait));
    e.end_turn(5, U" the dose was changed start numbered", U"The dose was changed, start numbered.");
    e.end_turn(6, U" the chart was read", U"The chart was read.");
    std::map<std::int64_t, Json> ends;
    std::vector<std::string> commits;
    for (const Json& frame : e.text_events(2)) {
      const Json& payload = frame["payload"];
      if (frame["type"] == "inject.commit") commits.push_back(payload["text"].get<std::string>());
      if (frame["type"] == "inject.turn_reconcile") ends[payload["turn_order"].get<std::int64_t>()] = payload;
    }
    ASSERT_EQ(ends.size(), 2U) << final_only << ::testing::PrintToString(commits);
    const auto lower = [](std::string text) {
      for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      return text;
    };
    EXPECT_EQ(ends[5].value("no_change", false), true) << final_only << ends[5].dump();
    ASSERT_FALSE(commits.empty()) << final_only;
    // In final-only mode the commit was the final, so the turn is sealed.
    const std::string next = lower(final_only ? commits.back() : ends[6]["text"].get<std::string>());
    EXPECT_EQ(ends[6].value("no_change", false), final_only) << ends[6].dump();
    EXPECT_TRUE(next.starts_with("the dose was changed")) << final_only << next;
    EXPECT_NE(next.find("start numbered"), std::string::npos) << final_only << next;
    EXPECT_NE(next.find("the chart was read"), std::string::npos) << final_only << next;
  }
}

// A word the personal dictionary corrected as it was typed stays corrected
// when the turn's final revises another word of the same commit: the
// reconcile carries the dose the final changed and the dictionary's word.
TEST(EngineTurnReconcile, APersonalDictionaryCorrectionSurvivesARevisedTurnsReconcile) {
  TokenEngine e;
  ASSERT_TRUE(e.started);
  ASSERT_TRUE(e.turn_replace_on());
  ASSERT_TRUE(send_json(*e.client, command("personal_dictionary.update", "d1",
                                           Json{{"entries", Json::array({Json{{"misspelled", "lasics"},
                                                                              {"correct", "Lasix"}}})}})));
  ASSERT_TRUE(read_until(*e.client, "personal_dictionary.update.response", std::string("d1")).back().is_object());
  e.end_turn(7, U" she takes lasics 10 mg daily", U"She takes lasics 20 mg daily.");
  std::vector<std::string> commits;
  std::optional<Json> reconcile;
  for (const Json& frame : e.text_events(1)) {
    if (frame["type"] == "inject.commit") commits.push_back(frame["payload"]["text"].get<std::string>());
    if (frame["type"] == "inject.turn_reconcile") reconcile = frame["payload"];
  }
  ASSERT_FALSE(commits.empty());
  EXPECT_NE(commits.front().find("lasix 10 mg"), std::string::npos) << commits.front();
  ASSERT_TRUE(reconcile);
  const std::string text = (*reconcile)["text"].get<std::string>();
  EXPECT_NE(text.find("lasix 20 mg"), std::string::npos) << reconcile->dump();
  EXPECT_EQ(text.find("lasics"), std::string::npos) << reconcile->dump();
}

}  // namespace
}  // namespace corvane
