// The spoken triggers of typed commits over the controller and the field
// fakes: "start flow" split off and the typed part undone once Flow
// begins, "stop flow" / "cancel flow" ending the session, an inserted
// macro, and "start assistant" switching the session to contextual edit
// (or carrying the instruction past a release).
#include <gtest/gtest.h>

#include "app/tests/dictation/fakes/session_end_fixture.h"

namespace app {
namespace {

using namespace std::chrono_literals;
using uiruntime::testing::drainEvents;
using uiruntime::testing::waitUntil;

// Reports the Flow and assistant commands for the phrases of `commands`
// (as the real injection recognises them), a macro for `macroPhrase`, and
// otherwise types as the field fake does.
class CommandReportingOrchestrator final : public test::ForwardingOrchestrator {
 public:
  using ForwardingOrchestrator::ForwardingOrchestrator;
  std::vector<std::pair<Text, VoiceCommandAction>> commands;
  std::optional<Text> macroPhrase;

  QCoro::Task<InjectionResult> processAndInject(Text text, Text boundaryKind, Text commitId, List<Macro> macros,
                                                std::optional<std::int64_t> turnOrder,
                                                List<std::int64_t> positions) override {
    InjectionResult typed =
        co_await typing_.processAndInject(text, boundaryKind, commitId, macros, turnOrder, positions);
    if (!typed->success) co_return typed;
    InjectionResultFields fields = typed.fields();
    std::vector<ExecutedVoiceCommand> executed(fields.commandsExecuted.begin(), fields.commandsExecuted.end());
    for (const auto& [phrase, action] : commands) {
      if (text.find(phrase) != Text::npos) executed.push_back(ExecutedVoiceCommand({.trigger = phrase, .action = action}));
    }
    fields.commandsExecuted = List<ExecutedVoiceCommand>(std::move(executed));
    if (macroPhrase && text.find(*macroPhrase) != Text::npos) {
      fields.macroInserted = true;
      fields.replacements = List<TextReplacement>{TextReplacement({.original = *macroPhrase, .replacement = U"x"})};
    }
    co_return InjectionResult(std::move(fields));
  }
};

// Flow attaches when asked unless `flowRefused`; the Flow box and the
// instruction commits are recorded.
class TriggerEditModes final : public SessionEditModes {
 public:
  DareduzivSessionController* controller = nullptr;
  bool flowRefused = false;
  std::vector<std::string> calls;
  QCoro::Task<> runFlowCommand(std::string text, std::int64_t) override {
    calls.push_back("flow fill " + text);
    co_return;
  }
  QCoro::Task<> runContextualEdit(std::string text, std::int64_t) override {
    calls.push_back("contextual edit " + text);
    co_return;
  }
  void skipFlowFill(std::int64_t) override {}
  QCoro::Task<> takeFlowCommit(std::string text) override {
    calls.push_back("flow box " + text);
    co_return;
  }
  QCoro::Task<> takeInstructionCommit(std::string text) override {
    calls.push_back("instruction " + text);
    co_return;
  }
  void onSessionEndLearning() override {}
  void activateFlow() override {
    calls.push_back("activate flow");
    if (!flowRefused) controller->setFlowSession(true);
  }
  void recordMacroInsertion(std::optional<PlaceholderSession> snapshot) override {
    calls.push_back(snapshot ? "macro with fields" : "macro");
  }
  // These starts attach nothing.
  void onSessionStartReset() override {}
  std::optional<PlaceholderSession> takePendingStartFlow() override { return std::nullopt; }
  bool hasRerunSession() const override { return false; }
  void clearRerunSession() override {}
  QCoro::Task<bool> activateFlowFromContext() override { co_return false; }
  void resumeStartFlow(PlaceholderSession, std::string) override {}
};

class SessionTriggersTest : public test::SessionEndFixture {
 protected:
  void SetUp() override {
    orchestratorSeam = reporting;
    editModesSeam = modes;
    SessionEndFixture::SetUp();
    modes->controller = controller.get();
    reporting->commands = {{U"start flow", VoiceCommandAction::flowMode},
                           {U"stop flow", VoiceCommandAction::endFlow},
                           {U"cancel flow", VoiceCommandAction::cancelFlow}};
  }
  void commit(const std::string& id, const std::string& text) {
    engine.event("inject.commit", {{"commit_id", id}, {"text", text}, {"session_id", "s1"}});
  }
  std::size_t acks(const std::string& id) const {
    std::size_t n = 0;
    for (const base::Json& ack : engine.sent("inject.ack")) n += ack.value("commit_id", "") == id ? 1 : 0;
    return n;
  }
  void settle() {
    drainEvents();
    waitUntil([&] { return controller->queue().pendingJobs() == 0; }, 2s);
    drainEvents();
  }
  bool modeCalled(const std::string& call) const {
    return std::find(modes->calls.begin(), modes->calls.end(), call) != modes->calls.end();
  }

