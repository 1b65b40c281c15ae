#include "app/voice_actions/detection/voice_command_processor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "app/injection/execute/injection_operations.h"
#include "app/placeholders/edit_coordinator.h"
#include "app/tests/core/fakes/fake_scheduler.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "app/tests/dictation/fakes/field_fakes.h"
#include "app/tests/injection/fakes/voice_field_fake.h"
#include "app/tests/store/db/fakes/capturing_logger.h"
#include "app/tests/store/db/support/run_task.h"
#include "app/tests/voice_actions/fakes/voice_command_stack.h"
#include "app/voice_actions/matching/voice_command_rules.h"
#include "base/json.h"
#include "uiruntime/tests/support/event_wait.h"

namespace app::test {
namespace {

using A = VoiceCommandAction;
using R = VoiceCommandResultType;

// Records what detection asks of a block macro; answers as scripted.
class ScriptedBlockMacros final : public BlockMacroInsertion {
 public:
  QCoro::Task<Outcome<bool>> injectTextBeforeMacro(Text text) override {
    typedBefore.push_back(text);
    co_return true;
  }
  QCoro::Task<Outcome<std::optional<VoiceCommandError>>> insertMacroByVoice(Macro macro) override {
    inserted.push_back(macro->name);
    co_return insertError;
  }
  std::vector<Text> typedBefore;
  std::vector<Text> inserted;
  std::optional<VoiceCommandError> insertError;
};

// Records the actions handed on; answers each as scripted (success when
// not).
class ScriptedActions final : public VoiceCommandActions {
 public:
  ActionTask execute(VoiceCommandAction action, std::optional<VoiceCommandArgs>) override {
    ran.push_back(action);
    FailurePtr failure = failures.contains(action) ? failures.at(action) : nullptr;
    return ActionTask([failure] { return answer(failure); });
  }
  std::optional<Text> takeLastRemovedDictatedWord() override { return std::exchange(removedWord, std::nullopt); }
  std::optional<Text> takeTypedBreak() override { return std::nullopt; }
  std::vector<VoiceCommandAction> ran;
  std::map<VoiceCommandAction, FailurePtr> failures;
  std::optional<Text> removedWord;

 private:
  static QCoro::Task<Outcome<Unit>> answer(FailurePtr failure) {
    if (failure) co_return failure;
    co_return Unit{};
  }
};

struct DetectionRig {
  explicit DetectionRig(Text fieldText = U"") { field.reset(std::move(fieldText)); }

  VoiceCommandDetection detect(const Text& text, VoiceCommandDetectionOptions options = {},
                               List<Macro> macros = {}) {
    return runTask(processor.detectCommand(text, std::move(macros), options));
  }
  bool logged(std::string_view part) const {
    for (const auto& level : {LogEntry::Level::info, LogEntry::Level::warning, LogEntry::Level::error}) {
      for (const auto& entry : logger.at(level)) {
        if (entry.message.find(part) != std::string::npos) return true;
      }
    }
    return false;
  }

