// The ordered end of a turn over a scripted engine: it waits for its
// number at the gate, lays the final over what was typed, settles the
// head from the head commit's verdict, the closed-class rule or the seam
// hop, turns a seam-only reconcile that changed nothing into a seal, and
// sends nothing when a step fails, releasing the gate either way.
#include <gtest/gtest.h>

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include "base/json.h"
#include "base/log.h"
#include "base/utf.h"
#include "corvane/session/turn_reconcile_emitter.h"
#include "corvane/tests/fakes/fake_loop_clock.h"

namespace corvane {
namespace {

std::string u8(std::u32string_view text) { return base::u32_to_utf8(text); }

// Stands in for the emitter's host. The gate and the merge of typed words are the real ones, so
// ordering and merging are exercised for real; the other answers come from the public fields,
// which a test sets before it runs a job. The vectors keep the calls in order, so a test can check
// what was asked of the host as well as what was sent.
class ScriptedEmitHost final : public TurnReconcileEmitHost {
 public:
  std::shared_ptr<OrderedEmitGate> emit_gate() override { return gate; }
  std::u32string take_injected_text(std::optional<std::int64_t> turn_order) override {
    taken.push_back(turn_order);
    // Hands the text over and leaves the field empty, so a second job in the same fixture finds
    // nothing typed unless the test sets it again.
    return std::exchange(injected, std::u32string());
  }
  InjectedMergeResult apply_final_revisions(std::u32string_view streamed, std::u32string_view final_text,
                                            std::u32string_view typed) override {
    return corvane::apply_final_revisions(streamed, final_text, typed);
  }
  boost::asio::awaitable<std::pair<std::u32string, std::vector<std::int64_t>>> spellcheck_reconcile_text(
      std::u32string text, std::vector<std::int64_t> positions, std::optional<ProxySpellcheck>) override {
    // The method is a coroutine, so the exception comes out where the result is awaited, not at
    // the call. It is thrown ahead of the push_back, which keeps a failed pass out of
    // `spellchecked`.
    if (spellcheck_raises) throw std::runtime_error("spellcheck proxy exploded");
    spellchecked.push_back(text);
    co_return std::pair{std::move(text), std::move(positions)};
  }
  std::optional<TurnHeadDecision> turn_head_decision_for(std::optional<std::int64_t>) override { return decision; }
  boost::asio::awaitable<TurnSeamResolution> resolve_turn_seam(TurnSeamRequest request) override {
    // Recorded before the answer is chosen, so the size of `hop_requests` counts hops that end as
    // unavailable too.
    hop_requests.push_back(request);
    if (seam_status == SEAM_STATUS_APPLIED) {
      // An applied hop starts from the unchanged resolution of the same request and then swaps in
      // the scripted text.
      TurnSeamResolution out = unchanged_resolution(request, SEAM_STATUS_APPLIED);
      out.text = seam_text;
      co_return out;
    }
    co_return unchanged_resolution(request, seam_status, seam_status == SEAM_STATUS_UNAVAILABLE ? "timeout" : "");
  }
  void on_reconcile(const ReconcileStamp& stamp) override { stamps.push_back(stamp); }
  std::string session_id() const override { return "s_1"; }
  void emit_turn_reconcile(const TurnReconcileEvent& event) override { events.push_back(event); }