  std::shared_ptr<CommandReportingOrchestrator> reporting = std::make_shared<CommandReportingOrchestrator>(*orchestrator);
  std::shared_ptr<TriggerEditModes> modes = std::make_shared<TriggerEditModes>();
};

TEST_F(SessionTriggersTest, StartFlowSplitsTheCommitUndoesTheTypedPartAndSendsTheRestToTheBox) {
  struct Case {
    const char* name;
    bool commandReported;
  };
  for (const Case c : {Case{"recognised as the command", true}, Case{"found in the text", false}}) {
    SCOPED_TRACE(c.name);
    if (!c.commandReported) reporting->commands.clear();
    startSession();
    field.reset(U"Exam: ");
    modes->calls.clear();
    commit(std::string("sf-") + (c.commandReported ? "cmd" : "text"), "Knee pain start flow, swelling mild.");
    settle();
    EXPECT_TRUE(controller->flowSession());
    EXPECT_EQ(field.utf8(), "Exam: ");
    EXPECT_TRUE(modeCalled("flow box swelling mild."));
    EXPECT_EQ(state().transcript.get(), "");
    EXPECT_TRUE(logged(c.commandReported ? "Flow mode voice command detected in commit"
                                         : "Flow mode detected in commit text via fallback"));
    controller->setFlowSession(false);
    uiruntime::testing::awaitTask(controller->cancelDareduziv("hotkey"));
    settle();
  }
}

TEST_F(SessionTriggersTest, WhenFlowDoesNotStartTheWordsAfterTheTriggerAreTypedToo) {
  modes->flowRefused = true;
  startSession();
  commit("sf", "Knee pain start flow swelling mild.");
  settle();
  EXPECT_FALSE(controller->flowSession());
  EXPECT_EQ(field.utf8(), "Knee pain start flow swelling mild.");
  EXPECT_EQ(acks("sf"), 1u);
  EXPECT_TRUE(logged("Flow did not activate \u2014 injecting dictation after \"start flow\""));
  EXPECT_EQ(state().transcript.get(), "Knee pain start flow swelling mild.");
}

TEST_F(SessionTriggersTest, SpokenStopOrCancelFlowEndsTheSessionWithoutAcknowledgingTheCommit) {
  struct Case {
    const char* phrase;
    const char* line;
  };
  for (const Case c : {Case{"stop flow", "End flow voice command detected in commit"},
                       Case{"cancel flow", "Cancel flow voice command detected in commit"}}) {
    SCOPED_TRACE(c.phrase);
    startSession();
    const std::string id = std::string("end-") + c.phrase;
    commit(id, std::string("Done ") + c.phrase);
    settle();
    EXPECT_TRUE(logged(c.line));
    EXPECT_EQ(acks(id), 0u);
    EXPECT_NE(state().status, DareduzivStatus::active);
    advance(13s);
    engineStopped("s1");
    settle();
    waitUntil([&] { return state().status == DareduzivStatus::idle; }, 2s);
  }
}

TEST_F(SessionTriggersTest, AnInsertedMacroIsToldAndTracked) {
  reporting->macroPhrase = U"knee template";
  trackedMacro = [] { return std::optional<PlaceholderSession>(); };
  startSession();
  commit("m", "knee template");
  settle();
  EXPECT_TRUE(modeCalled("macro"));
  EXPECT_EQ(events("INSERT_MACRO"), 1);
  EXPECT_EQ(acks("m"), 1u);
}

TEST_F(SessionTriggersTest, AStartAssistantInTheTextUndoesTheCommitAndTypesBackTheWordsBeforeIt) {
  startSession();
  field.reset(U"Plan: ");
  commit("a", "continue meds start assistant, make it a list");
  settle();
  EXPECT_EQ(field.utf8(), "Plan: continue meds");
  EXPECT_TRUE(controller->contextualEditSession());
  EXPECT_EQ(state().transcript.get(), "make it a list");
  EXPECT_EQ(state().commitCount, 0);
  EXPECT_EQ(acks("a"), 1u);
  EXPECT_EQ(engine.sent("session.set_literal_transcript").size(), 1u);
  EXPECT_TRUE(logged("Contextual edit activated by voice with inline instruction (14 chars)"));
  // The next commits are the instruction.
  commit("b", "with dashes");
  settle();
  EXPECT_TRUE(modeCalled("instruction with dashes"));
}

TEST_F(SessionTriggersTest, AStartAssistantHeardWhileStoppingIsCarriedToTheNextPress) {
  startSession();
  controller->stopDareduziv("hotkey");
  drainEvents();
  ASSERT_EQ(state().status, DareduzivStatus::stopping);
  commit("late", "start assistant shorten it");
  settle();
  EXPECT_FALSE(controller->contextualEditSession());
  EXPECT_TRUE(state().assistantInstructionPending);
  EXPECT_TRUE(logged("\"start assistant\" landed after release \u2014 next press takes the instruction (10 chars "
                     "carried)"));
  engineStopped("s1");
  settle();
}

}  // namespace
}  // namespace app
