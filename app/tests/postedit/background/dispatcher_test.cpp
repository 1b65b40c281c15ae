// One dispatch over a scripted engine port: the request, a failed or
// foreign reply, the hand-over to the apply and a session hand-off while
// the request is out.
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
  int reads = 0;
  PostEditDispatcher dispatcher{{.service = *scheduler,
                                 .port = port,
                                 .tasks = tasks,
                                 .readTarget = [this](const PostEditCandidate&) -> QCoro::Task<std::optional<FocusedTextInfo>> {
                                   ++reads;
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
};

TEST_F(DispatcherTest, AnEngineThatIsDownIsAskedThreeTimesThenTheServiceIsQuiet) {
  port.failure = "Not connected to engine";
  dictate();
  clock.advance(30s);
  EXPECT_EQ(port.requests.size(), 3U);
  EXPECT_FALSE(scheduler->idlePollRunning());
  EXPECT_EQ(count("request_sent"), 3);
  ASSERT_FALSE(warnings.empty());
  EXPECT_EQ(warnings.front(), "Background post-edit request failed: Not connected to engine");
  EXPECT_TRUE(applied.empty());
}

// A read that misses backs off as a failed request does, and after the third
// the work is left until new work comes: the user's field is not read again
// and again.
TEST_F(DispatcherTest, ATargetTheFieldNoLongerHoldsIsReadThreeTimesThenTheServiceIsQuiet) {
  readsMiss = true;
  dictate();
  clock.advance(30s);
  EXPECT_EQ(reads, 3);
  EXPECT_TRUE(port.requests.empty());
  EXPECT_FALSE(scheduler->idlePollRunning());
  ASSERT_FALSE(warnings.empty());
  EXPECT_NE(warnings.back().find("3 consecutive target read misses"), std::string::npos) << warnings.back();
  // New work is tried again.
  readsMiss = false;
  write(static_cast<std::int64_t>(field.size()), U"More words. ", 10s);
  commitNewest();
  clock.advance(5s);
  EXPECT_GT(reads, 3);
}

TEST_F(DispatcherTest, AReplyIsCheckedBeforeItsEditsReachTheApply) {
  port.reply = DocumentPostEditResponse({.success = true,
                                         .changed = true,
                                         .edits = List<DocumentPostEditSpan>({
                                             DocumentPostEditSpan({.start = 28, .end = 35, .replacementText = U"occurred"}),
                                             DocumentPostEditSpan({.start = 9, .end = 3, .replacementText = U"x"}),
                                             DocumentPostEditSpan({.start = 0, .end = 999, .replacementText = U"x"}),
                                             DocumentPostEditSpan({.start = 0, .end = 1, .replacementText = Text(8193, U'x')}),
                                         })});
  dictate();
  clock.advance(1s);
  ASSERT_EQ(applied.size(), 1U);
  ASSERT_EQ(applied[0].edits.size(), 1U);
  EXPECT_EQ(applied[0].edits[0]->replacementText, U"occurred");
  EXPECT_EQ(count("reply_edit_dropped"), 3);
  EXPECT_TRUE(port.requests[0].targetText.starts_with("The patient reports the pain occured after stairs."));
  EXPECT_FALSE(scheduler->dispatchInFlight());
}

TEST_F(DispatcherTest, AReplyForAnotherDispatchIsIgnored) {
  port.reply = DocumentPostEditResponse({.success = true,
                                         .changed = true,
                                         .edits = List<DocumentPostEditSpan>({DocumentPostEditSpan(
                                             {.start = 28, .end = 35, .replacementText = U"occurred"})}),
                                         .dispatchId = U"bpe_0_99"});
  dictate();
  clock.advance(1s);
  EXPECT_TRUE(applied.empty());
  EXPECT_EQ(count("reply_identity_mismatch"), 1);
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