  FakeField field;
  FakeVoiceField automation{field};
  TextDeletion deletion{automation};
  ScriptedBlockMacros blockMacros;
  ScriptedActions actions;
  NoPlaceholderTabs tabs;
  CapturingLogger logger;
  std::vector<std::string> debugLines;
  VoiceCommandProcessor processor{{.field = automation,
                                   .deletion = deletion,
                                   .blockMacros = blockMacros,
                                   .actions = actions,
                                   .tabs = tabs,
                                   .macroTracked = [] { return false; },
                                   .trackedMacroHasPlaceholders = []() -> QCoro::Task<bool> { co_return false; },
                                   .logger = logger,
                                   .debug = [this](const std::string& line) { debugLines.push_back(line); }}};
};

Macro blockMacro(const char32_t* trigger) {
  return Macro({.name = trigger, .text = U"Line one\nLine two", .audioTrigger = trigger});
}

TEST(VoiceCommandProcessorTest, EmptyTextIsPlainAndChangesNothing) {
  DetectionRig rig;
  const auto result = rig.detect(U"");
  EXPECT_EQ(result->type, R::none);
  EXPECT_TRUE(result->handsTextBack);
  EXPECT_EQ(result->textAfter, U"");
  EXPECT_EQ(rig.processor.lookback().heldText(), U"");
}

// Only a copy whose phrase is not in the field is dictation ("copy" is an
// ordinary word too). A select, delete, go-to or capitalise command is the
// command whether or not its phrase is there: a misheard phrase fails the
// action with its message, and the command's words never reach the note.
TEST(VoiceCommandProcessorTest, OnlyACopyCountsOnlyWhenItsPhraseIsInTheField) {
  struct Case {
    const char* name;
    const char32_t* field;
    const char32_t* text;
    std::optional<A> action;
  };
  for (const auto& c : {
           Case{"SelectAbsent", U"Heart regular.", U"select the dose carefully", A::selectText},
           Case{"SelectPresent", U"Adjust the dose carefully.", U"select the dose carefully", A::selectText},
           Case{"DeleteSoundAlikeOnly", U"History of hypotension.", U"delete hypertension", A::deleteLastOccurrence},
           Case{"DeletePresent", U"History of hypertension.", U"delete hypertension", A::deleteLastOccurrence},
           Case{"DeleteInsideAWordOnly", U"the cat sat", U"delete at", A::deleteLastOccurrence},
           Case{"CapitalizeAbsent", U"Plan.", U"capitalize aspirin", A::capitalizeText},
           Case{"CopyAbsent", U"Nothing here.", U"copy the plan", std::nullopt},
           Case{"CopyPresent", U"Follow the plan.", U"copy the plan", A::copyText},
           Case{"CopyRangeEndAbsent", U"left kidney is fine", U"copy from left kidney to the end", std::nullopt},
           Case{"RangePresent", U"left kidney is fine to the end", U"select left kidney through the end",
                A::selectRange},
           Case{"RangeEndAbsent", U"left kidney is fine", U"select left kidney through the end", A::selectRange},
           Case{"GoToAbsent", U"Plan.", U"go to the summary", A::goToText},
       }) {
    DetectionRig rig(c.field);
    const auto result = rig.detect(c.text);
    if (!c.action) {
      EXPECT_NE(result->type, R::action) << c.name;
      EXPECT_EQ(result->textAfter, c.text) << c.name;
      EXPECT_TRUE(rig.logged("Copy target not in the field")) << c.name;
      continue;
    }
    EXPECT_EQ(result->type, R::action) << c.name;
    EXPECT_EQ(result->action, c.action) << c.name;
    EXPECT_EQ(result->textBefore, U"") << c.name;
    EXPECT_FALSE(rig.logged("not in the field")) << c.name;
  }
}

// A copy target no read can find counts as absent; a select stays the
// command, and its action tells the user there is no field.
TEST(VoiceCommandProcessorTest, NoFieldMakesACopyDictation) {
  DetectionRig rig(U"the dose");
  rig.automation.noField = true;
  const auto copy = rig.detect(U"copy the dose");
  EXPECT_EQ(copy->type, R::none);
  EXPECT_TRUE(copy->handsTextBack);
  EXPECT_EQ(rig.detect(U"select the dose")->type, R::action);
}

TEST(VoiceCommandProcessorTest, HeldStartersAcrossCommits) {
  struct Case {
    const char* name;
    const char32_t* first;
    const char32_t* second;
    std::optional<A> action;
  };
  for (const auto& c : {Case{"Select", U"Select.", U"the first sentence", A::selectText},
                        Case{"ThroughCapitalised", U"select", U"Through the end", A::selectText},
                        Case{"NotAContinuation", U"Select.", U"Patient is stable today", std::nullopt}}) {
    DetectionRig rig(U"the first sentence. go through the end");
    const VoiceCommandDetectionOptions slice{.holdIncompleteCommands = true};
    const auto held = rig.detect(c.first, slice);
    EXPECT_EQ(held->type, R::none) << c.name;
    EXPECT_FALSE(held->handsTextBack) << c.name;
    EXPECT_EQ(rig.processor.heldStarter(), stripTrailingPunct(c.first)) << c.name;
    const auto result = rig.detect(c.second, slice);
    EXPECT_FALSE(rig.processor.heldStarter()) << c.name;
    if (!c.action) {
      EXPECT_TRUE(result->handsTextBack) << c.name;
      EXPECT_EQ(result->textAfter, c.second) << c.name;
      continue;
    }
    EXPECT_EQ(result->type, R::action) << c.name;
    EXPECT_EQ(result->action, c.action) << c.name;
  }
}

// A new session holds nothing of the last one's commits: the held starter
// goes, and the reset says so.
TEST(VoiceCommandProcessorTest, ASessionsResetDropsTheHeldStarterAndSaysSo) {
  DetectionRig rig(U"the first sentence");
  const VoiceCommandDetectionOptions slice{.holdIncompleteCommands = true};
  static_cast<void>(rig.detect(U"Select.", slice));
  ASSERT_TRUE(rig.processor.heldStarter());
  rig.processor.resetChunkBuffer();
  EXPECT_FALSE(rig.processor.heldStarter());
  ASSERT_FALSE(rig.debugLines.empty());
  EXPECT_EQ(rig.debugLines.back(), "Chunk buffer reset for new session");
}

TEST(VoiceCommandProcessorTest, WithoutHoldingABareStarterIsDictation) {
  DetectionRig rig;
  const auto result = rig.detect(U"delete");
  EXPECT_EQ(result->type, R::none);
  EXPECT_TRUE(result->handsTextBack);
  EXPECT_FALSE(rig.processor.heldStarter());
}

TEST(VoiceCommandProcessorTest, BuiltInCommands) {
  DetectionRig rig;
  const auto dollars = rig.detect(U"it costs 5 dollars");
  EXPECT_EQ(dollars->type, R::replacement);
  EXPECT_EQ(dollars->textBefore, U"it costs");
  EXPECT_EQ(dollars->replacementText, Text{U"$5"});

  const auto time = rig.detect(U"10 colon 30", {.useChunkLookback = false});
  EXPECT_EQ(time->replacementText, Text{U":"});
  EXPECT_TRUE(time->joinNext);

  const auto scratch = rig.detect(U"scratch that that was wrong", {.useChunkLookback = false});
  EXPECT_EQ(scratch->type, R::action);
  EXPECT_EQ(scratch->action, A::deleteLastUtterance);
  EXPECT_EQ(scratch->textAfter, U"was wrong");
}

TEST(VoiceCommandProcessorTest, MacroScopedCommandWithoutFieldsIsDictation) {
  DetectionRig rig;
  const auto result = rig.detect(U"except all fields");
  EXPECT_NE(result->action, A::acceptAllPlaceholders);
}

// What detection writes of each kind of command: the lines of its steps,
// with the length of the dictated words in place of them.
TEST(VoiceCommandProcessorTest, EachDetectionWritesItsLineWithTheShapeOfTheWords) {
  struct Commit {
    const char32_t* text;
    VoiceCommandDetectionOptions options = {};
  };
  struct Case {
    const char* name;
    std::vector<Commit> commits;
    List<Macro> macros;
    std::vector<std::string> lines;
  };
  const VoiceCommandDetectionOptions slice{.holdIncompleteCommands = true};
  const Macro inlineMacro({.name = U"bp normal", .text = U"120/80", .audioTrigger = U"bp normal"});
  const std::vector<Case> cases{
      {"a held starter stitched to the next commit",
       {{U"Select.", slice}, {U"the first sentence", slice}},
       {},
       {"Holding incomplete parameterized command \u20396 chars\u203a (not injecting)",
        "Stitched held parameterized starter into \u203925 chars\u203a",
        "Parameterized command: \u203925 chars\u203a (action=VoiceCommandAction.selectText, "
        "args=text=\u203918 chars\u203a, before=\u20390 chars\u203a, after=\u20390 chars\u203a, lookback=0)"}},
      {"a cross-chunk inline macro", {{U"BP is bp"}, {U"normal today"}}, {inlineMacro},
       {"Cross-chunk inline macro: \"bp normal\" (consumed: 3)"}},
      {"a cross-chunk block macro", {{U"she has a normal"}, {U"exam"}}, {blockMacro(U"normal exam")},
       {"Cross-chunk macro: deleting 7 chars (lookbackText=\u20397 chars\u203a)"}},
      {"words before a block macro", {{U"patient has a normal exam"}}, {blockMacro(U"normal exam")},
       {"Text before macro: \u203913 chars\u203a"}},
      {"a built-in command", {{U"it costs 5 dollars"}}, {},
       {"Prefix symbol formatting: \u203910 chars\u203a + \"$\" \u2192 \u20398 chars\u203a + \u20392 chars\u203a",
        "Built-in command detected: \"dollars\" -> \"$5\" (text before: \"8 chars\")"}},
      {"a spoken mark", {{U"patient stable comma"}}, {},
       {"Built-in command detected: \"comma\" -> \",\" (text before: \"14 chars\")",
        "Punctuation command: \"comma\" -> \",\" (before=\u203914 chars\u203a, after=\u20390 chars\u203a, "
        "lookback=0, crossChunk=false)"}},
      {"a mark across commits", {{U"she asked question"}, {U"mark and left"}}, {},
       {"Cross-chunk command detected: \"question mark\" -> \"?\" (consumed: 9)"}},
      {"a mark's word that is no mark here", {{U"the percent of patients"}}, {},
       {"No punctuation match for text containing triggers: percent (text=\u203923 chars\u203a)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DetectionRig rig(U"she has a normal ");
    for (const Commit& commit : c.commits) rig.detect(commit.text, commit.options, c.macros);
    std::vector<std::string> written = rig.debugLines;
    for (const std::string& line : rig.logger.messages()) written.push_back(line);
    for (const std::string& line : c.lines) {
      EXPECT_NE(std::find(written.begin(), written.end(), line), written.end())
          << line << "\nwritten:\n" << ::testing::PrintToString(written);
    }
    for (const std::string& line : rig.debugLines) {
      for (const char* word : {"sentence", "patient", "stable", "today", "asked"}) {
        EXPECT_EQ(line.find(word), std::string::npos) << line;
      }
    }
  }
}

TEST(VoiceCommandProcessorTest, OnlyTheFirstDetectionOfACommitRemembersIt) {
  DetectionRig rig;
  rig.detect(U"she has a normal");
  EXPECT_EQ(rig.processor.lookback().heldText(), U"she has a normal");
  rig.detect(U"other words", {.useChunkLookback = false});
  EXPECT_EQ(rig.processor.lookback().heldText(), U"she has a normal");
}

TEST(VoiceCommandProcessorTest, CrossChunkBlockMacroWithAFailedDeletionIsStillInserted) {
  // The field no longer ends in the held words: the look-back deletion
  // fails and deletes nothing.
  DetectionRig rig(U"something else ");
  const List<Macro> macros{blockMacro(U"normal exam")};
  rig.detect(U"she has a normal", {}, macros);
  const auto result = rig.detect(U"exam today", {}, macros);
  EXPECT_EQ(result->type, R::macro);
  EXPECT_TRUE(result->crossChunk);
  EXPECT_EQ(result->lookbackDeleteCount, 7);
  EXPECT_FALSE(result->lookbackDeleted);
  EXPECT_EQ(result->textAfter, U"today");
  EXPECT_EQ(rig.field.text(), U"something else ");
  EXPECT_TRUE(rig.logged("Failed to delete lookback text for cross-chunk macro"));
  EXPECT_EQ(rig.blockMacros.inserted, (std::vector<Text>{U"normal exam"}));
}

// The macro's text as the field gets it, each placeholder as it is shown
// there: what the session's transcript keeps of the macro.
TEST(VoiceCommandProcessorTest, ABlockMacroGivesItsTextAsTypedWithItsPlaceholdersShown) {
  DetectionRig rig(U"Seen. ");
  JsonMap placeholders(base::Json::parse(R"({"side": {"type": "string", "enum": ["left", "right"]}})"));
  const List<Macro> macros{Macro({.name = U"knee exam",
                                  .text = U"Knee: {{side}} knee, range of motion {{rom}} degrees.",
                                  .audioTrigger = U"knee exam",
                                  .placeholders = std::move(placeholders)})};
  const auto result = rig.detect(U"knee exam", {}, macros);
  ASSERT_EQ(result->type, R::macro);
  EXPECT_EQ(result->replacementText, U"Knee: {{[left or right]}} knee, range of motion {{rom}} degrees.");
}

TEST(VoiceCommandProcessorTest, CrossChunkBlockMacroDeletesItsHeldWords) {
  DetectionRig rig(U"she has a normal ");
  const List<Macro> macros{blockMacro(U"normal exam")};
  rig.detect(U"she has a normal", {}, macros);
  const auto result = rig.detect(U"exam", {}, macros);
  EXPECT_EQ(result->type, R::macro);
  EXPECT_TRUE(result->lookbackDeleted);
  EXPECT_EQ(rig.field.text(), U"she has a ");
}

TEST(VoiceCommandProcessorTest, AnUnconfirmedLookbackDeletionLeavesDetection) {
  DetectionRig rig(U"she has a normal ");
  rig.automation.unverified = {"replaceSelection"};
  const List<Macro> macros{blockMacro(U"normal exam")};
  rig.detect(U"she has a normal", {}, macros);
  EXPECT_THROW(rig.detect(U"exam", {}, macros), FailureException);
}

TEST(VoiceCommandProcessorTest, BlockMacroWithoutATextFieldAfterTheTextBefore) {
  DetectionRig rig;
  rig.blockMacros.insertError = VoiceCommandError::macroNeedsTextField;
  const auto result = rig.detect(U"patient has a normal exam", {}, {blockMacro(U"normal exam")});
  EXPECT_EQ(result->type, R::none);
  EXPECT_EQ(result->error, VoiceCommandError::macroNeedsTextField);
  EXPECT_FALSE(result->handsTextBack);
  EXPECT_EQ(rig.blockMacros.typedBefore, (std::vector<Text>{U"patient has a"}));
}

TEST(VoiceCommandProcessorTest, InlineMacroIsAReplacement) {
  DetectionRig rig;
  const auto result = rig.detect(U"BP is bp normal today", {},
                                 {Macro({.name = U"bp normal", .text = U"120/80", .audioTrigger = U"bp normal"})});
  EXPECT_EQ(result->type, R::replacement);
  EXPECT_EQ(result->replacementText, Text{U"120/80"});
  EXPECT_EQ(result->textBefore, U"BP is");
  EXPECT_EQ(result->textAfter, U"today");
}

TEST(VoiceCommandProcessorTest, ExactTriggerOnlyTakesWholeBlockTriggers) {
  DetectionRig rig;
  const List<Macro> macros{blockMacro(U"normal exam")};
  EXPECT_EQ(rig.detect(U"a normal exam", {.exactTriggerOnly = true, .useChunkLookback = false}, macros)->type,
            R::none);
  EXPECT_EQ(rig.detect(U"Normal exam.", {.exactTriggerOnly = true, .useChunkLookback = false}, macros)->type,
            R::macro);
}

TEST(VoiceCommandProcessorTest, MarkDecisions) {
  using D = PunctuationDecisionAction;
  struct Row {
    char32_t before;
    const char32_t* replacement;
    MarkDecision decision;
  };
  for (const Row& row : {
           Row{U'.', U",", {D::replace, U","}},
           Row{U'.', U".", {D::replace, U"."}},
           Row{U'.', U"...", {D::replace, U"..."}},
           Row{U'-', U"-", {D::skip, U""}},
           Row{U')', U") ", {D::skip, U""}},
           Row{U'\'', U"'s", {D::insert, U"s"}},
           Row{U'a', U",", {D::insert, U","}},
       }) {
    EXPECT_EQ(decideMark(row.before, row.replacement), row.decision) << toUtf8(Text(row.replacement));
  }
}

TEST(VoiceCommandProcessorTest, SpokenMarksOnTheField) {
  struct Row {
    const char* name;
    const char32_t* fieldText;
    const char32_t* trigger;
    std::optional<Text> replacement;
    bool typed;
    const char32_t* after;
  };
  for (const Row& row : {
           Row{"a comma overwrites the full stop before it", U"Hello.", U"comma", std::nullopt, true, U"Hello,"},
           Row{"a repeated hyphen is skipped", U"well-", U"hyphen", std::nullopt, true, U"well-"},
           Row{"an unknown trigger with its own text", U"Hello", U"section", Text(U"\u00a7"), true, U"Hello\u00a7"},
           Row{"an unknown trigger without a text", U"Hello", U"section", std::nullopt, false, U"Hello"},
           // The currency rule moved the number behind the sign: the
           // supplied "$5" wins over the catalogue's "$".
           Row{"the supplied replacement wins", U"it costs ", U"dollars", Text(U"$5"), true, U"it costs $5"},
       }) {
    SCOPED_TRACE(row.name);
    DetectionRig rig(row.fieldText);
    const Outcome<bool> typed =
        runTask(rig.processor.executePunctuationTrigger(row.trigger, std::nullopt, row.replacement, std::nullopt));
    ASSERT_TRUE(typed.ok());
    EXPECT_EQ(typed.value(), row.typed);
    EXPECT_EQ(rig.field.text(), Text(row.after));
  }
}

TEST(VoiceCommandProcessorTest, AMarkTheEditorDidNotConfirmComesBackAsTheFailure) {
  DetectionRig rig(U"Hello");
  rig.automation.unverified.insert("insertText");
  const Outcome<bool> typed =
      runTask(rig.processor.executePunctuationTrigger(U"comma", std::nullopt, std::nullopt, std::nullopt));
  ASSERT_FALSE(typed.ok());
  EXPECT_NE(dynamic_cast<const TextWriteUnverifiedFailure*>(&typed.failure()), nullptr);
}

TEST(VoiceCommandProcessorTest, LineBreaksFallBackToOneEnterPerBreak) {
  DetectionRig rig(U"Hello");
  rig.automation.refused.insert("insertText");
  const Outcome<bool> typed =
      runTask(rig.processor.executePunctuationTrigger(U"new paragraph", std::nullopt, std::nullopt, std::nullopt));
  ASSERT_TRUE(typed.ok());
  EXPECT_TRUE(typed.value());
  EXPECT_EQ(std::count(rig.field.calls.begin(), rig.field.calls.end(), "key 13"), 2);
}

TEST(VoiceCommandProcessorTest, ActionsGoToTheExecutorAndTabsToFieldNavigation) {
  DetectionRig rig(U"Hello");
  rig.actions.failures[A::goToText] = makeFailure<NotFoundFailure>("Could not find \"knee\"");
  const auto ran = runTask(rig.processor.executeAction(A::undo, std::nullopt));
  ASSERT_TRUE(ran.ok());
  EXPECT_TRUE(ran.value()->succeeded);
  const auto failed = runTask(rig.processor.executeAction(A::goToText, VoiceCommandArgs({.text = Text(U"knee")})));
  ASSERT_TRUE(failed.ok());
  EXPECT_FALSE(failed.value()->succeeded);
  EXPECT_EQ(failed.value()->warning, std::optional<Text>(U"Could not find \"knee\""));
  // The log has the failure's kind and shape, not the phrase the warning
  // quotes to the user.
  EXPECT_TRUE(rig.logged("Action command failed: NotFoundFailure \u203921 chars\u203a"));
  EXPECT_FALSE(rig.logged("knee"));
  // Tab never reaches the executor; with no placeholders and no field
  // navigation it still counts as done.
  const auto tabbed = runTask(rig.processor.executeAction(A::insertTab, std::nullopt));
  ASSERT_TRUE(tabbed.ok());
  EXPECT_TRUE(tabbed.value()->succeeded);
  EXPECT_EQ(rig.actions.ran, (std::vector<A>{A::undo, A::goToText}));
  // No marker left, but the focus is on the field placeholders were
  // accepted in: a Shift+Tab goes back to them, a Tab does not.
  rig.tabs.focusOnAcceptedPlaceholders = true;
  ASSERT_TRUE(runTask(rig.processor.executeAction(A::insertTab, std::nullopt)).ok());
  EXPECT_TRUE(rig.tabs.placeholderMoves.empty());
  ASSERT_TRUE(runTask(rig.processor.executeAction(A::insertShiftTab, std::nullopt)).ok());
  EXPECT_EQ(rig.tabs.placeholderMoves, std::vector<bool>{false});
  rig.actions.removedWord = Text(U"today");
  EXPECT_EQ(rig.processor.takeLastDeletedWord(), std::optional<Text>(U"today"));
}

// Placeholders in the document, navigated as the placeholder service
// navigates them: the hotkeys' Tab as a coordinated edit of its own, a
// command from inside an edit that holds the lock as part of that edit.
class CoordinatedPlaceholderTabs final : public TabNavOperations {
 public:
  explicit CoordinatedPlaceholderTabs(EditCoordinator& coordinator) : coordinator_(coordinator) {}
  QCoro::Task<bool> documentHasPlaceholders() override { co_return true; }
  QCoro::Task<bool> isFocusOnPendingPlaceholderField() override { co_return false; }
  QCoro::Task<Outcome<bool>> tabNavigate(bool) override { co_return false; }
  QCoro::Task<Outcome<Unit>> navigateEdit(bool forward) override {
    return coordinator_.run(U"placeholder.tabNavFwd", [this, forward](EditScope) { return navigateWithinEdit(forward); });
  }
  QCoro::Task<Outcome<Unit>> acceptOrPreviousEdit(bool forward) override {
    return coordinator_.run(U"placeholder.accept", [this, forward](EditScope) { return navigateWithinEdit(forward); });
  }
  QCoro::Task<Outcome<Unit>> navigateWithinEdit(bool) override {
    ++navigations;
    co_return Unit{};
  }
  QCoro::Task<Outcome<Unit>> passTabThrough(bool) override { co_return Unit{}; }
  QCoro::Task<Outcome<bool>> passTabThroughTemporarily(bool) override { co_return false; }
  int navigations = 0;

 private:
  EditCoordinator& coordinator_;
};

class StillWallClock final : public WallClock {
 public:
  TimePoint now() const override { return TimePoint::local(1'000'000); }
};

// "next field" comes in a commit, whose injection is a coordinated edit: a
// navigation queued as an edit of its own waited for the commit, which
// waited for it, until the commit's edit timed out (10 s, the commit lost).
// The spoken Tab commands and the voice Tab actions each write their own
// lines; a placeholder navigation that failed near a placeholder tells the
// screens the field could not be selected.
TEST(VoiceCommandProcessorTest, FieldNavigationWritesItsLinesAndReportsAFieldNotSelected) {
  struct Row {
    const char* name;
    bool placeholders;
    FailurePtr failure;
    bool action;
    A command;
    std::vector<std::string> lines;
    int reports;
  };
  const std::vector<Row> rows{
      {"a spoken next field without placeholders", false, nullptr, false, A::insertTab,
       {"Tab command: shift=false", "No placeholders in document - ignoring tab"}, 0},
      {"a spoken next field over placeholders", true, nullptr, false, A::insertTab,
       {"Document has placeholders or accepted history - accept and next", "Placeholder navigation succeeded"}, 0},
      {"a voice Shift+Tab without placeholders", false, nullptr, true, A::insertShiftTab,
       {"Tab navigation via voice: shift=true", "No placeholders in document and tabNavigate() returned false - ignoring"},
       0},
      {"a voice Tab that failed near a placeholder", true, makeFailure<UnknownFailure>("marker gone"), true,
       A::insertTab,
       {"Document has placeholders or accepted history - accepting current and moving to next placeholder",
        "Placeholder navigation failed: marker gone"},
       1},
      {"a voice Tab with no placeholder near", true, makeFailure<NoNearbyPlaceholderFailure>("none near"), true,
       A::insertTab, {"Placeholder navigation failed: none near"}, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    DetectionRig rig(U"Hello");
    rig.tabs.placeholders = row.placeholders;
    rig.tabs.navigationFailure = row.failure;
    if (row.action) {
      ASSERT_TRUE(runTask(rig.processor.executeAction(row.command, std::nullopt)).ok());
    } else {
      const Outcome<bool> done =
          runTask(rig.processor.executePunctuationTrigger(U"next field", std::nullopt, std::nullopt, std::nullopt));
      ASSERT_TRUE(done.ok());
      EXPECT_TRUE(done.value());
    }
    for (const std::string& line : row.lines) EXPECT_TRUE(rig.logged(line)) << line;
    EXPECT_EQ(rig.tabs.fieldNotSelected, row.reports);
  }
}

// A placeholder navigation that throws: the spoken "next field" of a
// commit's punctuation step reports the exception and that nothing was
// done; the voice Tab of an action logs it and still counts as done.
TEST(VoiceCommandProcessorTest, ANavigationThatThrowsEndsTheBuiltInCommandButNotTheVoiceTab) {
  DetectionRig rig(U"Hello");
  rig.tabs.placeholders = true;
  rig.tabs.navigationThrows = true;
  const Outcome<bool> done =
      runTask(rig.processor.executePunctuationTrigger(U"next field", std::nullopt, std::nullopt, std::nullopt));
  ASSERT_TRUE(done.ok());
  EXPECT_FALSE(done.value());
  EXPECT_TRUE(rig.logged("Exception executing built-in command: navigation broke"));
  EXPECT_FALSE(rig.logged("Placeholder navigation threw unexpectedly"));
  const auto tabbed = runTask(rig.processor.executeAction(A::insertTab, std::nullopt));
  ASSERT_TRUE(tabbed.ok());
  EXPECT_TRUE(tabbed.value()->succeeded);
  EXPECT_TRUE(rig.logged("Placeholder navigation threw unexpectedly"));
}

TEST(VoiceCommandProcessorTest, ASkippedRepeatedMarkIsWritten) {
  DetectionRig rig(U"well-");
  const Outcome<bool> typed =
      runTask(rig.processor.executePunctuationTrigger(U"hyphen", std::nullopt, std::nullopt, std::nullopt));
  ASSERT_TRUE(typed.ok());
  EXPECT_TRUE(typed.value());
  EXPECT_EQ(rig.debugLines, std::vector<std::string>{"Skipped duplicate punctuation command at caret"});
}

TEST(VoiceCommandProcessorTest, ACommitsNextFieldNavigatesInsideTheCommitsEdit) {
  RecordedLogging logging;
  StillWallClock wall;
  FakeScheduler scheduler;
  EditCoordinator coordinator(logging.service, wall);
  FakeField field;
  field.reset(U"Knee: {{[left or right]}} knee");
  FakeVoiceField automation{field};
  TextDeletion deletion{automation};
  ScriptedBlockMacros blockMacros;
  ScriptedActions actions;
  CoordinatedPlaceholderTabs tabs(coordinator);
  CapturingLogger logger;
  VoiceCommandProcessor processor{{.field = automation,
                                   .deletion = deletion,
                                   .blockMacros = blockMacros,
                                   .actions = actions,
                                   .tabs = tabs,
                                   .macroTracked = [] { return true; },
                                   .trackedMacroHasPlaceholders = []() -> QCoro::Task<bool> { co_return true; },
                                   .logger = logger}};
  auto commit = coordinator.run(commitEditLabel(U"k_1"), [&](EditScope) {
    return processor.executeAction(A::insertTab, std::nullopt);
  });
  const std::optional<Outcome<VoiceActionOutcome>> outcome = uiruntime::testing::awaitTask(std::move(commit));
  ASSERT_TRUE(outcome) << "the commit's edit never ended: its Tab waited for it";
  ASSERT_TRUE(outcome->ok()) << toUtf8(outcome->failure().message());
  EXPECT_TRUE(outcome->value()->succeeded);
  EXPECT_EQ(tabs.navigations, 1);
  EXPECT_TRUE(actions.ran.empty());
}

TEST(VoiceCommandProcessorTest, BlockMacroOnTheField) {
  FakeField field;
  field.reset(U"Note");
  FakeVoiceField automation{field};
  CapturingLogger logger;
  std::vector<Text> inserted;
  std::vector<std::string> debugLines;
  FieldBlockMacroInsertion macros(
      automation,
      [&inserted](Text text, std::optional<JsonMap>, std::optional<bool>) -> QCoro::Task<Outcome<PlaceholderSession>> {
        inserted.push_back(text);
        co_return PlaceholderSession(PlaceholderSessionFields{.text = text});
      },
      logger, [&debugLines](const std::string& line) { debugLines.push_back(line); });
  const Outcome<bool> before = runTask(macros.injectTextBeforeMacro(U"patient is stable"));
  ASSERT_TRUE(before.ok());
  EXPECT_EQ(field.text(), U"Note patient is stable.\n");
  EXPECT_EQ(debugLines, std::vector<std::string>{"Injected text before macro: \u203920 chars\u203a"});

  const auto done = runTask(macros.insertMacroByVoice(Macro({.name = U"knee", .text = U"Knee: {{side}}"})));
  ASSERT_TRUE(done.ok());
  EXPECT_EQ(done.value(), std::nullopt);
  EXPECT_EQ(inserted, (std::vector<Text>{U"Knee: {{side}}"}));

  automation.noField = true;
  const auto refused = runTask(macros.insertMacroByVoice(Macro({.name = U"knee", .text = U"Knee"})));
  ASSERT_TRUE(refused.ok());
  EXPECT_EQ(refused.value(), std::optional<VoiceCommandError>(VoiceCommandError::macroNeedsTextField));
  EXPECT_EQ(inserted.size(), 1u);
}

}  // namespace
}  // namespace app::test
