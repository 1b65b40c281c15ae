// The commit path from hand-over to the ordered emit: which commits are
// spellchecked, how an answer meets the hop's text, the gate's order and the
// watchdog's audit rows.
#include "corvane/commit/commit_intake.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include "base/log.h"
#include "corvane/tests/commit/commit_path_fixture.h"

namespace corvane {
namespace {

using test::CommitPathFixture;
using test::hop_returns;
using Seqs = std::vector<std::int64_t>;

// One commit and what should happen to it. `rows` lists the expected audit statuses in order; an
// empty list means that the commit leaves no row at all.
struct ChoiceCase {
  const char* name;
  std::u32string text;
  bool from_sync_slice;
  std::string pre_inject_status;
  bool with_client;
  bool hop_runs;
  bool spellchecked;
  std::vector<std::string> rows;
};

TEST(CommitPath, WhichCommitsTakeTheHopAndTheSpellcheck) {
  // The hop and the spellcheck are decided separately. A command with a target skips the hop but
  // is spellchecked; a sync slice takes the hop again but is spellchecked only if its earlier hop
  // ended in "error", not after "ok" or "noop". A missing client gives the list marker a "skipped"
  // row, though with a client it gets none.
  const std::array<ChoiceCase, 8> cases{{
      {"a list marker", U"1.", false, "", true, false, false, {}},
      {"a list marker without a client", U"1.", false, "", false, false, false, {"skipped"}},
      {"a parameterized command", U"Select Tylenol", false, "", true, false, true, {"noop"}},
      {"a voice command alone", U"Go to end", false, "", true, false, false, {}},
      {"a sync slice the hop shaped", U"pt is stable", true, "ok", true, true, false, {}},
      {"a sync slice the hop left alone", U"pt is stable", true, "noop", true, true, false, {}},
      {"a sync slice the hop failed", U"pt is stable", true, "error", true, true, true, {"noop"}},
      {"prose", U"pt is stable", false, "", true, true, true, {"noop"}},
  }};
  for (const ChoiceCase& c : cases) {
    SCOPED_TRACE(c.name);
    CommitPathFixture f;
    f.with_https = c.with_client;
    // With the socket off, a spellcheck can only show up as an HTTPS call, so counting those calls
    // tells whether one ran.
    f.with_socket = false;
    InjectCommit commit = f.numbered(c.text);
    commit.from_sync_slice = c.from_sync_slice;
    commit.pre_inject_status = c.pre_inject_status;
    f.commit_on_loop(std::move(commit));
    EXPECT_EQ(f.hop->hop_inputs().size(), c.hop_runs ? 1u : 0u);
    // A commit that does not take the hop goes through the local shaping instead, so the two
    // counts are exact opposites.
    EXPECT_EQ(f.hop->local_count(), c.hop_runs ? 0u : 1u);
    EXPECT_EQ(f.https->calls().size(), c.spellchecked ? 1u : 0u);
    EXPECT_EQ(f.statuses(), c.rows);
    // Whatever was left out on the way, the commit is still emitted under its number.
    EXPECT_EQ(f.emitter->seqs(), Seqs{1});
    if (!c.rows.empty() && c.rows[0] == "skipped") {
      EXPECT_EQ(f.rows()[0].error_kind, "vestrel_llm_disabled");
    }
  }
}

TEST(CommitPath, TheStarterOfSelectIsProtectedItsTargetIsNot) {
  CommitPathFixture f;
  f.with_socket = false;
  f.https->script = [](std::u32string_view) { return test::https_answer(U"Select Tylenol", {}); };
  f.commit_on_loop(f.numbered(U"Select Tylenl"));
  ASSERT_EQ(f.https->calls().size(), 1u);
  // Terms are held in lower case: "Select" is protected as "select". "tylenl" has to stay out of
  // the list, since a protected misspelling could not be corrected.
  const std::vector<std::string> terms = f.https->calls()[0].protected_terms;
  EXPECT_NE(std::find(terms.begin(), terms.end(), "select"), terms.end());
  EXPECT_EQ(std::find(terms.begin(), terms.end(), "tylenl"), terms.end());
}

// One spellcheck answer merged into one hop result. `combined` marks a hop whose server has
// already spellchecked the text, and an empty `row` means no audit row is expected.
struct MergeCase {
  const char* name;
  std::u32string input;
  std::u32string hop_text;
  std::u32string corrected;
  std::vector<std::pair<std::string, std::string>> corrections;
  bool combined;
  std::u32string expected;
  std::size_t hop_runs;
  std::string row;
  std::size_t row_corrections;
};

TEST(CommitPath, TheAnswerMeetsTheHopsText) {
  // Corrections are carried into the hop's text word by word, which keeps its punctuation and
  // capitals: SMTIH with smtih -> smith becomes SMITH. A corrected first word makes the hop run
  // again on the corrected text. If the hop has already replaced the word, as with "bleeding", its
  // wording stays, yet the row still counts both corrections. A difference in outer whitespace
  // alone is a "noop".
  const std::array<MergeCase, 7> cases{{
      {"a word in the middle", U"patient has hemorage then", U"Patient has hemorage, then.",
       U"patient has hemorrhage then", {{"hemorage", "hemorrhage"}}, false, U"Patient has hemorrhage, then.", 1, "ok",
       1},
      {"the head word", U"pateint is stable", U"Pateint is stable.", U"patient is stable",
       {{"pateint", "patient"}}, false, U"Patient is stable.", 2, "ok", 1},
      {"the head word after a paragraph break", U"\n\npateint is stable", U"\n\nPateint is stable.",
       U"patient is stable", {{"pateint", "patient"}}, false, U"\n\nPatient is stable.", 2, "ok", 1},
      {"the model already rewrote the word", U"pt has hemorage and pian", U"Pt has bleeding and pain.",
       U"pt has hemorrhage and pain", {{"hemorage", "hemorrhage"}, {"pian", "pain"}}, false,
       U"Pt has bleeding and pain.", 1, "ok", 2},
      {"only edge whitespace differs", U" pt is stable ", U"Pt is stable.", U"pt is stable", {}, false,
       U"Pt is stable.", 1, "noop", 0},
      {"the server spellchecked inside the hop", U"pt has pian", U"Pt has pain.", U"pt has pain",
       {{"pian", "pain"}}, true, U"Pt has pain.", 1, "", 0},
      {"a middle word keeps the model's capitals", U"seen by dr smtih today", U"Seen by Dr. SMTIH today.",
       U"seen by dr smith today", {{"smtih", "smith"}}, false, U"Seen by Dr. SMITH today.", 1, "ok", 1},
  }};
  for (const MergeCase& c : cases) {
    SCOPED_TRACE(c.name);
    CommitPathFixture f;
    f.with_socket = false;
    // The second hop capitalises the head and ends the sentence.
    int hops = 0;
    f.hop->script = [&](InjectCommit& commit) {
      // The first call returns the table's text. A later call builds its result from the text it
      // is given, so the expected output comes out right only if the second hop really received
      // the corrected words.
      if (++hops == 1) return hop_returns(c.hop_text, c.combined)(commit);
      std::u32string text = commit.final_text;
      // Leading spaces and newlines are passed over, so the capital lands on the first letter even
      // after a paragraph break.
      const std::size_t head = text.find_first_not_of(U" \n");
      text[head] = static_cast<char32_t>(std::toupper(static_cast<int>(text[head])));
      return hop_returns(text + U".")(commit);
    };
    f.https->script = [&](std::u32string_view) { return test::https_answer(c.corrected, c.corrections); };
    base::log::Capture logs;
    f.commit_on_loop(f.numbered(c.input));
    ASSERT_EQ(f.emitter->emitted.size(), 1u);
    EXPECT_EQ(f.emitter->emitted[0].final_text, c.expected);
    EXPECT_EQ(f.hop->hop_inputs().size(), c.hop_runs);
    if (c.hop_runs == 2) {
      // Both head-word rows begin with "p", so the part before the first "p" is the input's
      // leading whitespace. For the paragraph row the second hop must see the two newlines
      // followed by "patient is stable", although the spellcheck's answer came back without them.
      EXPECT_EQ(f.hop->hop_inputs()[1], c.input.substr(0, c.input.find(U'p')) + c.corrected);
      bool logged = false;
      for (const std::string& line : logs.messages("corvane.commit")) {
        logged = logged ||
                 line == "pre-inject re-run: spellcheck changed the head word [commit=k_1 \u20397 chars\u203a -> "
                         "\u20397 chars\u203a]";
      }
      EXPECT_TRUE(logged);
    }
    if (c.row.empty()) {
      EXPECT_TRUE(f.rows().empty());
    } else {
      ASSERT_EQ(f.rows().size(), 1u);
      EXPECT_EQ(f.rows()[0].status, c.row);
      EXPECT_EQ(f.rows()[0].corrections.size(), c.row_corrections);
      // The row stores the text that was finally emitted, not the spellcheck's raw answer.
      EXPECT_EQ(f.rows()[0].output_text, c.expected);
    }
  }
}

TEST(CommitPath, ACommitHoppedOnACopyKeepsTheVerdictTheSpellcheckStored) {
  CommitPathFixture f;
  // Here the socket answers. Its correction must reach the text the hop shaped, so "Pt has pian."
  // leaves as "Pt has pain.".
  f.socket->script = [](std::u32string_view) { return test::ok_block({{"pian", "pain"}}); };
  f.hop->script = hop_returns(U"Pt has pian.");
  f.commit_on_loop(f.numbered(U"pt has pian"));
  ASSERT_EQ(f.emitter->emitted.size(), 1u);
  EXPECT_EQ(f.emitter->emitted[0].final_text, U"Pt has pain.");
  // The emitted commit must still carry the verdict with its request time; losing it while the
  // hop's result is taken over would leave the text right but the verdict empty.
  ASSERT_TRUE(f.emitter->emitted[0].upstream_spellcheck);
  EXPECT_TRUE(f.emitter->emitted[0].upstream_spellcheck->request_ms);
}

TEST(CommitPath, ALoopCommitIsInFlightUntilItsTaskEndsHoweverItEnds) {
  CommitPathFixture f;
  f.emitter->fail_seqs = {2};
  // Both values are filled inside the posted handler. The optional also serves as the signal that
  // the handler has run, because 0 is a legitimate count.
  std::size_t right_after = 0;
  std::optional<std::size_t> emitted_right_after;
  boost::asio::post(f.loop, [&] {
    f.path->on_commit(f.numbered(U"pt is stable"));
    f.path->on_commit(f.numbered(U"pt is calm"));
    // Read in the same loop step: the tasks may run as soon as it ends.
    right_after = f.path->inflight_commit_tasks().size();
    emitted_right_after = f.emitter->emitted.size();
  });
  ASSERT_TRUE(f.run_until([&] { return emitted_right_after.has_value(); }));
  EXPECT_EQ(right_after, 2u);
  EXPECT_EQ(emitted_right_after, 0u);  // returned before any spellcheck
  ASSERT_TRUE(f.settle());
  EXPECT_EQ(f.emitter->seqs(), Seqs{1});
  // The emitter fails on 2, yet the gate moves on to 2, so a failed emit does not hold up later
  // numbers.
  EXPECT_EQ(f.path->current_session()->gate->last_emitted_seq(), 2);
}

// `arrange` makes one step of the path throw. `hop_runs` counts calls to the hop including the one
// that throws, which shows how far the commit got.
struct FailingStepCase {
  const char* name;
  std::function<void(CommitPathFixture&)> arrange;
  std::size_t hop_runs;
};

// The steps report network failures as results; anything a step raises ends
// the commit's task before its turn: nothing is emitted and the number is
// left to the watchdog.
TEST(CommitPath, ARaisingStepEndsTheCommitBeforeItsTurn) {
  const std::vector<FailingStepCase> cases{
      {"the hop raises", [](CommitPathFixture& f) {
         f.hop->script = [](InjectCommit&) -> bool { throw std::runtime_error("hop broke"); };
       }, 1},
      {"the second hop after a corrected head word raises", [](CommitPathFixture& f) {
         // Correcting the first word is what triggers the second hop, so this answer is needed to
         // reach the step that throws.
         f.https->script = [](std::u32string_view) {
           return test::https_answer(U"patient is stable", {{"pateint", "patient"}});
         };
         // The counter is shared because the script runs after `arrange` has returned; a captured
         // reference to a local would dangle by then.
         auto hops = std::make_shared<int>(0);
         f.hop->script = [hops](InjectCommit& commit) -> bool {
           if (++*hops == 2) throw std::runtime_error("hop broke");
           return hop_returns(U"Pateint is stable.")(commit);
         };
       }, 2},
      {"the gate-wait stamp raises", [](CommitPathFixture& f) {
         f.path_setup.stamp_stage = [](std::string_view, const CommitStageReport&) {
           throw std::runtime_error("stamp broke");
         };
         // The stamp callback is part of the setup, so the path has to be built again to pick it
         // up.
         f.rebuild();
       }, 1},
  };
  for (const FailingStepCase& c : cases) {
    SCOPED_TRACE(c.name);
    CommitPathFixture f;
    f.with_socket = false;
    c.arrange(f);
    base::log::Capture logs;
    f.commit_on_loop(f.numbered(U"pateint is stable", 1));
    EXPECT_EQ(f.hop->hop_inputs().size(), c.hop_runs);
    EXPECT_TRUE(f.emitter->emitted.empty());
    // Unlike a failed emit, a failure before the turn leaves the gate where it was: number 1 stays
    // outstanding, with exactly one "commit task failed" line to show for it.
    EXPECT_EQ(f.path->current_session()->gate->last_emitted_seq(), 0);
    std::vector<std::string> failed;
    for (const std::string& line : logs.messages("corvane.commit")) {
      if (line.starts_with("commit task failed\n")) failed.push_back(line);
    }
    EXPECT_EQ(failed.size(), 1u);
  }
}

// -- Ordered emit -------------------------------------------------------------

// Runs ordered_inject for `commit` as its own coroutine.
struct Emit {
  // Set on success and on failure alike, so false means that the coroutine is still waiting for
  // its turn. `error` then separates the two endings.
  bool done = false;
  std::exception_ptr error;
};

// Starts the coroutine and settles the loop, so on return the commit has been emitted, has been
// dropped, has failed, or is parked at the gate. The session is captured by value, which keeps its
// gate alive during the wait. The lambda is mutable because the commit is moved out of it.
std::shared_ptr<Emit> ordered(CommitPathFixture& f, InjectCommit commit, std::shared_ptr<EmitSession> session,
                              base::CancelToken token = {}) {
  auto emit = std::make_shared<Emit>();
  boost::asio::co_spawn(
      f.loop,
      [&f, emit, commit = std::move(commit), session, token]() mutable -> boost::asio::awaitable<void> {
        try {
          co_await f.path->ordered_inject(std::move(commit), 0, session, token);
        } catch (...) {
          // Catches everything: the coroutine is detached, so an exception that got past this
          // point would be lost to the test.
          emit->error = std::current_exception();
        }
        emit->done = true;
      },
      boost::asio::detached);
  test::FakeLoopClock::settle(f.loop);
  return emit;
}

TEST(OrderedInject, CommitsLeaveInNumberOrderWhateverOrderTheyFinish) {
  CommitPathFixture f;
  const auto session = f.path->current_session();
  InjectCommit one = f.numbered(U"one");
  InjectCommit two = f.numbered(U"two");
  InjectCommit three = f.numbered(U"three");
  // Number 3 arrives first and parks. Number 1 goes straight out but does not free 3, since 2 is
  // still missing; when 2 arrives, 2 and 3 leave in the same settle.
  ordered(f, std::move(three), session);
  EXPECT_TRUE(f.emitter->emitted.empty());
  ordered(f, std::move(one), session);
  EXPECT_EQ(f.emitter->seqs(), (Seqs{1}));
  ordered(f, std::move(two), session);
  EXPECT_EQ(f.emitter->seqs(), (Seqs{1, 2, 3}));
  EXPECT_EQ(session->gate->last_emitted_seq(), 3);
}

TEST(OrderedInject, UnorderedSuppressedAndFailedEmits) {
  CommitPathFixture f;
  const auto session = f.path->current_session();
  InjectCommit unordered = f.numbered(U"now", -1);
  // Number 0 stands outside the order: it is emitted at once, does not move the gate and gets no
  // gate-wait stamp.
  unordered.emit_seq = 0;
  ordered(f, std::move(unordered), session);
  EXPECT_EQ(f.emitter->seqs(), (Seqs{0}));
  EXPECT_EQ(session->gate->last_emitted_seq(), 0);
  EXPECT_TRUE(f.stamps.empty());

  // Number 1 is suppressed without an error and 2 throws. Both must still pass the gate, or 3
  // would wait for ever. Only 0 and 3 are emitted, while the gate ends at 3.
  f.emitter->suppress_seqs = {1};
  f.emitter->fail_seqs = {2};
  const auto one = ordered(f, f.numbered(U"suppressed"), session);
  const auto two = ordered(f, f.numbered(U"lost"), session);
  const auto three = ordered(f, f.numbered(U"after"), session);
  EXPECT_TRUE(one->done && !one->error);
  EXPECT_TRUE(two->done && two->error);
  EXPECT_EQ(f.emitter->seqs(), (Seqs{0, 3}));
  EXPECT_EQ(session->gate->last_emitted_seq(), 3);
  // The ledger entry is removed however the emit ends, so nothing piles up over a session.
  EXPECT_EQ(session->ledger->recorded_count(), 0u);
  ASSERT_FALSE(f.stamps.empty());
  // The fake clock does not advance during the test, so the wait is exactly 0.
  EXPECT_EQ(f.stamps[0].second.gate_wait_ms, 0.0);
}

TEST(OrderedInject, WithoutAnyGateTheCommitGoesAtOnceWithAWarning) {
  CommitPathFixture f;
  // This path never starts a session and the call passes none, so there is no gate to fall back
  // on. Number 4 goes out although 1 to 3 were never seen, and the warning is the only trace.
  CommitPath::Setup setup;
  setup.spellcheck = f.spellcheck.get();
  setup.hop = f.hop;
  setup.emitter = f.emitter;
  setup.clock = f.clock;
  setup.loop = &f.loop;
  CommitPath bare(std::move(setup));
  base::log::Capture logs;
  InjectCommit commit = f.numbered(U"text", 4);
  boost::asio::co_spawn(f.loop, bare.ordered_inject(std::move(commit), 0, nullptr), boost::asio::detached);
  f.run_until([&] { return !f.emitter->emitted.empty(); });
  EXPECT_EQ(f.emitter->seqs(), (Seqs{4}));
  EXPECT_EQ(logs.messages("corvane.commit"),
            std::vector<std::string>{
                "ordered_inject: no gate available \u2014 emitting commit=k_4 seq=4 without ordering"});
}

TEST(OrderedInject, ASkippedNumberIsDroppedAndACancelledOneLeftToTheWatchdog) {
  CommitPathFixture f;
  const auto session = f.path->current_session();
  InjectCommit six = f.numbered(U"late", 6);
  // Spawned before the commit, so the gate is already at 6 when 6 asks for its turn. The answer is
  // false, and the commit ends in an audit row instead of being emitted late.
  boost::asio::co_spawn(f.loop, session->gate->force_skip(6), boost::asio::detached);
  base::log::Capture logs;
  ordered(f, std::move(six), session);
  EXPECT_TRUE(f.emitter->emitted.empty());
  ASSERT_EQ(f.statuses(), std::vector<std::string>{"dropped_post_force_skip"});
  EXPECT_EQ(f.rows()[0].error_kind, "watchdog_force_skipped_seq");
  EXPECT_EQ(f.rows()[0].output_text, U"late");
  EXPECT_EQ(logs.messages("corvane.commit").size(), 1u);

  base::CancelToken token;
  // The gate is at 6, so 8 and 9 both park behind 7. Cancelling 8 ends its coroutine with an
  // error, but adds no row and does not move the gate.
  const auto eight = ordered(f, f.numbered(U"cancelled", 8), session, token);
  const auto nine = ordered(f, f.numbered(U"next", 9), session);
  token.cancel();
  test::FakeLoopClock::settle(f.loop);
  EXPECT_TRUE(eight->done && eight->error);
  EXPECT_EQ(f.statuses(), std::vector<std::string>{"dropped_post_force_skip"});
  ordered(f, f.numbered(U"seven", 7), session);
  // The gate stays at the cancelled number until the watchdog skips it.
  EXPECT_FALSE(nine->done);
  EXPECT_EQ(session->gate->last_emitted_seq(), 7);
  // After 7 the gate waits for 8, which nobody will commit any more. Skipping 8 makes 9 the next
  // number, and it leaves at once.
  boost::asio::co_spawn(f.loop, session->gate->force_skip(8), boost::asio::detached);
  test::FakeLoopClock::settle(f.loop);
  EXPECT_TRUE(nine->done);
  EXPECT_EQ(f.emitter->seqs(), (Seqs{7, 9}));
  EXPECT_EQ(session->gate->last_emitted_seq(), 9);
}

struct TimeoutCase {
  const char* name;
  bool recorded;
  double elapsed_s;
  std::string kind;
  std::string boundary;
  std::int64_t words;
  std::u32string text;
  double latency_ms;
  std::string detail;
};

TEST(OnEmitTimeout, TheSkippedNumberLeavesASynthesisedRow) {
  // The latency is the elapsed time in milliseconds, 10.2041 s -> 10204.1, while the detail text
  // rounds to three decimals, "10.204". Without a ledger entry the boundary is "unknown", the text
  // is empty and the word count is 0, but the row is still written.
  const std::array<TimeoutCase, 3> cases{{
      {"recorded dispatch", true, 10.2041, "stuck_by_time", "sentence_end", 3, U"pt is stable", 10204.1,
       "stuck_seconds=10.204"},
      {"never recorded", false, 10.5, "stuck_by_time", "unknown", 0, U"", 10500.0, "stuck_seconds=10.500"},
      {"skipped for the gap", false, 0.0, "stuck_by_gap", "unknown", 0, U"", 0.0, "stuck_seconds=0.000"},
  }};
  for (const TimeoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    CommitPathFixture f;
    EmitSeqLedger& ledger = *f.path->current_session()->ledger;
    // The dispatch time stored here does not enter the row; the latency comes from the elapsed
    // value that is passed in.
    if (c.recorded) ledger.record_dispatch(7, U"pt is stable", "sentence_end", 990.0);
    boost::asio::co_spawn(f.loop, f.path->on_emit_timeout(ledger, 7, c.elapsed_s, c.kind), boost::asio::detached);
    test::FakeLoopClock::settle(f.loop);
    const auto rows = f.rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].emit_seq, 7);
    EXPECT_EQ(rows[0].commit_id, "stuck_seq_7");
    EXPECT_EQ(rows[0].status, "emit_timeout");
    EXPECT_EQ(rows[0].error_kind, c.kind);
    EXPECT_EQ(rows[0].error_detail, c.detail);
    EXPECT_EQ(rows[0].boundary_kind, c.boundary);
    EXPECT_EQ(rows[0].word_count, c.words);
    EXPECT_EQ(rows[0].input_text, c.text);
    EXPECT_EQ(rows[0].output_text, c.text);
    EXPECT_NEAR(rows[0].latency_ms, c.latency_ms, 1e-6);
    // Writing the row also takes the entry out of the ledger, so the skipped number leaves nothing
    // behind.
    EXPECT_FALSE(ledger.dispatch_mono(7));
  }
}

