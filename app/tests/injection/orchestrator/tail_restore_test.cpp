// Where the next text goes when the live caret left the session's tail,
// over the fake desktop host: kept, re-based, moved back or aborted.
#include "app/injection/orchestrator/tail_restore.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/injection/datasources/local_text_datasource.h"
#include "app/injection/transcript/transcript_processor.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "app/tests/injection/fakes/fake_ui_automation_host.h"
#include "app/tests/injection/fakes/task_runs.h"

namespace app {
namespace {

using test::FakeField;
using test::FakeUiAutomationHost;
using test::runNow;
using Surface = FakeUiAutomationHost::Surface;

// Words without line breaks; `period` characters repeat.
Text prose(std::size_t length, std::size_t period = 997) {
  static const Text words = U"the patient reports mild knee pain after walking and denies fever or chills ";
  Text out;
  for (std::size_t i = 0; i < length; ++i) out += words[(i % period) % words.size()];
  return out;
}

// Numbered words, so that every stretch of 24 characters or more occurs
// once.
Text numbered(std::size_t length, char32_t tag = U'w') {
  Text out;
  for (int i = 0; out.size() < length; ++i) out += tag + toText(std::to_string(i)) + U" ";
  return out.substr(0, length);
}

struct TailRestoreTest : ::testing::Test {
  // The whole field as the host reads it now.
  std::optional<FocusedTextInfo> readField() {
    const Outcome<std::optional<FocusedTextInfo>> read = runNow(automation.getFocusedTextInfo()());
    return read.ok() ? read.value() : std::nullopt;
  }
  // The session wrote everything up to `caret`.
  void trackUpTo(std::int64_t caret) {
    field.placeCaret(caret);
    transcript.rebaseSessionContext(*readField());
  }
  std::optional<FocusedTextInfo> withSurface(std::optional<FocusedTextInfo> read, bool textPattern, bool win32) {
    FocusedTextInfoFields fields = (*read).fields();
    fields.textPattern = textPattern;
    fields.win32Edit = win32;
    return FocusedTextInfo(std::move(fields));
  }