  std::shared_ptr<OrderedEmitGate> gate = std::make_shared<OrderedEmitGate>();
  std::u32string injected;
  bool spellcheck_raises = false;
  std::optional<TurnHeadDecision> decision;
  // By default a hop leaves the text as it was; `seam_text` matters only once this is set to
  // applied.
  std::string seam_status = std::string(SEAM_STATUS_UNCHANGED);
  std::u32string seam_text;
  std::vector<std::optional<std::int64_t>> taken;
  std::vector<std::u32string> spellchecked;
  std::vector<TurnSeamRequest> hop_requests;
  std::vector<ReconcileStamp> stamps;
  std::vector<TurnReconcileEvent> events;
};

// One loop, host and emitter per scenario. `host` has to be declared ahead of `emitter`, which is
// built from it. The gate keeps its position between calls of run(), so a second job in the same
// fixture continues the numbering of the first.
struct EmitFixture {
  // Runs the task for `job` with the gate already at `job.emit_seq - 1`;
  // what it ended with is kept in `ended`.
  void run(TurnReconcileJob job) {
    // The job moves into the closure that starts the coroutine, so the coroutine does not lean on
    // the parameter of run().
    boost::asio::co_spawn(
        loop,
        [this, job = std::move(job)]() -> boost::asio::awaitable<void> {
          // Starts one past the gate's own position, so just the missing numbers are committed:
          // with the gate at 0 and job 4 that is 1, 2 and 3; with the gate at 4 and job 5 it is
          // nothing. A gate already past the job is left alone too.
          for (std::int64_t seq = host.gate->last_emitted_seq() + 1; seq < job.emit_seq; ++seq) {
            co_await host.gate->commit(seq);
          }
          co_await emitter.emit_ordered(job);
        },
        [this](std::exception_ptr error) { ended = error; });
    test::FakeLoopClock::settle(loop);
  }

  static TurnReconcileJob reconcile(std::u32string text, std::int64_t seq = 4) {
    TurnReconcileJob job;
    job.turn_order = 2;
    job.text = std::move(text);
    job.emit_seq = seq;
    return job;
  }

  static TurnSeamRequest seam(std::u32string text) {
    TurnSeamRequest request;
    request.turn_order = 2;
    request.text = std::move(text);
    // The context and the reason are plausible filler; the tests here check the request's text and
    // how many requests were made.
    request.context = InjectionContext(U"a patient with", U"", "transcript");
    request.reason = "open_clause";
    return request;
  }