// -- Producer threads -----------------------------------------------------------

TEST(CommitPathThread, TheHopRunsFirstAndTheSpellcheckChecksItsOutput) {
  CommitPathFixture f;
  f.with_socket = false;
  f.hop->script = hop_returns(U"Pt has pian.");
  f.https->script = [](std::u32string_view) { return test::https_answer(U"Pt has pain.", {{"pian", "pain"}}); };
  bool returned = false;
  // The producer hands over on its own thread while this one drives the loop through run_until.
  // `returned` is read only after join, which orders it after the write.
  std::thread producer([&] {
    f.path->on_commit(f.numbered(U"pt has pian"));
    returned = true;
  });
  ASSERT_TRUE(f.run_until([&] { return !f.emitter->emitted.empty(); }));
  producer.join();
  EXPECT_TRUE(returned);
  ASSERT_EQ(f.https->calls().size(), 1u);
  // On a producer thread the steps run one after the other: the spellcheck is sent the hop's "Pt
  // has pian.", not the raw "pt has pian".
  EXPECT_EQ(f.https->calls()[0].text, U"Pt has pian.");
  EXPECT_EQ(f.emitter->emitted[0].final_text, U"Pt has pain.");
  EXPECT_EQ(f.statuses(), std::vector<std::string>{"ok"});
}

