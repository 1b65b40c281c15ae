// The reconcile's seam question: which turns get one, the context it
// carries when the caret reading fails, the hop's answer reduced to the
// head's casing, and the loop's wait for a hop worker, however late it
// answers (on a fake clock) or whatever it fails with.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include "base/log.h"
#include "base/utf.h"
#include "corvane/session/engine_turn_seam_hop.h"
#include "corvane/tests/fakes/fake_loop_clock.h"

namespace corvane {
namespace {

std::string u8(std::u32string_view text) { return base::u32_to_utf8(text); }

// Its reading throws, which request must survive by building the context from the frozen
// transcript text instead.
class RaisingCaret final : public InjectionContextProvider {
 public:
  InjectionContext context_for_commit() const override { throw std::runtime_error("caret reader gone"); }
};

// The left side already holds the turn's own words. A request that copied it would send the head
// as its own context, so the longer text here makes a mix-up with the frozen "a patient with"
// visible.
class FixedCaret final : public InjectionContextProvider {
 public:
  InjectionContext context_for_commit() const override {
    return InjectionContext(U"a patient with Multi-system disease", U" today", "caret", "ambiguous");
  }
};

// Two separate io_contexts play the loop and the hop worker. Neither runs by itself, so a test
// decides the order in which the wait, the call and the answer happen.
struct SeamHopFixture {
  explicit SeamHopFixture(std::shared_ptr<LoopClock> hop_clock = nullptr) {
    TurnSeamHopSetup setup;
    // The callbacks capture this, so a fixture must stay where it was built; a copy would still
    // record into the first one.
    setup.run_hop = [this](std::u32string_view text, const HopOptions& options) -> std::optional<HopResult> {
      sent.emplace_back(text);
      sent_options.push_back(options);
      // The call is recorded before this check, so an unset answer means a hop that was asked and
      // gave no result, not one that was never asked.
      if (!answer) return std::nullopt;
      HopResult result;
      result.outcome.text = *answer;
      result.outcome.status = "ok";
      result.outcome.latency_ms = 140.0;
      result.mode = std::string(MODE_PUNCTUATED);
      return result;
    };
    // The setup takes a plain pointer. The caret member is declared before hop and so is destroyed
    // after it.
    setup.caret = &caret;
    setup.text_before_turn = [this] { return before; };
    setup.worker = worker.get_executor();
    setup.clock = hop_clock ? std::move(hop_clock) : clock;
    hop = std::make_shared<EngineTurnSeamHop>(std::move(setup));
  }

  // The loop's wait for the seam hop on "Multi-system disease", started.
  void spawn_resolve() {
    // Kept in a member because the coroutine reads it after this function has returned.
    request = hop->request(3, U"Multi-system disease", {});
    // The lambda is passed uncalled so that co_spawn keeps its closure alive while the coroutine
    // is suspended. The detached token drops an exception, so a throw out of resolve would show
    // only as resolved staying empty.
    boost::asio::co_spawn(
        loop, [this]() -> boost::asio::awaitable<void> { resolved = co_await hop->resolve(*request); },
        boost::asio::detached);
  }