  FakeField field;
  FakeUiAutomationHost host{field};
  std::shared_ptr<LocalTextDatasource> local = std::make_shared<LocalTextDatasource>(host.invoke());
  test::RecordedLogging logs;
  TextAutomation automation{[this] { return std::static_pointer_cast<TextDatasource>(local); }, logs.service};
  TranscriptProcessor transcript{logs.service};
  bool macroTracked = false;
  std::chrono::steady_clock::time_point now{};
  TailRestore restore{{.automation = automation,
                       .transcript = transcript,
                       .logging = logs.service,
                       .read = [this](FocusedTextReadRequest request) -> QCoro::Task<std::optional<FocusedTextInfo>> {
                         const Outcome<std::optional<FocusedTextRead>> read =
                             co_await automation.readFocusedSnapshot(std::move(request))();
                         if (!read.ok() || !read.value()) co_return std::nullopt;
                         co_return (*read.value())->info;
                       },
                       .macroTracked = [this] { return macroTracked; },
                       .now = [this] { return now; }}};
};

TEST_F(TailRestoreTest, TheLiveCaretIsKeptRebasedMovedBackOrTheWriteAborted) {
  struct Case {
    const char* name;
    Surface surface;
    // Sets the field and the session's tracking, and gives the live read.
    std::function<std::optional<FocusedTextInfo>(TailRestoreTest&)> arrange;
    std::string source;
    std::optional<std::string> abortReason;
    // Where the field's caret stands afterwards, and the tracked caret.
    std::int64_t fieldCaret;
    std::int64_t trackedCaret;
  };
  const std::vector<Case> cases{
      {"ten characters away on the same line state keeps the live caret", Surface::textPattern,
       [](TailRestoreTest& t) {
         t.field.reset(prose(600));
         t.trackUpTo(300);
         t.field.placeCaret(310);
         return t.readField();
       },
       "live", std::nullopt, 310, 300},
      {"five hundred away with tracked text re-bases on the live caret", Surface::textPattern,
       [](TailRestoreTest& t) {
         t.field.reset(prose(1000));
         t.trackUpTo(900);
         t.field.placeCaret(400);
         return t.readField();
       },
       "live_rebased", std::nullopt, 400, 400},
      {"far away behind the session's own last words counts as the plan", Surface::textPattern,
       [](TailRestoreTest& t) {
         t.field.reset(prose(800, 200));
         t.trackUpTo(300);
         t.field.placeCaret(500);
         return t.readField();
       },
       "live", std::nullopt, 500, 300},
      {"a line break the tracking ends in but the live caret lacks re-bases", Surface::textPattern,
       [](TailRestoreTest& t) {
         t.field.reset(U"Assessment:\nstable");
         t.trackUpTo(12);
         t.field.placeCaret(15);
         return t.readField();
       },
       "live_rebased", std::nullopt, 15, 15},
      {"empty tracking on a text pattern refuses the planned offset", Surface::textPattern,
       [](TailRestoreTest& t) {
         t.field.reset(prose(100));
         t.trackUpTo(0);
         t.field.placeCaret(50);
         return t.readField();
       },
       "abort", "planned_offset_rejected:anchor_too_short", 50, 0},
      {"empty tracking on a Win32 edit moves the caret back to the plan", Surface::textPattern,
       [](TailRestoreTest& t) {
         t.field.reset(prose(100));
         t.trackUpTo(0);
         t.field.placeCaret(50);
         return t.withSurface(t.readField(), false, true);
       },
       "planned_offset", std::nullopt, 0, 0},
      {"a field that refuses the caret move aborts", Surface::valuePattern,
       [](TailRestoreTest& t) {
         t.field.reset(prose(100));
         t.trackUpTo(0);
         t.field.placeCaret(50);
         return t.readField();
       },
       "abort", "offset_restore_failed:anchor_too_short", 50, 0},
      {"a caret move the re-read does not confirm aborts", Surface::textPattern,
       [](TailRestoreTest& t) {
         t.field.reset(prose(100));
         t.trackUpTo(0);
         t.field.placeCaret(50);
         t.host.fail("setSelection", {.after = [](FakeField& f) { f.placeCaret(70); }});
         return t.withSurface(t.readField(), false, true);
       },
       "abort", "offset_restore_verify_failed:anchor_too_short", 70, 0},
      {"a selection is typed over where it is", Surface::textPattern,
       [](TailRestoreTest& t) {
         t.field.reset(prose(600));
         t.trackUpTo(300);
         t.field.select(10, 20);
         return t.readField();
       },
       "live", std::nullopt, 20, 300},
      {"a tracked macro keeps the live caret", Surface::textPattern,
       [](TailRestoreTest& t) {
         t.field.reset(prose(600));
         t.trackUpTo(300);
         t.field.placeCaret(100);
         t.macroTracked = true;
         return t.readField();
       },
       "live", std::nullopt, 100, 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host.surface = c.surface;
    macroTracked = false;
    transcript.startSession(false);
    const std::optional<FocusedTextInfo> read = c.arrange(*this);
    const TailRestoreOutcome outcome = runNow(restore.resyncTail(read));
    EXPECT_EQ(outcome.source, c.source);
    EXPECT_EQ(outcome.aborted, c.abortReason.has_value());
    EXPECT_EQ(outcome.reason, c.abortReason);
    EXPECT_EQ(field.caret(), c.fieldCaret);
    EXPECT_EQ(transcript.globalCaret(), c.trackedCaret);
    if (!outcome.aborted) {
      ASSERT_TRUE(outcome.read.has_value());
      EXPECT_EQ(outcome.effectiveCaret, (*outcome.read)->caret);
    }
  }
}

TEST(TailAnchor, TheTrackedTextsLastCharactersCutAfterALineBreak) {
  struct Case {
    const char* name;
    Text tracked;
    Text anchor;
  };
  const Text thirty = numbered(30);
  const std::vector<Case> cases{
      {"empty", U"", U""},
      {"shorter than the anchor", thirty, thirty},
      {"the last 48", numbered(100), numbered(100).substr(52)},
      {"cut after the line break", numbered(18) + U"\n" + thirty, thirty},
      {"too little after the break keeps 48", numbered(60) + U"\r" + numbered(10),
       (numbered(60) + U"\r" + numbered(10)).substr(23)},
  };
  for (const Case& c : cases) EXPECT_EQ(tailAnchorOf(c.tracked), c.anchor) << c.name;
}

TEST_F(TailRestoreTest, TheAnchorPutsTheCaretBackAfterTheSessionsTail) {
  struct Case {
    const char* name;
    // The live read, after the session tracked up to 300 of the field.
    std::function<std::optional<FocusedTextInfo>(TailRestoreTest&)> arrange;
    std::string source;
    std::optional<std::string> abortReason;
    std::int64_t fieldCaret;
    bool searched;
    std::int64_t live = 500;
  };
  const std::vector<Case> cases{
      {"near the planned caret in the live read", [](TailRestoreTest& t) { return t.readField(); },
       "local_tail_anchor", std::nullopt, 300, false},
      {"outside the live read, found by the field's own search",
       [](TailRestoreTest& t) {
         const auto read = runNow(t.automation.getFocusedTextInfo({.windowBeforeChars = 40, .windowAfterChars = 40})());
         return read.ok() ? read.value() : std::nullopt;
       },
       "tail_anchor", std::nullopt, 300, true},
      {"gone from the field",
       [](TailRestoreTest& t) {
         t.field.reset(numbered(600, U'v'));
         t.field.placeCaret(500);
         return t.readField();
       },
       "abort", "planned_offset_rejected:anchor_not_found", 500, true},
      // Found by the search but too far from the plan: the selection the
      // search left must not be typed over, so the write is refused even
      // though the live caret alone could be re-based on.
      {"selected too far from the plan",
       [](TailRestoreTest& t) {
         t.field.reset(Text(30, U'x') + numbered(300));
         t.field.placeCaret(330);
         const auto read = runNow(t.automation.getFocusedTextInfo({.windowBeforeChars = 10, .windowAfterChars = 10})());
         return read.ok() ? read.value() : std::nullopt;
       },
       "abort", "planned_offset_rejected:selection_verify_failed", 330, true, 330},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host.calls.clear();
    field.reset(numbered(600));
    transcript.startSession(false);
    trackUpTo(300);
    field.placeCaret(500);
    const std::optional<FocusedTextInfo> read = c.arrange(*this);
    const TextContext tracked = transcript.trackedTextContext();
    const TailRestoreOutcome outcome = runNow(restore.resyncByAnchor(read, 300, tracked));
    EXPECT_EQ(outcome.source, c.source);
    EXPECT_EQ(outcome.reason, c.abortReason);
    EXPECT_EQ(outcome.anchored, !c.abortReason);
    EXPECT_EQ(field.caret(), c.fieldCaret);
    EXPECT_EQ(outcome.plannedCaret, 300);
    EXPECT_EQ(outcome.liveCaret, c.live);
    EXPECT_EQ(host.callsOf("setSelectionByText").size(), c.searched ? 1U : 0U);
  }
  // A found tail ends the streak of misses; the third case began one.
  EXPECT_EQ(restore.anchorMissStreak(), 1);
  const std::vector<std::string> warnings = logs.messages("TextInjectionOrchestrator", LogLevel::warning);
  EXPECT_NE(std::find(warnings.begin(), warnings.end(),
                      "Tail resync failed: plannedCaret=300, liveCaret=500, reason=anchor_not_found, "
                      "anchor=\"\u203948 chars\u203a\""),
            warnings.end());
}

TEST_F(TailRestoreTest, RepeatedRecentAnchorMissesSkipTheSearchWhileTheCaretIsFarOff) {
  field.reset(numbered(600));
  transcript.startSession(false);
  trackUpTo(300);
  const TextContext tracked = transcript.trackedTextContext();
  field.reset(numbered(600, U'v'));
  field.placeCaret(500);
  const auto missAt = [&](std::chrono::seconds at) {
    now = std::chrono::steady_clock::time_point(at);
    return runNow(restore.resyncByAnchor(readField(), 300, tracked));
  };
  missAt(std::chrono::seconds(100));
  missAt(std::chrono::seconds(104));
  EXPECT_EQ(restore.anchorMissStreak(), 2);
  EXPECT_EQ(host.callsOf("setSelectionByText").size(), 2U);

  const TailRestoreOutcome bypassed = missAt(std::chrono::seconds(106));
  EXPECT_EQ(bypassed.reason, "planned_offset_rejected:anchor_not_found_backoff");
  EXPECT_EQ(host.callsOf("setSelectionByText").size(), 2U);
  const std::vector<std::string> warnings = logs.messages("TextInjectionOrchestrator", LogLevel::warning);
  EXPECT_NE(std::find(warnings.begin(), warnings.end(),
                      "Tail resync bypassed after repeated anchor misses: plannedCaret=300, liveCaret=500, "
                      "streak=2, reason=anchor_not_found_backoff"),
            warnings.end());

  // More than 5 s after the last miss the field is searched again and the
  // streak starts over.
  missAt(std::chrono::seconds(110));
  EXPECT_EQ(host.callsOf("setSelectionByText").size(), 3U);
  EXPECT_EQ(restore.anchorMissStreak(), 1);

  // A caret near the plan is searched for even after recent misses.
  missAt(std::chrono::seconds(111));
  EXPECT_EQ(restore.anchorMissStreak(), 2);
  field.placeCaret(310);
  now = std::chrono::steady_clock::time_point(std::chrono::seconds(112));
  runNow(restore.resyncByAnchor(readField(), 300, tracked));
  EXPECT_EQ(host.callsOf("setSelectionByText").size(), 5U);
}

TEST_F(TailRestoreTest, AReadTakenAfterPlanningStandsAsItIs) {
  field.reset(prose(100));
  transcript.startSession(false);
  trackUpTo(0);
  field.placeCaret(60);
  const TailRestoreOutcome outcome =
      runNow(restore.restoreTail(PlanningHandoff{.focus = readField(), .reread = true}));
  EXPECT_EQ(outcome.source, "planning_handoff");
  EXPECT_FALSE(outcome.aborted);
  EXPECT_EQ(outcome.effectiveCaret, 60);
  EXPECT_EQ(outcome.plannedCaret, 60);
  EXPECT_TRUE(host.callsOf("setSelection").empty());
}

TEST_F(TailRestoreTest, ARebaseOnTheLiveCaretNeedsANearCaretAndNothingAfterIt) {
  struct Case {
    const char* name;
    Text text;
    std::int64_t tracked;
    std::int64_t live;
    bool rebased;
  };
  const std::vector<Case> cases{
      {"near, only white space after", U"Heart rate 72, \n ", 12, 15, true},
      {"sixty-four away", prose(94), 30, 94, true},
      {"near, text after", U"Heart rate 72, BP 130/80", 12, 15, false},
      {"sixty-five away", prose(95), 30, 95, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    field.reset(c.text);
    transcript.startSession(false);
    trackUpTo(c.tracked);
    field.placeCaret(c.live);
    const TextContext tracked = transcript.trackedTextContext();
    const std::optional<FocusedTextInfo> rebased =
        restore.rebaseToLiveCaret(readField(), "r", tracked->caretPosition, tracked);
    EXPECT_EQ(rebased.has_value(), c.rebased);
    EXPECT_EQ(transcript.globalCaret(), c.rebased ? c.live : tracked->caretPosition);
  }
}

}  // namespace
}  // namespace app
