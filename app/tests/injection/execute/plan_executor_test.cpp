#include "app/injection/execute/plan_executor.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/dictation/transcript_edit_log.h"
#include "app/injection/orchestrator/text_automation_adapters.h"
#include "app/tests/core/fakes/fake_scheduler.h"
#include "app/tests/injection/execute/execute_rig.h"
#include "app/tests/voice_actions/fakes/voice_command_stack.h"
#include "uiruntime/channel/channel_args.h"

namespace app::test {
namespace {

using A = VoiceCommandAction;

// The real voice commands over the fake host, with the outcome of an
// action scripted where a test needs one the field cannot give.
class ActionScriptedPort final : public VoiceCommandPort {
 public:
  explicit ActionScriptedPort(VoiceCommandPort& real) : real_(real) {}

  QCoro::Task<VoiceCommandDetection> detectCommand(Text text, List<Macro> macros,
                                                   VoiceCommandDetectOptions options) override {
    return real_.detectCommand(std::move(text), std::move(macros), options);
  }
  std::optional<ParameterizedCommandMatch> bestParameterizedMatch(const Text& text, const Set<Text>& accepted,
                                                                  const std::optional<Text>& held) override {
    return real_.bestParameterizedMatch(text, accepted, held);
  }
  std::optional<VoiceCommand> findBestPhraseMatch(const Text& text) override {
    return real_.findBestPhraseMatch(text);
  }
  std::optional<MacroTriggerMatch> matchMacroTrigger(const Text& text, const List<Macro>& macros, bool inlineOnly,
                                                     bool wholeText) override {
    return real_.matchMacroTrigger(text, macros, inlineOnly, wholeText);
  }
  void resetChunkBuffer() override { real_.resetChunkBuffer(); }
  QCoro::Task<Outcome<bool>> executePunctuationTrigger(Text trigger, std::optional<char32_t> last,
                                                       std::optional<Text> replacement,
                                                       std::optional<FocusedTextInfo> read) override {
    return real_.executePunctuationTrigger(std::move(trigger), last, std::move(replacement), std::move(read));
  }
  QCoro::Task<Outcome<VoiceActionOutcome>> executeAction(VoiceCommandAction action,
                                                         std::optional<VoiceCommandArgs> args) override {
    actions.push_back({action, args});
    if (auto scripted = outcomes.find(action); scripted != outcomes.end()) return answer(scripted->second);
    return real_.executeAction(action, std::move(args));
  }
  std::optional<Text> takeLastDeletedWord() override { return std::exchange(lastDeletedWord, std::nullopt); }
  QCoro::Task<Outcome<FocusedTextInfo>> requireFocusedText(Text operation) override {
    return real_.requireFocusedText(std::move(operation));
  }
  QCoro::Task<Outcome<DeletedSpan>> deleteRange(DeletedSpan span) override { return real_.deleteRange(span); }
  QCoro::Task<Outcome<DeletedSpan>> deleteCharacters(std::int64_t count) override {
    return real_.deleteCharacters(count);
  }
  QCoro::Task<Outcome<DeletedSpan>> deleteLookbackText(std::int64_t count, std::optional<Text> expected) override {
    return real_.deleteLookbackText(count, std::move(expected));
  }
  QCoro::Task<Outcome<Unit>> deleteContent(Text text) override { return real_.deleteContent(std::move(text)); }

  std::map<VoiceCommandAction, VoiceActionOutcome> outcomes;
  std::optional<Text> lastDeletedWord;
  std::vector<std::pair<VoiceCommandAction, std::optional<VoiceCommandArgs>>> actions;

 private:
  static QCoro::Task<Outcome<VoiceActionOutcome>> answer(VoiceActionOutcome outcome) { co_return outcome; }
  VoiceCommandPort& real_;
};

struct ExecutorRig : ExecuteRig {
  using ExecuteRig::ExecuteRig;

  // Runs the plan to its end; the fakes answer at once.
  InjectionResult execute(std::vector<InjectionSegment> segments, std::vector<Text> warnings = {},
                          bool preplanLastWasNewline = false) {
    return runNow(executor.executePlan(plan(std::move(segments), std::move(warnings)), U"c-7", std::nullopt,
                                       preplanLastWasNewline));
  }
  static InjectionPlan plan(std::vector<InjectionSegment> segments, std::vector<Text> warnings = {}) {
    return InjectionPlan(InjectionPlanFields{.segments = List<InjectionSegment>(std::move(segments)),
                                             .warnings = List<Text>(std::move(warnings))});
  }
  // The texts the host was asked to insert, in order.
  std::vector<std::string> inserts() const {
    std::vector<std::string> out;
    for (const auto& call : host.callsOf("insertText")) {
      out.push_back(uiruntime::ReadMapString(uiruntime::ArgumentMap(call.arguments), "text"));
    }
    return out;
  }