  FixedCaret caret;
  std::u32string before = U"a patient with";
  // The closing period is deliberate input: the hop may add it, but the resolution must come back
  // as "multi-system disease" without it.
  std::optional<std::u32string> answer = U"multi-system disease.";
  std::vector<std::u32string> sent;
  std::vector<HopOptions> sent_options;
  boost::asio::io_context loop;
  boost::asio::io_context worker;
  std::shared_ptr<test::FakeLoopClock> clock = std::make_shared<test::FakeLoopClock>();
  std::shared_ptr<EngineTurnSeamHop> hop;
  std::optional<TurnSeamRequest> request;
  std::optional<TurnSeamResolution> resolved;
};

TEST(EngineTurnSeamHop, WhichTurnsAskTheHop) {
  struct Case {
    const char* name;
    std::u32string before;
    std::u32string text;
    bool asked;
  };
  // The first six rows after the open clause vary the left side, while the last repeats "a patient
  // with" and changes only the head's capital. A comma still leaves the clause open; a period, a
  // colon, a line break, a list marker or empty text does not.
  const Case cases[] = {
      {"an open clause", U"a patient with", U"Multi-system disease", true},
      {"a clause mark", U"in summary,", U"Kidney disease", true},
      {"the document's start", U"", U"Multi-system disease", false},
      {"a line break", U"History\n", U"Multi-system disease", false},
      {"a list marker", U"Plan:\n2. ", U"Multi-system disease", false},
      {"a sentence end", U"She was seen.", U"Multi-system disease", false},
      {"a label colon", U"Assessment:", U"Multi-system disease", false},
      {"a lowercase head", U"a patient with", U"multi-system disease", false},
  };
  for (const Case& c : cases) {
    SeamHopFixture f;
    f.before = c.before;
    const std::optional<TurnSeamRequest> request = f.hop->request(3, c.text, {});
    EXPECT_EQ(request.has_value(), c.asked) << c.name;
  }
}

TEST(EngineTurnSeamHop, TheRequestFreezesTheSeam) {
  SeamHopFixture f;
  base::log::Capture capture;
  // The text is 20 characters long, so the position given lies just past its end; it must come
  // through unchanged.
  const std::optional<TurnSeamRequest> request = f.hop->request(3, U"Multi-system disease", {20});
  ASSERT_TRUE(request);
  EXPECT_EQ(request->reason, "open_clause");
  EXPECT_EQ(request->command_positions, (std::set<std::int64_t>{20}));
  // The left side is the frozen text, never the live reading's.
  EXPECT_EQ(u8(request->context.text_before()), "a patient with");
  EXPECT_EQ(u8(request->context.text_after()), " today");
  EXPECT_EQ(request->context.boundary(), "ambiguous");
  // 14 is the length of "a patient with" and 12 that of "Multi-system", so the line tells the
  // sizes without the words.
  EXPECT_EQ(capture.messages().back(),
            "Turn seam hop requested: turn=3 reason=open_clause before=\u203914 chars\u203a head=\u203912 chars\u203a "
            "context_source=caret boundary=ambiguous");

  // No run_hop and no worker are set here, since building a request calls neither of them.
  RaisingCaret raising;
  TurnSeamHopSetup setup;
  setup.caret = &raising;
  setup.text_before_turn = [] { return std::u32string(U"a patient with"); };
  setup.clock = f.clock;
  const EngineTurnSeamHop blind(std::move(setup));
  const std::optional<TurnSeamRequest> degraded = blind.request(3, U"Multi-system disease", {});
  ASSERT_TRUE(degraded);
  EXPECT_EQ(degraded->context.source(), "transcript");
  EXPECT_EQ(degraded->context.boundary(), "unknown");
}

TEST(EngineTurnSeamHop, TheHopIsAskedOnlyTheHeadsCasing) {
  SeamHopFixture f;
  const TurnSeamRequest request = *f.hop->request(3, U"Multi-system disease with renal involvement", {});
  f.answer = U"multi-system disease with renal involvement.";
  base::log::Capture capture;
  // Runs the hop directly on the test's thread, with neither io_context involved.
  const TurnSeamResolution applied = f.hop->run(request);
  EXPECT_EQ(applied.status, "applied");
  EXPECT_EQ(u8(applied.text), "multi-system disease with renal involvement");
  ASSERT_EQ(f.sent_options.size(), 1U);
  EXPECT_EQ(f.sent_options[0].mode, std::optional<std::string>(MODE_PUNCTUATED));
  // Set to false explicitly rather than left unset, while the voiced indices, the seam flag and
  // the commit id must stay unset.
  EXPECT_EQ(f.sent_options[0].leading_join, std::optional<bool>(false));
  EXPECT_FALSE(f.sent_options[0].voiced_command_indices);
  EXPECT_FALSE(f.sent_options[0].opens_turn_seam);
  EXPECT_FALSE(f.sent_options[0].commit_id);
  EXPECT_EQ(f.sent_options[0].context, request.context);
  // The texts reach the log by their shapes only.
  EXPECT_EQ(capture.messages().back(),
            "Turn seam hop turn=3 status=applied join='-' head_recased=True reason=- latency_ms=140 "
            "before=\u203914 chars\u203a head=\u203912 chars\u203a -> \u203943 chars\u203a");

  // No result: unavailable, with the time the call took.
  f.answer.reset();
  // Without a result the request's own text comes back, capital included, so the caller can use
  // the text whatever the status.
  const TurnSeamResolution skipped = f.hop->run(request);
  EXPECT_EQ(skipped.status, "unavailable");
  EXPECT_EQ(skipped.reason, "skipped");
  EXPECT_EQ(u8(skipped.text), u8(request.text));
}

TEST(EngineTurnSeamHop, TheLoopWaitsForTheWorkerHoweverLateItAnswers) {
  SeamHopFixture f;
  f.spawn_resolve();
  std::optional<TurnSeamResolution>& resolved = f.resolved;
  // The worker's context does not run yet: the call sits in its queue well
  // past the formatter's budget.
  f.clock->advance(f.loop, 30.0);
  EXPECT_FALSE(resolved);
  f.worker.run();
  // The worker only produces the answer. The coroutine was spawned on the loop, so the loop has to
  // run again before resolved is set.
  test::FakeLoopClock::settle(f.loop);
  ASSERT_TRUE(resolved);
  EXPECT_EQ(f.sent.size(), 1U);
  EXPECT_EQ(resolved->status, "applied");
  EXPECT_EQ(u8(resolved->text), "multi-system disease");
}

// A clock whose readings fail with something that is no standard
// exception; its sleeps are the fake clock's.
class UnreadableClock final : public LoopClock {
 public:
  // Not derived from std::exception, so a handler for standard exceptions alone would miss it.
  struct Unreadable {};
  explicit UnreadableClock(std::shared_ptr<test::FakeLoopClock> sleeps) : sleeps_(std::move(sleeps)) {}
  double monotonic_s() const override { throw Unreadable{}; }
  boost::asio::awaitable<void> sleep(double seconds, base::CancelToken token) override {
    return sleeps_->sleep(seconds, std::move(token));
  }