  boost::asio::io_context loop;
  ScriptedEmitHost host;
  TurnReconcileEmitter emitter{host};
  std::exception_ptr ended;
};

TEST(TurnReconcileEmitter, ASealIsAnEmptyNoChangeEventInItsTurn) {
  EmitFixture f;
  TurnReconcileJob seal;
  seal.turn_order = 2;
  seal.emit_seq = 3;
  seal.no_change = true;
  // Typed text is on hand, so the empty text in the payload below shows that a seal does not merge
  // it.
  f.host.injected = U"typed words";
  f.run(seal);
  ASSERT_EQ(f.host.events.size(), 1U);
  const base::Json payload = EventBus::turn_reconcile_payload(f.host.events[0]);
  // Comparing the dumped string pins the order of the keys as well as their values, and an added
  // key fails it too.
  EXPECT_EQ(payload.dump(),
            R"({"session_id":"s_1","turn_order":2,"text":"","char_count":0,"word_count":0,"emit_seq":3,"no_change":true})");
  // The ledger entry is used up whether or not anything merges.
  EXPECT_EQ(f.host.taken, (std::vector<std::optional<std::int64_t>>{2}));
  EXPECT_TRUE(f.host.spellchecked.empty());
  EXPECT_EQ(f.host.gate->last_emitted_seq(), 3);
  ASSERT_EQ(f.host.stamps.size(), 1U);
  EXPECT_TRUE(f.host.stamps[0].no_change);
}

TEST(TurnReconcileEmitter, TheReconcileWaitsForEveryLowerNumber) {
  EmitFixture f;
  // Spawned directly, because run() would commit 1 and 2 itself and there would be no wait to see.
  // Number 3 must stay back after commit(1) and go out after commit(2), and the emitter then moves
  // the gate to 3 on its own.
  boost::asio::co_spawn(f.loop, f.emitter.emit_ordered(EmitFixture::reconcile(U"the wound was dressed", 3)),
                        boost::asio::detached);
  test::FakeLoopClock::settle(f.loop);
  EXPECT_TRUE(f.host.events.empty());
  boost::asio::co_spawn(f.loop, f.host.gate->commit(1), boost::asio::detached);
  test::FakeLoopClock::settle(f.loop);
  EXPECT_TRUE(f.host.events.empty());
  boost::asio::co_spawn(f.loop, f.host.gate->commit(2), boost::asio::detached);
  test::FakeLoopClock::settle(f.loop);
  ASSERT_EQ(f.host.events.size(), 1U);
  EXPECT_EQ(f.host.gate->last_emitted_seq(), 3);

  // A number the watchdog already skipped still goes out.
  EmitFixture skipped;
  // Puts the gate past the job's number before the job starts, so run() has nothing to commit for
  // job 4.
  boost::asio::co_spawn(skipped.loop, skipped.host.gate->force_skip(5), boost::asio::detached);
  test::FakeLoopClock::settle(skipped.loop);
  skipped.run(EmitFixture::reconcile(U"the wound was dressed", 4));
  EXPECT_EQ(skipped.host.events.size(), 1U);
}

TEST(TurnReconcileEmitter, TheHeadIsSettledOnce) {
  // One row is one way to settle the first word. `hops` shows which source answered: 0 when the
  // recorded verdict or the function-word rule was enough, 1 when the seam had to be asked.
  // `logged` is a part of a log line, and an empty one is not checked.
  struct Case {
    const char* name;
    std::u32string text;
    std::optional<TurnHeadDecision> decision;
    bool seam;
    bool seal_when_unchanged;
    std::string seam_status;
    std::u32string want_text;
    bool want_seal;
    std::size_t hops;
    std::string logged;
  };
  // `lower` matches the first word of its rows but for case, so it applies as it stands.
  // `rewritten` names a different word from "Renal", so that row goes on to the hop and uses the
  // verdict's lower case only when the hop gives no answer.
  const TurnHeadDecision lower{.turn_order = 2, .head = U"multi-system"};
  const TurnHeadDecision rewritten{.turn_order = 2, .head = U"kidney"};
  const Case cases[] = {
      {"the recorded verdict, no hop", U"Multi-system disease", lower, true, false, "unchanged",
       U"multi-system disease", false, 0, "keeps head \u203912 chars\u203a decided by commit_hop"},
      {"the recorded verdict makes a seam-only reconcile a seal", U"Multi-system disease", lower, true, true,
       "unchanged", U"", true, 0, "; becomes a seal"},
      {"a function word, no hop", U"By the nurse", std::nullopt, true, false, "unchanged", U"by the nurse", false, 0,
       "lowercases head \u20392 chars\u203a as a function word"},
      {"the hop recased the head", U"Multi-system disease", std::nullopt, true, true, "applied",
       U"multi-system disease", false, 1, ""},
      {"the hop left it: a seal", U"Multi-system disease", std::nullopt, true, true, "unchanged", U"", true, 1,
       "becomes a seal: seam hop left the text unchanged"},
      {"the hop left it, a revised final still goes", U"Multi-system disease", std::nullopt, true, false,
       "unchanged", U"Multi-system disease", false, 1, ""},
      {"no hop answer: the first verdict carried", U"Renal failure", rewritten, true, false, "unavailable",
       U"renal failure", false, 1, "unavailable for rewritten head \u20395 chars\u203a \u2014 commit_hop verdict carried over"},
      {"no seam", U"Multi-system disease", std::nullopt, false, false, "applied", U"Multi-system disease", false, 0,
       ""},
  };
  for (const Case& c : cases) {
    EmitFixture f;
    f.host.decision = c.decision;
    f.host.seam_status = c.seam_status;
    // The same for all rows, but the host returns it only when the status is applied. The "no
    // seam" row relies on this: its status is applied, so a hop made by mistake would show up as
    // lower-cased text.
    f.host.seam_text = U"multi-system disease";
    TurnReconcileJob job = EmitFixture::reconcile(c.text);
    // The request starts with text unlike the row's own, so the check on the hop's text fails if
    // the emitter passes the request on untouched.
    if (c.seam) job.seam_request = EmitFixture::seam(U"stale text");
    job.seal_when_unchanged = c.seal_when_unchanged;
    base::log::Capture capture;
    f.run(job);
    ASSERT_EQ(f.host.events.size(), 1U) << c.name;
    EXPECT_EQ(u8(f.host.events[0].text), u8(c.want_text)) << c.name;
    EXPECT_EQ(f.host.events[0].no_change, c.want_seal) << c.name;
    EXPECT_EQ(f.host.events[0].emit_seq, 4) << c.name;
    // ASSERT and not EXPECT, since element 0 is read right after it.
    ASSERT_EQ(f.host.hop_requests.size(), c.hops) << c.name;
    // The hop is asked about the text as it stands at its turn.
    if (c.hops) {
      EXPECT_EQ(u8(f.host.hop_requests[0].text), u8(c.text)) << c.name;
    }
    if (!c.logged.empty()) {
      bool found = false;
      for (const std::string& line : capture.messages()) found = found || line.find(c.logged) != std::string::npos;
      EXPECT_TRUE(found) << c.name;
    }
  }
}

TEST(TurnReconcileEmitter, TheFinalIsLaidOverWhatWasTyped) {
  EmitFixture f;
  // The live path corrected a spelling the final brought back; only the
  // word the recogniser changed (the added one) is taken from the final.
  f.host.injected = U"Cerebyx was given";
  TurnReconcileJob job = EmitFixture::reconcile(U"Cerebex was given today.");
  // The base of the merge. "Cerebex" stands in both this and the final, so the typed "Cerebyx" is
  // kept; "today." is in the final alone, so it is added.
  job.streamed_text = U"Cerebex was given";
  f.run(job);
  ASSERT_EQ(f.host.events.size(), 1U);
  EXPECT_EQ(u8(f.host.events[0].text), "Cerebyx was given today.");

  // Nothing recorded for the turn: the recogniser-only text goes out.
  EmitFixture empty;
  // `injected` and `streamed_text` both stay empty here, so there is nothing to merge with.
  empty.run(EmitFixture::reconcile(U"Cerebex was given today."));
  // at() throws if no event was sent, where operator[] would read past the end.
  EXPECT_EQ(u8(empty.host.events.at(0).text), "Cerebex was given today.");
}

TEST(TurnReconcileEmitter, AVerbatimReconcileIsNotCollapsed) {
  struct Case {
    bool words_only;
    std::string want;
  };
  // The same text goes through twice. Without `words_only` the doubled ",." is reduced to ".";
  // with it both marks stay. The line break survives either way.
  for (const Case& c : {Case{true, "stable,.\nnew plan"}, Case{false, "stable.\nnew plan"}}) {
    EmitFixture f;
    TurnReconcileJob job = EmitFixture::reconcile(U"stable,.\nnew plan");
    job.words_only = c.words_only;
    f.run(job);
    ASSERT_EQ(f.host.events.size(), 1U) << c.words_only;
    EXPECT_EQ(f.host.events[0].words_only, c.words_only);
    EXPECT_EQ(u8(f.host.events[0].text), c.want) << c.words_only;
  }
}

TEST(TurnReconcileEmitter, AFailingStepSendsNothingAndReleasesTheGate) {
  EmitFixture f;
  f.host.spellcheck_raises = true;
  base::log::Capture capture;
  f.run(EmitFixture::reconcile(U"the wound was dressed", 4));
  EXPECT_TRUE(f.host.events.empty());
  // The gate has to reach 4 although nothing was sent, or turns with higher numbers would wait
  // behind the failed one.
  EXPECT_EQ(f.host.gate->last_emitted_seq(), 4);
  ASSERT_TRUE(f.ended) << "the failure ends the task";
  EXPECT_THROW(std::rethrow_exception(f.ended), std::runtime_error);
  // The emitter logs nothing about the failure; the exception handed to the completion handler is
  // the one report of it.
  EXPECT_TRUE(capture.messages().empty());
  // The next number is not held up.
  f.host.spellcheck_raises = false;
  // The gate stands at 4, so run() commits nothing and it is the failed job's own release that
  // lets 5 through. The count of one below covers both runs, so it also shows that the failed job
  // sent nothing late.
  f.run(EmitFixture::reconcile(U"next turn", 5));
  EXPECT_EQ(f.host.events.size(), 1U);
}

}  // namespace
}  // namespace corvane