  FakeScheduler scheduler;
  TranscriptEditLog editLog;
  // Typed marks and caret moves reach the fake host like every other write.
  TextAutomationVoiceField voiceField{automation};
  VoiceCommandStack commands{voiceField, automation, ledger, transcript, scheduler, logging.service};
  ActionScriptedPort voice{commands.processor};
  PlanExecutor executor{{.operations = operations, .voice = voice, .editLog = editLog, .scheduler = scheduler}};
};

InjectionSegment text(const char* value) { return TextSegment({.text = toText(value)}); }
InjectionSegment deferred(const char* value) { return DeferredTextSegment({.text = toText(value)}); }
InjectionSegment mark(const char* trigger, const char* replacement) {
  return PunctuationSegment({.trigger = toText(trigger), .replacement = toText(replacement)});
}
InjectionSegment action(VoiceCommandAction value) { return ActionSegment({.action = value}); }

std::vector<std::string> spans(const InjectionResult& result) {
  std::vector<std::string> out;
  for (const CommandTextSpan& span : result->commandSpans) {
    out.push_back(std::to_string(span->start) + "-" + std::to_string(span->end) + " " + toUtf8(span->trigger));
  }
  for (const ProtectedSpan& span : result->protectedSpans) {
    out.push_back(std::to_string(span->start) + "-" + std::to_string(span->end) + " " + toUtf8(span->kind));
  }
  return out;
}

std::vector<std::string> commands(const InjectionResult& result) {
  std::vector<std::string> out;
  for (const ExecutedVoiceCommand& command : result->commandsExecuted) {
    out.push_back(toUtf8(command->trigger) + ":" + std::string(memberName(command->action)) +
                  (command->succeeded ? "" : ":failed"));
  }
  return out;
}

TEST(PlanExecutorTest, TextAndMarksAreWrittenAtTheirSeams) {
  struct Case {
    const char* name;
    const char* field;
    const char* tracked;
    std::vector<InjectionSegment> segments;
    const char* expectedField;
    const char* injected;
    std::vector<std::string> inserts;
    std::vector<std::string> spans;
    std::vector<std::string> commands;
  };
  const std::vector<Case> cases{
      // The text goes first, then the seam rules and the mark: a write each.
      {"text, then the mark", "", "", {text("Hello"), mark("comma", ",")}, "Hello,", "Hello,", {"Hello", ","},
       {"5-6 comma"}, {"comma:insertPunctuation"}},
      {"a mark, then text", "Heart rate 72", "Heart rate 72", {mark("comma", ","), text(" BP 130/80")},
       "Heart rate 72, BP 130/80", ", BP 130/80", {",", " BP 130/80"}, {"0-1 comma"}, {"comma:insertPunctuation"}},
      {"marks inside the text", "", "", {text("Seen"), mark("comma", ","), text(" stable"), mark("period", ".")},
       "Seen, stable.", "Seen, stable.", {"Seen", ",", " stable", "."}, {"4-5 comma", "12-13 period"},
       {"comma:insertPunctuation", "period:insertPunctuation"}},
      {"a mark, then text fitted to the field", "Seen", "Seen", {mark("period", "."), deferred("then")},
       "Seen. Then", ". Then", {".", " Then"}, {"0-1 period"}, {"period:insertPunctuation"}},
      {"a mark after a blank", "", "", {text("Seen "), mark("comma", ",")}, "Seen ,", "Seen ,",
       {"Seen ", ","}, {"5-6 comma"}, {"comma:insertPunctuation"}},
      {"the comma is already there", "Seen,", "Seen,", {mark("comma", ",")}, "Seen,", "", {}, {}, {}},
      {"another mark before the caret is replaced", "Seen,", "Seen,", {mark("period", ".")}, "Seen.", ".", {},
       {"0-1 period"}, {"period:insertPunctuation"}},
      {"a comma the text already wrote is not typed again", "Seen", "", {text(" ,"), mark("comma", ",")}, "Seen,",
       ",", {","}, {}, {}},
      {"a buffered text reduced to nothing drops the mark", "Seen ", "", {text(" "), mark("comma", ",")}, "Seen ",
       "", {}, {}, {}},
      {"a bracket after a word gets its space", "Seen", "", {mark("open paren", "(")}, "Seen (", "(", {" ", "("},
       {"0-1 open paren"}, {"open paren:insertPunctuation"}},
      {"deferred text fits the session's text", "Seen.", "Seen.", {deferred("hello")}, "Seen. Hello", " Hello", {" Hello"}, {},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExecutorRig rig(toText(c.tracked));
    rig.transcript.rebaseSessionContext(*rig.readNow());
    rig.field.reset(toText(c.field));
    const InjectionResult result = rig.execute(c.segments);
    ASSERT_TRUE(result->success) << result.toString();
    EXPECT_EQ(rig.field.utf8(), c.expectedField);
    EXPECT_EQ(toUtf8(result->injectedText), c.injected);
    EXPECT_EQ(rig.inserts(), c.inserts);
    EXPECT_EQ(spans(result), c.spans);
    EXPECT_EQ(commands(result), c.commands);
  }
}

TEST(PlanExecutorTest, ABreakWaitsForTheTextBeforeItToSettleAndTrimsTheNextText) {
  ExecutorRig rig;
  Running<InjectionResult> running(rig.executor.executePlan(
      ExecutorRig::plan({text("Hello"), mark("new paragraph", "\n\n"), text(" Next")}), U"c-7", std::nullopt,
      false));
  EXPECT_EQ(rig.field.utf8(), "Hello");
  ASSERT_FALSE(running.done());
  rig.scheduler.advance(PlanExecutor::kBreakSettle - std::chrono::milliseconds(1));
  EXPECT_FALSE(running.done());
  EXPECT_EQ(rig.field.utf8(), "Hello");
  rig.scheduler.advance(std::chrono::milliseconds(1));
  ASSERT_TRUE(running.done());
  EXPECT_EQ(rig.field.utf8(), "Hello\n\nNext");
  EXPECT_EQ(spans(running.result()), std::vector<std::string>{"5-7 new paragraph"});
  EXPECT_EQ(commands(running.result()), std::vector<std::string>{"new paragraph:insertNewline"});
}

TEST(PlanExecutorTest, ABreakWithNoTextBeforeItDoesNotWait) {
  ExecutorRig rig(U"Seen.");
  const InjectionResult result = rig.execute({mark("new line", "\n"), text(" next")});
  EXPECT_EQ(rig.field.utf8(), "Seen.\nnext");
  EXPECT_EQ(rig.scheduler.pendingCount(), 0u);
  EXPECT_EQ(toUtf8(result->injectedText), "\nnext");
}

TEST(PlanExecutorTest, CapsModeProtectsEveryTextWriteButNotTheMarks) {
  ExecutorRig rig;
  rig.transcript.setAllCaps(true);
  const InjectionResult result = rig.execute({text("hello"), mark("comma", ","), text(" there")});
  EXPECT_EQ(rig.field.utf8(), "hello, THERE") << "only the final flush upper-cases; chunks came processed";
  EXPECT_EQ(spans(result), (std::vector<std::string>{"5-6 comma", "0-5 caps_mode", "6-12 caps_mode"}));
}

TEST(PlanExecutorTest, AnActionThatLeavesNoDestinationEndsAtTheNextDeferredText) {
  struct Case {
    const char* name;
    VoiceCommandAction action;
    std::optional<VoiceActionOutcome> outcome;
    bool refreshFails;
    const char* failure;
    std::vector<std::string> warnings;
  };
  const std::vector<Case> cases{
      {"the action failed", A::selectNextWord,
       VoiceActionOutcome({.succeeded = false, .warning = Text(U"No next word found")}), false,
       "destination_action_failed", {"No next word found"}},
      {"the field cannot be read after it", A::moveCaretEnd, VoiceActionOutcome({.succeeded = true}), true,
       "destination_context_unavailable", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExecutorRig rig;
    if (c.outcome) rig.voice.outcomes.emplace(c.action, *c.outcome);
    if (c.refreshFails) rig.host.platformError("getFocusedTextInfo", "READ_FAILED");
    const InjectionResult result = rig.execute({text("Hello"), action(c.action), deferred("world")});
    EXPECT_FALSE(result->success);
    EXPECT_EQ(result->error, toText(c.failure));
    EXPECT_EQ(result->failureReason, toText(c.failure));
    EXPECT_EQ(rig.field.utf8(), "Hello");
    EXPECT_EQ(toUtf8(result->injectedText), "Hello") << "the text before the action stays written";
    EXPECT_EQ(commands(result).size(), 1u);
    std::vector<std::string> warnings;
    for (const Text& warning : result->warnings) warnings.push_back(toUtf8(warning));
    EXPECT_EQ(warnings, c.warnings);
  }
}

TEST(PlanExecutorTest, ASuccessfulDestinationActionRebasesTheTextAfterIt) {
  ExecutorRig rig(U"Start here");
  rig.voice.outcomes.emplace(A::moveCaretStart, VoiceActionOutcome({.succeeded = true}));
  rig.host.fail("insertText", {.after = [](FakeField& field) { field.placeCaret(0); }});
  const InjectionResult result = rig.execute({text(" now"), action(A::moveCaretStart), deferred("then")});
  ASSERT_TRUE(result->success) << result.toString();
  EXPECT_EQ(rig.field.utf8(), "Then Start here now");
  ASSERT_FALSE(rig.engine.tails.empty()) << "the engine's tail follows the move";
  EXPECT_EQ(rig.engine.tails.back(), U"");
  EXPECT_EQ(rig.operations.lastConfirmedCommitId(), U"") << "a caret move confirms no commit";
}

// A caret move that is its commit's last step leaves a read that holds the
// whole commit: the engine learns it as the watermark and keeps what it
// sent after the commit.
TEST(PlanExecutorTest, ADestinationActionEndingItsCommitConfirmsIt) {
  ExecutorRig rig(U"Start here");
  rig.voice.outcomes.emplace(A::moveCaretStart, VoiceActionOutcome({.succeeded = true}));
  const InjectionResult result = rig.execute({action(A::moveCaretStart)});
  ASSERT_TRUE(result->success) << result.toString();
  EXPECT_EQ(rig.operations.lastConfirmedCommitId(), U"c-7");
  ASSERT_FALSE(rig.engine.caretReports.empty());
  EXPECT_EQ(toUtf8(rig.engine.caretReports.back().afterCommitId), "c-7");
}

TEST(PlanExecutorTest, AModeSwitchLeavesTheRestOfThePlanToTheModePipeline) {
  ExecutorRig rig;
  rig.voice.outcomes.emplace(A::contextualEditMode, VoiceActionOutcome({.succeeded = true}));
  const InjectionResult result =
      rig.execute({text("Note"), action(A::contextualEditMode), text(" make it shorter"), mark("period", ".")});
  ASSERT_TRUE(result->success);
  EXPECT_EQ(rig.field.utf8(), "Note");
  EXPECT_EQ(rig.lines(LogLevel::info), std::vector<std::string>{
                                           "Session mode switch (contextualEditMode): leaving 2 trailing segment(s) "
                                           "to the mode pipeline"});
}

TEST(PlanExecutorTest, AnEmptyPlanKeepsItsWarningsAndARefusedOneFails) {
  ExecutorRig rig(U"Seen");
  const InjectionResult empty = rig.execute({}, {U"Couldn't insert that macro here."});
  EXPECT_TRUE(empty->success);
  ASSERT_EQ(empty->warnings.size(), 1u);
  EXPECT_EQ(empty->warnings[0], U"Couldn't insert that macro here.");
  EXPECT_TRUE(empty->injectedText.empty());

  const InjectionResult refused = runNow(rig.executor.executePlan(
      InjectionPlan(InjectionPlanFields{.segments = List<InjectionSegment>{text("x")},
                                        .error = VoiceCommandError::macroNeedsTextField}),
      U"c-7", std::nullopt, false));
  EXPECT_FALSE(refused->success);
  EXPECT_EQ(refused->error, U"macroNeedsTextField");
  EXPECT_TRUE(rig.host.callsOf("insertText").empty());
}

TEST(PlanExecutorTest, TheCaretReportConfirmsTheCommitUnlessAnActionEdited) {
  struct Case {
    const char* name;
    std::vector<InjectionSegment> segments;
    const char* confirmed;
  };
  const std::vector<Case> cases{
      {"text and marks", {text("Hello"), mark("comma", ",")}, "c-7"},
      {"an editing action", {text("Hello"), action(A::capsOn)}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExecutorRig rig;
    rig.voice.outcomes.emplace(A::capsOn, VoiceActionOutcome({.succeeded = true}));
    const InjectionResult result = rig.execute(c.segments);
    EXPECT_EQ(toUtf8(rig.operations.lastConfirmedCommitId()), c.confirmed);
    ASSERT_TRUE(result->postInsertInfo.get() != nullptr);
    EXPECT_EQ((*result->postInsertInfo)->text, rig.field.text());
    EXPECT_EQ(toUtf8(rig.engine.caretReports.back().afterCommitId), c.confirmed);
  }
}

// A write that fails after earlier writes of the plan went in: the typed
// text stands in the field, so the result must say what it is.
TEST(PlanExecutorTest, AFailedWriteMidPlanReturnsWhatWasAlreadyWritten) {
  ExecutorRig rig;
  rig.host.fail("insertText", {});
  rig.host.fail("insertText", {});
  rig.host.falseReply("insertText");
  const InjectionResult result = rig.execute({text("Hello"), mark("comma", ","), text(" world")});
  EXPECT_FALSE(result->success);
  EXPECT_EQ(rig.field.utf8(), "Hello,");
  EXPECT_EQ(toUtf8(result->injectedText), "Hello,");
  EXPECT_EQ(spans(result), std::vector<std::string>{"5-6 comma"});
  EXPECT_EQ(commands(result), std::vector<std::string>{"comma:insertPunctuation"});
  ASSERT_TRUE(result->postInsertInfo.get() != nullptr) << "the field as the partial write left it";
  EXPECT_EQ((*result->postInsertInfo)->text, U"Hello,");
  ASSERT_EQ(rig.lines(LogLevel::severe).size(), 1u);
  EXPECT_EQ(rig.lines(LogLevel::severe)[0].rfind("Failed to inject text: ", 0), 0u);
}

TEST(PlanExecutorTest, AnUnconfirmedWriteAbortsTheExecution) {
  struct Case {
    const char* name;
    const char* method;
    std::vector<InjectionSegment> segments;
  };
  const std::vector<Case> cases{
      {"the text", "insertText", {text("Hello"), mark("comma", ",")}},
      {"the look-back", "replaceSelection",
       {text("go"), PunctuationSegment({.trigger = U"comma", .replacement = U",", .lookbackDeleteCount = 3,
                                        .lookbackText = Text(U" go")})}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExecutorRig rig(U"Seen ");
    ASSERT_TRUE(rig.ledger.recordEditWindow(EditWindowWrite{.start = 0, .afterText = U"Seen "}).has_value());
    rig.host.platformError(c.method, "TEXT_WRITE_UNVERIFIED");
    const ValueOrAbort<InjectionResult> outcome = runCatching(
        rig.executor.executePlan(ExecutorRig::plan(c.segments), U"c-7", std::nullopt, false));
    ASSERT_TRUE(std::holds_alternative<FailurePtr>(outcome));
    EXPECT_TRUE(rig.ledger.windowsSnapshot().empty());
    EXPECT_TRUE(rig.engine.caretReports.empty()) << "nothing runs behind an unconfirmed write";
  }
}

TEST(PlanExecutorTest, AnActionsLookBackFallsBackToItsTrimmedTextAndForTabsToTheNewestWindow) {
  struct Case {
    const char* name;
    const char* field;
    std::int64_t caret;
    VoiceCommandAction action;
    const char* lookback;
    std::optional<std::int64_t> windowStart;
    std::int64_t deleted;
    const char* expectedField;
    std::vector<std::string> editLog;
  };
  const std::vector<Case> cases{
      {"where it stands", "go next ", 8, A::selectNextWord, "next ", std::nullopt, 5, "go ", {"next "}},
      {"without its trailing space", "go next", 7, A::selectNextWord, "next ", std::nullopt, 4, "go ", {"next"}},
      // Three characters from the caret: too far for the look-back text.
      {"a tab command from the newest window", "go tab xyz", 10, A::insertTab, "tab ", 3, 3, "go  xyz", {"tab"}},
      {"not a tab command", "go tab xyz", 10, A::selectNextWord, "tab ", 3, 0, "go tab xyz", {}},
      {"nowhere", "go on", 5, A::insertTab, "tab ", std::nullopt, 0, "go on", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExecutorRig rig(toText(c.field), c.caret);
    if (c.windowStart) {
      ASSERT_TRUE(
          rig.ledger.recordEditWindow(EditWindowWrite{.start = *c.windowStart, .afterText = U"tab"}).has_value());
    }
    const std::int64_t deleted = runNow(rig.executor.deleteActionLookback(c.action, 4, toText(c.lookback)));
    EXPECT_EQ(deleted, c.deleted);
    EXPECT_EQ(rig.field.utf8(), c.expectedField);
    EXPECT_EQ(rig.editLog.takeDeletions(), c.editLog);
    EXPECT_EQ(rig.logged(LogLevel::warning, "Failed to delete lookback text for action: "), c.deleted == 0);
  }
}

TEST(PlanExecutorTest, TheWordsBeforeADeletingActionAreRecordedForIt) {
  ExecutorRig rig(U"Seen ");
  rig.voice.outcomes.emplace(A::deleteLastDictatedWord, VoiceActionOutcome({.succeeded = true}));
  rig.voice.lastDeletedWord = Text(U"today");
  rig.execute({text("today"), action(A::deleteLastDictatedWord)});
  ASSERT_EQ(rig.ledger.windowsSnapshot().size(), 1u);
  EXPECT_EQ(rig.ledger.windowsSnapshot()[0]->afterText, U"today");
  EXPECT_EQ(rig.ledger.windowsSnapshot()[0]->start, 5);
  EXPECT_EQ(rig.editLog.takeLateDeletions(), std::vector<std::string>{"today"});
}

// A command that changes the field's text in a way no other record of the
// commit carries leaves what it did for the session's transcript, as the
// field read before and after it shows it; others leave nothing.
TEST(PlanExecutorTest, WhatATextChangingCommandDidToTheFieldIsLeftForTheTranscript) {
  struct Case {
    const char* name;
    std::int64_t selectionStart;
    std::vector<InjectionSegment> segments;
    std::optional<VoiceActionOutcome> scripted;
    std::vector<FieldEdit> edits;
  };
  const std::vector<Case> cases{
      {"the selection deleted", 23, {action(A::deleteSelection)}, std::nullopt,
       {FieldEdit{.before = "The patient is stable. ", .removed = "One.", .inserted = "", .after = ""}}},
      {"the last sentence deleted", 27, {action(A::deleteLastSentence)}, std::nullopt,
       {FieldEdit{.before = "The patient is stable. ", .removed = "One.", .inserted = "", .after = ""}}},
      {"a selection made", 27, {action(A::selectPreviousSentence)}, std::nullopt, {}},
      {"a deletion that failed", 23, {action(A::deleteSelection)}, VoiceActionOutcome({.succeeded = false}), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExecutorRig rig(U"The patient is stable. One.");
    rig.field.select(c.selectionStart, 27);
    if (c.scripted) rig.voice.outcomes.emplace(A::deleteSelection, *c.scripted);
    rig.execute(c.segments);
    EXPECT_EQ(rig.editLog.takeFieldEdits(), c.edits) << rig.field.utf8();
  }
}

TEST(PlanExecutorTest, AWordSelectionStartsFromTheCaretBeforeTheText) {
  ExecutorRig rig(U"Seen ");
  rig.voice.outcomes.emplace(A::selectPreviousWord, VoiceActionOutcome({.succeeded = true}));
  rig.execute({text("today"), action(A::selectPreviousWord)});
  ASSERT_EQ(rig.voice.actions.size(), 1u);
  ASSERT_TRUE(rig.voice.actions[0].second.has_value());
  EXPECT_EQ((*rig.voice.actions[0].second)->preInsertionCaretPosition, 5);
}

TEST(PlanExecutorTest, TheFirstTextAfterABreakLosesItsSpaceOnlyAtALineStart) {
  struct Case {
    const char* field;
    std::int64_t caret;
    bool preplanLastWasNewline;
    bool noRead;
    bool trim;
  };
  const std::vector<Case> cases{
      {"Line\n", 5, true, false, true}, {"Line\r", 5, true, false, true}, {"Line", 4, true, false, false},
      {"", 0, true, false, true},       {"Line\n", 5, false, false, false}, {"Line", 4, true, true, true},
  };
  for (const Case& c : cases) {
    ExecuteRig rig(toText(c.field), c.caret);
    const std::optional<FocusedTextInfo> read = c.noRead ? std::nullopt : rig.readNow();
    EXPECT_EQ(PlanExecutor::trimFirstSegmentAfterNewline(c.preplanLastWasNewline, read), c.trim) << c.field;
  }
}

TEST(PlanExecutorTest, TheFastPathWritesOnceAfterTheSeamRules) {
  struct Case {
    const char* name;
    const char* field;
    std::vector<InjectionSegment> segments;
    bool preplanLastWasNewline;
    const char* expectedField;
    const char* written;
    std::int64_t deleted;
  };
  const std::vector<Case> cases{
      {"two texts", "Seen", {text(" today"), text(" again")}, false, "Seen today again", " today again", 0},
      {"after a line break", "Line\n", {text(" next")}, true, "Line\nnext", "next", 0},
      {"a space before a comma goes", "Hello ", {text(", then")}, false, "Hello, then", ", then", 1},
      {"nothing left to write", "Seen ", {text(" ")}, false, "Seen ", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExecutorRig rig(toText(c.field));
    const FastPathWrite write = runNow(rig.executor.injectTextOnlyFastPath(
        ExecutorRig::plan(c.segments), std::nullopt, U"c-7", c.preplanLastWasNewline));
    EXPECT_TRUE(write.result->success);
    EXPECT_EQ(rig.field.utf8(), c.expectedField);
    EXPECT_EQ(toUtf8(write.writtenText), c.written);
    EXPECT_EQ(toUtf8(write.result->injectedText), c.written);
    EXPECT_EQ(write.deletedCount, c.deleted);
    EXPECT_LE(rig.host.callsOf("insertText").size(), 1u);
  }
}

TEST(PlanExecutorTest, TheFastPathReportsTheCaretAndProtectsCapsText) {
  ExecutorRig rig(U"Seen");
  rig.transcript.setAllCaps(true);
  const FastPathWrite write =
      runNow(rig.executor.injectTextOnlyFastPath(ExecutorRig::plan({text(" NOW")}), std::nullopt, U"c-7", false));
  EXPECT_EQ(spans(write.result), std::vector<std::string>{"0-4 caps_mode"});
  EXPECT_EQ(rig.operations.lastConfirmedCommitId(), U"c-7");
  ASSERT_TRUE(write.result->postInsertInfo.get() != nullptr);
  EXPECT_EQ((*write.result->postInsertInfo)->text, U"Seen NOW");
  EXPECT_EQ(rig.transcript.trackedTextBefore(), U" NOW");
}

// The plan's warnings are the user's only sign of what planning met (a macro
// that could not go in): the fast path's result carries them.
TEST(PlanExecutorTest, TheFastPathCarriesThePlansWarnings) {
  struct Case {
    const char* name;
    std::vector<InjectionSegment> segments;
  };
  const std::vector<Case> cases{
      {"text written", {text(" today")}},
      {"nothing to write", {text("")}},
      {"nothing left after the seam rules", {text(" ")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExecutorRig rig(U"Seen ");
    const FastPathWrite write = runNow(rig.executor.injectTextOnlyFastPath(
        ExecutorRig::plan(c.segments, {U"Couldn't insert that macro here."}), std::nullopt, U"c-7", false));
    ASSERT_EQ(write.result->warnings.size(), 1u);
    EXPECT_EQ(write.result->warnings[0], U"Couldn't insert that macro here.");
  }
}

TEST(PlanExecutorTest, AFailedFastPathWriteIsAFailureOrAnAbort) {
  ExecutorRig rig(U"Seen");
  rig.host.falseReply("insertText");
  const FastPathWrite failed =
      runNow(rig.executor.injectTextOnlyFastPath(ExecutorRig::plan({text(" today")}), std::nullopt, U"c-7", false));
  EXPECT_FALSE(failed.result->success);
  EXPECT_TRUE(failed.writtenText.empty());
  ASSERT_EQ(rig.lines(LogLevel::severe).size(), 1u);
  EXPECT_EQ(rig.lines(LogLevel::severe)[0].rfind("Fast path: failed to inject text: ", 0), 0u);

  rig.host.platformError("insertText", "TEXT_WRITE_UNVERIFIED");
  const ValueOrAbort<FastPathWrite> aborted = runCatching(
      rig.executor.injectTextOnlyFastPath(ExecutorRig::plan({text(" today")}), std::nullopt, U"c-7", false));
  EXPECT_TRUE(std::holds_alternative<FailurePtr>(aborted));
}

}  // namespace
}  // namespace app::test
