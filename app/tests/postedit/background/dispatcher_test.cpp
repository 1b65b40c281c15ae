// One dispatch over a scripted engine port: the request, a failed request
// or read, the hand-over to the apply and a session hand-off while the
// request is out.
#include "app/postedit/background/dispatcher.h"

#include "app/tests/postedit/background/post_edit_rig.h"

namespace app::test {
namespace {

class ScriptedPostEditPort final : public DocumentPostEditEnginePort {
 public:
  explicit ScriptedPostEditPort(EngineClock& clock) : clock_(clock) {}
  std::optional<std::string> failure;
  DocumentPostEditResponse reply{{.success = true}};
  std::chrono::milliseconds delay{0};
  std::vector<CorvaneClient::DocumentPostEditRequest> requests;

  QCoro::Task<Outcome<DocumentPostEditResponse>> postEdit(DocumentPostEditRequest request) override {
    requests.push_back(request);
    if (delay.count() > 0) co_await sleepFor(clock_, delay);
    if (failure) co_return makeFailure<NetworkFailure>(*failure);
    co_return reply;
  }
  QCoro::Task<Outcome<Unit>> syncContextTail(std::string) override { co_return Unit{}; }

 private:
  EngineClock& clock_;
};

class DispatcherTest : public PostEditRig {
 protected:
  Text field = U"The patient reports the pain occured after stairs. ";
  ScriptedPostEditPort port{clock};
  DetachedTasks tasks;
  std::vector<PostEditApplyRequest> applied;
  PostEditApplyOutcome applyOutcome = PostEditApplyOutcome::appliedChanges;
  // The field no longer holds the range (emptied outside the program): every
  // read of the target misses.
  bool readsMiss = false;
  std::vector<PostEditInstant> readTimes;
  PostEditDispatcher dispatcher{{.service = *scheduler,
                                 .port = port,
                                 .tasks = tasks,
                                 .readTarget = [this](const PostEditCandidate&) -> QCoro::Task<std::optional<FocusedTextInfo>> {
                                   readTimes.push_back(clock.monotonicNow());
                                   if (readsMiss) co_return std::nullopt;
                                   co_return FocusedTextInfo({.text = field,
                                                              .caret = static_cast<std::int64_t>(field.size()),
                                                              .selectionStart = static_cast<std::int64_t>(field.size()),
                                                              .selectionEnd = static_cast<std::int64_t>(field.size()),
                                                              .focusKey = U"f",
                                                              .textPattern = true,
                                                              .isTextField = true});
                                 },
                                 .apply = [this](PostEditApplyRequest request) -> QCoro::Task<PostEditApplyResult> {
                                   applied.push_back(request);
                                   co_return PostEditApplyResult{.outcome = applyOutcome};
                                 }}};

  void SetUp() override {
    onDispatch = [this](const PostEditCandidate& c, std::int64_t v) { dispatcher.start(c, v); };
  }
  void dictate() {
    write(0, field, 10s);
    commitNewest();
  }
  // Over 30 s the idle poll asks again and again: nothing was marked and
  // nothing gave up.
  void expectOnlyIdlePollsAskedAgain() {
    EXPECT_GE(readTimes.size(), 10U);
    for (const std::string& line : debugLines) {
      EXPECT_EQ(line.find("retrying in"), std::string::npos) << line;
    }
    EXPECT_LT(scheduler->handledVersion(), scheduler->workVersion());
    EXPECT_EQ(scheduler->failureStreak().count, 0);
    EXPECT_TRUE(scheduler->idlePollRunning());
    EXPECT_TRUE(scheduler->correctedRegions().sorted(clock.monotonicNow()).empty());
    for (const std::string& warning : warnings) {
      EXPECT_EQ(warning.find("Circuit breaker"), std::string::npos) << warning;
    }
    EXPECT_TRUE(applied.empty());
  }
};

// A request that failed and a read of the target that missed end the
// dispatch as any other end does: no back-off pass, no failure run, nothing
// marked handled, so the idle poll asks again while the work is pending.
TEST_F(DispatcherTest, AFailedRequestRetriesNothingAndMarksNothing) {
  port.failure = "Not connected to engine";
  dictate();
  clock.advance(30s);
  expectOnlyIdlePollsAskedAgain();
  EXPECT_EQ(port.requests.size(), readTimes.size());
  ASSERT_FALSE(warnings.empty());
  EXPECT_EQ(warnings.front(), "Background post-edit request failed: Not connected to engine");
}

TEST_F(DispatcherTest, AMissedTargetReadRetriesNothingAndMarksNothing) {
  readsMiss = true;
  dictate();
  clock.advance(30s);
  expectOnlyIdlePollsAskedAgain();
  EXPECT_TRUE(port.requests.empty());
}

// The apply takes the reply's edits as the engine listed them (it keeps
// those inside the target itself), whatever dispatch the reply echoes.
TEST_F(DispatcherTest, TheReplysEditsReachTheApplyAsListed) {
  port.reply = DocumentPostEditResponse({.success = true,
                                         .changed = true,
                                         .edits = List<DocumentPostEditSpan>({
                                             DocumentPostEditSpan({.start = 28, .end = 35, .replacementText = U"occurred"}),
                                             DocumentPostEditSpan({.start = 9, .end = 3, .replacementText = U"x"}),
                                             DocumentPostEditSpan({.start = 0, .end = 999, .replacementText = U"x"}),
                                             DocumentPostEditSpan({.start = 0, .end = 1, .replacementText = Text(8193, U'x')}),
                                         }),
                                         .dispatchId = U"bpe_0_99"});
  dictate();
  clock.advance(1s);
  ASSERT_EQ(applied.size(), 1U);
  ASSERT_EQ(applied[0].edits.size(), 4U);
  EXPECT_EQ(applied[0].edits[0]->replacementText, U"occurred");
  EXPECT_EQ(applied[0].edits[3]->replacementText.size(), 8193U);
  EXPECT_EQ(count("engine_changed"), 1);
  EXPECT_TRUE(port.requests[0].targetText.starts_with("The patient reports the pain occured after stairs."));
  EXPECT_FALSE(scheduler->dispatchInFlight());
}

TEST_F(DispatcherTest, AReplyAfterASessionHandOffIsDropped) {
  port.delay = 2s;
  port.reply = DocumentPostEditResponse({.success = true,
                                         .changed = true,
                                         .edits = List<DocumentPostEditSpan>({DocumentPostEditSpan(
                                             {.start = 28, .end = 35, .replacementText = U"occurred"})})});
  dictate();
  clock.advance(600ms);
  ASSERT_EQ(port.requests.size(), 1U);
  ASSERT_TRUE(scheduler->dispatchInFlight());
  scheduler->onSessionHandoff();
  clock.advance(2s);
  EXPECT_TRUE(applied.empty());
  EXPECT_EQ(count("inflight_dropped_superseded"), 1);
  EXPECT_FALSE(scheduler->dispatchInFlight());
}

}  // namespace
}  // namespace app::test