// One spellcheck source setup for a commit from a producer thread. The call counts show who was
// asked; `output` defaults to the unchanged input.
struct ThreadCase {
  const char* name;
  std::optional<ProxySpellcheck> upstream;
  bool with_socket;
  bool with_client;
  bool https_times_out;
  std::size_t socket_calls;
  std::size_t https_calls;
  std::string row;
  std::string error_kind;
  std::u32string output = U"pt has pian";
};

TEST(CommitPathThread, SourcesAndRowsOnTheProducersThread) {
  // A verdict that says only that the earlier check timed out. It still counts as an answer: no
  // source is asked again, and the row is "skipped" with "proxy_timeout".
  ProxySpellcheck unchecked;
  unchecked.status = "timeout";
  const std::array<ThreadCase, 6> cases{{
      {"a verdict, even an unchecked one, asks nobody", unchecked, false, true, false, 0, 0, "skipped",
       "proxy_timeout"},
      {"no proxy client", std::nullopt, false, false, false, 0, 0, "skipped", "vestrel_llm_disabled"},
      {"HTTPS times out", std::nullopt, false, true, true, 0, 1, "timeout", "TimeoutError"},
      {"HTTPS answers the same text", std::nullopt, false, true, false, 0, 1, "noop", ""},
      {"the socket could answer but no proxy client", std::nullopt, true, false, false, 0, 0, "skipped",
       "vestrel_llm_disabled"},
      {"the socket cannot carry it and no proxy client", std::nullopt, true, false, false, 0, 0, "skipped",
       "vestrel_llm_disabled"},
  }};
  for (const ThreadCase& c : cases) {
    SCOPED_TRACE(c.name);
    CommitPathFixture f;
    f.with_socket = c.with_socket;
    f.with_https = c.with_client;
    if (c.output != U"pt has pian") {
      f.socket->script = [](std::u32string_view) { return test::ok_block({{"pian", "pain"}}); };
    }
    if (c.https_times_out) {
      // A timeout in the client becomes a "timeout" row with the limit in its detail. The commit
      // itself is still emitted with its text unchanged.
      f.https->script = [](std::u32string_view) -> HttpsSpellcheckAnswer { throw HttpTimeoutError("read"); };
    }
    InjectCommit commit = f.numbered(U"pt has pian");
    commit.upstream_spellcheck = c.upstream;
    std::thread producer([&] { f.path->on_commit(std::move(commit)); });
    ASSERT_TRUE(f.run_until([&] { return !f.emitter->emitted.empty(); }));
    producer.join();
    EXPECT_EQ(f.https->calls().size(), c.https_calls);
    EXPECT_EQ(f.socket->calls().size(), c.socket_calls);
    // Every case leaves exactly one row, also when no source was asked, so the reason for a
    // missing check can be read from the audit.
    ASSERT_EQ(f.rows().size(), 1u);
    EXPECT_EQ(f.rows()[0].status, c.row);
    EXPECT_EQ(f.rows()[0].error_kind, c.error_kind);
    EXPECT_EQ(f.emitter->emitted[0].final_text, c.output);
    if (c.https_times_out) {
      EXPECT_EQ(f.rows()[0].error_detail, "timeout_s=0.5");
    }
  }
}

