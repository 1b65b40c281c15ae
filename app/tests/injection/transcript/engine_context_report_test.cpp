// The caret report and the tail sync as the engine link receives them.
#include "app/injection/transcript/engine_context_report.h"

#include <gtest/gtest.h>

#include <vector>

#include "app/engine_link/one_shot.h"
#include "uiruntime/tests/support/event_wait.h"

namespace app {
namespace {

using uiruntime::testing::awaitTask;

class RecordingLink final : public EngineContextLink {
 public:
  struct Call {
    CaretContextReport report{};
    Text tail{};
    std::chrono::milliseconds timeout{};
  };

  QCoro::Task<Outcome<Unit>> sendCaretContext(CaretContextReport report, std::chrono::milliseconds timeout) override {
    calls.push_back({.report = std::move(report), .timeout = timeout});
    if (replyGate) return heldReply(*replyGate, replied);
    return reply(fail);
  }
  QCoro::Task<Outcome<Unit>> syncTail(Text tailText, std::chrono::milliseconds timeout) override {
    calls.push_back({.tail = std::move(tailText), .timeout = timeout});
    return reply(fail);
  }

  std::vector<Call> calls;
  bool fail = false;
  // When set, the caret report's reply comes when the gate is set.
  std::optional<OneShot<bool>> replyGate;
  bool replied = false;

 private:
  static QCoro::Task<Outcome<Unit>> heldReply(OneShot<bool> gate, bool& replied) {
    auto opening = gate.wait();
    co_await opening;
    replied = true;
    co_return Unit{};
  }
  static QCoro::Task<Outcome<Unit>> reply(bool failed) {
    if (failed) co_return makeFailure<NetworkFailure>("Failed to sync context tail");
    co_return Unit{};
  }
};

TEST(EngineContextReportTest, TheCaretReportCarriesTheTextAroundTheCaret) {
  // 700 characters before the selection, with characters outside the BMP
  // where the cut falls, and 500 after it.
  Text before(100, U'x');
  for (int i = 0; i < 600; ++i) before += i % 2 == 0 ? U'\U0001F600' : U'b';
  const Text selected = U"selected";
  Text after;
  for (int i = 0; i < 500; ++i) after += i % 2 == 0 ? U'\u00E9' : U'\U0001F601';
  const auto start = static_cast<std::int64_t>(before.size());
  const FocusedTextInfo read({.text = before + selected + after,
                              .caret = start + 8,
                              .selectionStart = start,
                              .selectionEnd = start + 8,
                              .focusKey = U"atspi::1.42/org/a11y/7",
                              .isTextField = true});
  RecordingLink link;
  sendCaretContextToEngine(link, read, U"c-17");
  ASSERT_EQ(link.calls.size(), 1u);
  const CaretContextReport& sent = link.calls[0].report;
  EXPECT_EQ(sent.textBefore, before.substr(100));
  EXPECT_EQ(sent.textAfter, (selected + after).substr(0, 400));
  EXPECT_EQ(toUtf8(sent.fieldKey), "atspi::1.42/org/a11y/7");
  EXPECT_EQ(toUtf8(sent.afterCommitId), "c-17");
  EXPECT_EQ(link.calls[0].timeout, std::chrono::milliseconds(2000));
}

TEST(EngineContextReportTest, OnlyATextFieldIsReported) {
  struct Case {
    const char* name;
    std::optional<FocusedTextInfo> read;
    std::size_t calls;
  };
  const std::vector<Case> cases = {
      {"no read", std::nullopt, 0},
      {"not a text field", FocusedTextInfo({.text = U"Label", .caret = 2}), 0},
      {"an empty text field", FocusedTextInfo({.isTextField = true}), 1},
  };
  for (const Case& c : cases) {
    RecordingLink link;
    sendCaretContextToEngine(link, c.read);
    ASSERT_EQ(link.calls.size(), c.calls) << c.name;
    if (c.calls == 1) {
      EXPECT_TRUE(link.calls[0].report.textBefore.empty());
      EXPECT_TRUE(link.calls[0].report.textAfter.empty());
    }
  }
}

TEST(EngineContextReportTest, AFailedReplyIsIgnored) {
  RecordingLink link;
  link.fail = true;
  sendCaretContextToEngine(link, FocusedTextInfo({.text = U"ab", .caret = 1, .isTextField = true}));
  EXPECT_EQ(link.calls.size(), 1u);
}

TEST(EngineContextReportTest, TheReportDoesNotWaitForTheEnginesReply) {
  const OneShot<bool> gate;
  RecordingLink link;
  link.replyGate = gate;
  sendCaretContextToEngine(link, FocusedTextInfo({.text = U"ab", .caret = 1, .isTextField = true}));
  ASSERT_EQ(link.calls.size(), 1u);
  EXPECT_FALSE(link.replied);
  // The detached request still takes its reply when it comes.
  gate.set(true);
  EXPECT_TRUE(link.replied);
}

TEST(EngineContextReportTest, TheTailSync) {
  for (const bool fail : {false, true}) {
    RecordingLink link;
    link.fail = fail;
    EngineTailSync sync(link);
    const std::optional<Outcome<Unit>> outcome = awaitTask(sync.syncTail(U"Patient is stable. "));
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(outcome->ok(), !fail);
    if (fail) {
      EXPECT_EQ(toUtf8(outcome->failure().message()), "Failed to sync context tail");
    }
    ASSERT_EQ(link.calls.size(), 1u);
    EXPECT_EQ(toUtf8(link.calls[0].tail), "Patient is stable. ");
    EXPECT_EQ(link.calls[0].timeout, std::chrono::milliseconds(4000));
  }
}

}  // namespace
}  // namespace app