 private:
  std::shared_ptr<test::FakeLoopClock> sleeps_;
};

TEST(EngineTurnSeamHop, AnyFailureOfTheWorkerIsAnExecutorError) {
  auto sleeps = std::make_shared<test::FakeLoopClock>();
  SeamHopFixture f(std::make_shared<UnreadableClock>(sleeps));
  base::log::Capture capture;
  f.spawn_resolve();
  // The loop goes first so that resolve can queue its call. Running an io_context that has no work
  // returns at once and leaves it stopped, and the call would then never execute.
  test::FakeLoopClock::settle(f.loop);
  f.worker.run();
  test::FakeLoopClock::settle(f.loop);
  ASSERT_TRUE(f.resolved) << "the failure left the reconcile's wait";
  EXPECT_EQ(f.resolved->status, "unavailable");
  EXPECT_EQ(f.resolved->reason, "executor_error");
  // The failure keeps the text of the request, still capitalised, so a broken worker costs the
  // recasing but not the words.
  EXPECT_EQ(u8(f.resolved->text), "Multi-system disease");
  const std::vector<std::string> lines = capture.messages("corvane.engine");
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
    return line.starts_with("turn seam hop failed \u2014 keeping reconcile text");
  }));
}

TEST(EngineTurnSeamHop, AnAnswerInTimeIsTheResolution) {
  SeamHopFixture f;
  f.spawn_resolve();
  std::optional<TurnSeamResolution>& resolved = f.resolved;
  test::FakeLoopClock::settle(f.loop);
  f.worker.run();
  test::FakeLoopClock::settle(f.loop);
  ASSERT_TRUE(resolved);
  EXPECT_EQ(resolved->status, "applied");
  EXPECT_EQ(u8(resolved->text), "multi-system disease");
}

}  // namespace
}  // namespace corvane
