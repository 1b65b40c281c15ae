#include "app/injection/execute/injection_operations.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/tests/injection/execute/execute_rig.h"

namespace app::test {
namespace {

TEST(InjectionOperationsTest, AReadIsTheFieldOrTheSnapshotAndAFailedReadIsNone) {
  struct Case {
    const char* name;
    FakeUiAutomationHost::Surface surface;
    bool platformError;
    bool withRequest;
    std::optional<std::string> expectedText;
  };
  const std::vector<Case> cases{
      {"the whole field", FakeUiAutomationHost::Surface::textPattern, false, false, "one two three"},
      {"a caret window", FakeUiAutomationHost::Surface::textPattern, false, true, "two"},
      {"nothing focused", FakeUiAutomationHost::Surface::none, false, false, std::nullopt},
      {"nothing focused, snapshot", FakeUiAutomationHost::Surface::none, false, true, std::nullopt},
      {"a refusing field", FakeUiAutomationHost::Surface::textPattern, true, false, std::nullopt},
      {"a refusing field, snapshot", FakeUiAutomationHost::Surface::textPattern, true, true, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExecuteRig rig(U"one two three", 7);
    rig.host.surface = c.surface;
    if (c.platformError) {
      rig.host.platformError("getFocusedTextInfo", "READ_FAILED");
    }
    const std::optional<FocusedTextInfo> read =
        runNow(rig.operations.readFocusedText(c.withRequest ? std::optional(caretWindowRequest(3, 0)) : std::nullopt));
    ASSERT_EQ(read.has_value(), c.expectedText.has_value());
    if (read) {
      EXPECT_EQ(toUtf8((*read)->text), *c.expectedText);
    }
  }
}

TEST(InjectionOperationsTest, ARefreshRebasesTheSessionReportsTheCaretAndForgetsTheConfirmedCommit) {
  ExecuteRig rig(U"Patient seen today. Plan", 19);
  rig.field.select(8, 12);
  rig.transcript.trackExternalInjection(U"something else");
  runNow(rig.operations.reportCaretContext(U"c-1", U"today."));

  const std::optional<FocusedTextInfo> read = runNow(rig.operations.refreshDestinationContext());
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(rig.transcript.trackedTextBefore(), U"Patient ");
  EXPECT_EQ(rig.operations.lastConfirmedCommitId(), U"");
  ASSERT_EQ(rig.engine.caretReports.size(), 2u);
  EXPECT_EQ(rig.engine.caretReports.back().textBefore, U"Patient ");
  EXPECT_EQ(rig.engine.caretReports.back().afterCommitId, U"");
  EXPECT_TRUE(rig.engine.tails.empty()) << "no tail sync unless asked";

  // A read after a commit's last step holds all of it: the commit is the
  // confirmed one and the report's watermark.
  runNow(rig.operations.refreshDestinationContext(false, U"c-2"));
  EXPECT_EQ(rig.operations.lastConfirmedCommitId(), U"c-2");
  EXPECT_EQ(rig.engine.caretReports.back().afterCommitId, U"c-2");
}

TEST(InjectionOperationsTest, TheEngineTailIsTheTextBeforeTheSelectionStartAtMost600Characters) {
  struct Case {
    const char* name;
    Text text;
    std::int64_t selectionStart;
    std::int64_t selectionEnd;
    bool failTail;
    Text expectedTail;
    const char* expectedLine;
  };
  const Text longText = Text(700, U'a') + Text(10, U'b');
  const std::vector<Case> cases{
      {"a long field", longText, 710, 710, false, Text(590, U'a') + Text(10, U'b'),
       "Resynced destination engine context tail (chars=600)"},
      {"a selection", U"Seen today. Plan", 5, 10, false, U"Seen ", "Resynced destination engine context tail (chars=5)"},
      {"not answered", U"Seen today.", 11, 11, true, U"Seen today.",
       "Destination engine tail sync skipped: engine did not answer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExecuteRig rig(c.text);
    rig.field.select(c.selectionStart, c.selectionEnd);
    rig.engine.failTail = c.failTail;
    ASSERT_TRUE(runNow(rig.operations.refreshDestinationContext(true)).has_value());
    ASSERT_EQ(rig.engine.tails.size(), 1u);
    EXPECT_EQ(rig.engine.tails[0], c.expectedTail);
    EXPECT_TRUE(rig.logged(LogLevel::fine, c.expectedLine));
  }
}

TEST(InjectionOperationsTest, AFieldThatCannotBeReadUsefullyGivesNoRefreshAndChangesNothing) {
  struct Case {
    const char* name;
    FakeUiAutomationHost::Surface surface;
    bool emptyBrowserField;
  };
  const std::vector<Case> cases{
      {"nothing focused", FakeUiAutomationHost::Surface::none, false},
      {"an empty browser read at 0", FakeUiAutomationHost::Surface::browser, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExecuteRig rig(U"seen today.");
    runNow(rig.operations.reportCaretContext(U"c-1", U"today."));
    rig.transcript.rebaseSessionContext(*rig.readNow());
    rig.host.surface = c.surface;
    if (c.emptyBrowserField) rig.field.reset(U"", 0);
    EXPECT_FALSE(runNow(rig.operations.refreshDestinationContext(true)).has_value());
    EXPECT_EQ(rig.operations.lastConfirmedCommitId(), U"c-1");
    EXPECT_EQ(rig.transcript.trackedTextBefore(), U"seen today.");
    EXPECT_EQ(rig.engine.caretReports.size(), 1u);
    EXPECT_TRUE(rig.engine.tails.empty());
  }
}

// An empty browser field read as a window (the desktop's reader gives one
// for every field it could read) is the field's true context: the session
// rebases on it and the engine hears of it, so that its own commits are
// bridged from the first one on.
TEST(InjectionOperationsTest, AVerifiedEmptyBrowserFieldIsAContext) {
  ExecuteRig rig(U"", 0);
  rig.host.surface = FakeUiAutomationHost::Surface::browser;
  rig.host.windowsAsDesktopReader = true;
  rig.transcript.trackExternalInjection(U"stale words");
  const std::optional<FocusedTextInfo> read = runNow(rig.operations.refreshDestinationContext());
  ASSERT_TRUE(read.has_value());
  EXPECT_TRUE(hasUsableTextContext(read));
  EXPECT_EQ(rig.transcript.trackedTextBefore(), U"");
  ASSERT_EQ(rig.engine.caretReports.size(), 1u);
  EXPECT_EQ(rig.engine.caretReports[0].textBefore, U"");
  EXPECT_EQ(rig.engine.caretReports[0].textAfter, U"");
}

TEST(InjectionOperationsTest, TheCaretReportConfirmsACommitOnlyWhenItsTextStandsBeforeTheCaret) {
  struct Case {
    const char* name;
    const char* field;
    std::int64_t caret;
    const char* commitId;
    const char* injected;
    const char* expectedConfirmed;
  };
  const std::vector<Case> cases{
      {"visible", "Seen today.  Plan", 11, "c-2", "Today.", "c-2"},
      {"moved away", "Seen today. Plan", 4, "c-2", "today.", "c-1"},
      {"no commit id", "Seen today.", 11, "", "today.", "c-1"},
      {"a line break before the caret", "Seen\n", 5, "c-2", "\n", "c-2"},
      {"a line break elsewhere", "Seen\nx", 6, "c-2", "\n", "c-1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExecuteRig rig(U"first", 5);
    runNow(rig.operations.reportCaretContext(U"c-1", U"first"));
    ASSERT_EQ(rig.operations.lastConfirmedCommitId(), U"c-1");
    rig.field.reset(toText(c.field), c.caret);

    const std::optional<FocusedTextInfo> read =
        runNow(rig.operations.reportCaretContext(toText(c.commitId), toText(c.injected)));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(toUtf8(rig.operations.lastConfirmedCommitId()), c.expectedConfirmed);
    EXPECT_EQ(toUtf8(rig.engine.caretReports.back().afterCommitId), c.expectedConfirmed);
  }
}

TEST(InjectionOperationsTest, ACaretReportThatFailsIsAWarningAndNone) {
  ExecuteRig rig(U"Seen today.");
  rig.engine.throwOnCaret = true;
  EXPECT_FALSE(runNow(rig.operations.reportCaretContext(U"c-1", U"today.")).has_value());
  EXPECT_EQ(rig.lines(LogLevel::warning),
            std::vector<std::string>{"Caret context report failed: engine link closed"});

  rig.engine.throwOnCaret = false;
  rig.host.surface = FakeUiAutomationHost::Surface::none;
  EXPECT_FALSE(runNow(rig.operations.reportCaretContext(U"c-1", U"today.")).has_value());
  EXPECT_TRUE(rig.engine.caretReports.empty()) << "nothing is reported without a read";
}

QCoro::Task<bool> insertChecked(ExecuteRig& rig, Text text) {
  const Outcome<Unit> written = co_await rig.automation.insertText(std::move(text))();
  rig.operations.throwIfWriteUnverified(written);
  co_return written.ok();
}

TEST(InjectionOperationsTest, OnlyAnUnconfirmedWriteClearsTheLedgerAndAborts) {
  struct Case {
    const char* name;
    std::function<void(FakeUiAutomationHost&)> fault;
    bool aborts;
    bool written;
  };
  const std::vector<Case> cases{
      {"confirmed", [](FakeUiAutomationHost&) {}, false, true},
      {"refused", [](FakeUiAutomationHost& host) { host.falseReply("insertText"); }, false, false},
      {"another platform error", [](FakeUiAutomationHost& host) { host.platformError("insertText", "DENIED"); },
       false, false},
      {"unverified", [](FakeUiAutomationHost& host) { host.platformError("insertText", "TEXT_WRITE_UNVERIFIED"); },
       true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExecuteRig rig(U"abc");
    ASSERT_TRUE(rig.ledger.recordEditWindow(EditWindowWrite{.start = 0, .afterText = U"abc"}).has_value());
    c.fault(rig.host);
    const ValueOrAbort<bool> outcome = runCatching(insertChecked(rig, U"d"));
    ASSERT_EQ(std::holds_alternative<FailurePtr>(outcome), c.aborts);
    if (c.aborts) {
      EXPECT_NE(dynamic_cast<const TextWriteUnverifiedFailure*>(std::get<FailurePtr>(outcome).get()), nullptr);
    } else {
      EXPECT_EQ(std::get<bool>(outcome), c.written);
    }
    EXPECT_EQ(rig.ledger.windowsSnapshot().empty(), c.aborts);
  }
}

}  // namespace
}  // namespace app::test