TEST(CommitPathThread, AStoppedSessionsLastCommitWaitsOnItsOwnGate) {
  CommitPathFixture f;
  // Holding this pointer keeps the old gate usable after the next session has started.
  const auto old_session = f.path->current_session();
  InjectCommit first = f.numbered(U"old one");
  InjectCommit second = f.numbered(U"old two");
  // Handed over under the old session; the next session starts meanwhile.
  boost::asio::post(f.loop, [&] { f.path->on_commit(std::move(second)); });
  // Must run before start_session, so that the second commit is handed over while the old session
  // is current. It then parks on the old gate, because number 1 has not been emitted there.
  test::FakeLoopClock::settle(f.loop);
  // The new session counts from 1 on its own gate, so "new one" leaves at once while the old
  // number 2 is still parked.
  const auto new_session = f.path->start_session();
  boost::asio::post(f.loop, [&] { f.path->on_commit(f.numbered(U"new one")); });
  f.run_until([&] { return f.emitter->emitted.size() == 1; });
  EXPECT_EQ(f.emitter->seqs(), (Seqs{1}));
  EXPECT_EQ(f.emitter->emitted[0].final_text, U"new one");
  boost::asio::post(f.loop, [&, session = old_session] {
    boost::asio::co_spawn(f.loop, f.path->ordered_inject(std::move(first), 0, session), boost::asio::detached);
  });
  // Emitting the old number 1 through its own session frees the old number 2, which makes three
  // emits in total. The gates end at 1 and 2, so neither session moved the other's.
  f.run_until([&] { return f.emitter->emitted.size() == 3; });
  EXPECT_EQ(f.emitter->emitted[1].final_text, U"old one");
  EXPECT_EQ(f.emitter->emitted[2].final_text, U"old two");
  EXPECT_EQ(new_session->gate->last_emitted_seq(), 1);
  EXPECT_EQ(old_session->gate->last_emitted_seq(), 2);
}

}  // namespace
}  // namespace corvane
