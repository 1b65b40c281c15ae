// The spoken triggers of typed commits over the controller and the field
// fakes: "start flow" split off and the typed part undone once Flow
// begins, "stop flow" / "cancel flow" ending the session, an inserted
// macro, and "start assistant" switching the session to contextual edit
// (or carrying the instruction past a release).
#include <gtest/gtest.h>

#include "app/dictation/flow/flow_selection_macro.h"
#include "app/tests/dictation/fakes/recording_milestones.h"
#include "app/tests/dictation/fakes/session_end_fixture.h"
#include "app/tests/dictation/fakes/trigger_fakes.h"

namespace app {
namespace {

using namespace std::chrono_literals;
using uiruntime::testing::drainEvents;
using uiruntime::testing::waitUntil;

using test::CommandReportingOrchestrator;

class SessionTriggersTest : public test::SessionEndFixture {
 protected:
  void SetUp() override {
    orchestratorSeam = reporting;
    SessionEndFixture::SetUp();
    editModes->onActivateFlow = [this] {
      if (!flowRefused) controller->setFlowSession(true);
    };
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

  std::shared_ptr<CommandReportingOrchestrator> reporting = std::make_shared<CommandReportingOrchestrator>(*orchestrator);
  // Flow attaches when asked unless this is set.
  bool flowRefused = false;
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
    rig.calls.clear();
    commit(std::string("sf-") + (c.commandReported ? "cmd" : "text"), "Knee pain start flow, swelling mild.");
    settle();
    EXPECT_TRUE(controller->flowSession());
    EXPECT_EQ(field.utf8(), "Exam: ");
    EXPECT_TRUE(called("flow box swelling mild."));
    EXPECT_EQ(state().transcript.get(), "");
    EXPECT_TRUE(logged(c.commandReported ? "Flow mode voice command detected in commit"
                                         : "Flow mode detected in commit text via fallback"));
    controller->setFlowSession(false);
    uiruntime::testing::awaitTask(controller->cancelDareduziv("hotkey"));
    settle();
  }
}

TEST_F(SessionTriggersTest, WhenFlowDoesNotStartTheWordsAfterTheTriggerAreTypedToo) {
  flowRefused = true;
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
  EXPECT_TRUE(called("macro"));
  EXPECT_EQ(events("INSERT_MACRO"), 1);
  EXPECT_EQ(acks("m"), 1u);
}

class MacroMilestoneTriggersTest : public SessionTriggersTest {
 protected:
  // The placeholder service tracks a macro of three fields after the
  // insertion.
  void SetUp() override {
    milestones = recorded;
    trackedMacro = [] {
      const Text text = U"Pain: {{pain}} Swelling: {{swelling}} Range: {{range}}";
      test::FakeField whole(text);
      whole.select(0, static_cast<std::int64_t>(text.size()));
      return macroFromSelection(whole.read(std::nullopt, std::nullopt));
    };
    SessionTriggersTest::SetUp();
  }
  std::shared_ptr<test::RecordingMilestones> recorded = std::make_shared<test::RecordingMilestones>();
};

TEST_F(MacroMilestoneTriggersTest, AnInsertedMacroWithThreeFieldsCountsItsMilestones) {
  reporting->macroPhrase = U"knee template";
  startSession();
  commit("m", "knee template");
  settle();
  EXPECT_TRUE(called("macro with fields"));
  EXPECT_EQ(recorded->shown, (std::vector<std::string>{"macro_dictations=1", "ehr_autofill_macro_dictations=1",
                                                        "ehr autofill achieved"}));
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
  EXPECT_TRUE(called("instruction with dashes"));
}

// Only a "start assistant" command the field carried out counts as the
// command; one it refused leaves the words to the fallback, which finds the
// trigger in the text and undoes what was typed first. Either switch drops
// the macro snapshot kept for a Flow, and an "apply edit" said with the
// trigger stops through the apply-edit routine.
TEST_F(SessionTriggersTest, AStartAssistantCommandCountsOnlyWhenTheFieldCarriedItOut) {
  reporting->commands.emplace_back(U"smart update", VoiceCommandAction::contextualEditMode);
  struct Case {
    const char* name;
    bool refused;
    const char* line;
  };
  for (const Case c : {Case{"carried out", false, "\"start assistant\" voice command detected in commit"},
                       Case{"refused", true, "\"start assistant\" detected in commit text via fallback"}}) {
    SCOPED_TRACE(c.name);
    reporting->refused = c.refused ? std::vector<Text>{U"smart update"} : std::vector<Text>{};
    startSession();
    rig.calls.clear();
    const int before = count(c.line);
    commit(std::string("su-") + c.name, "smart update");
    settle();
    EXPECT_TRUE(controller->contextualEditSession());
    EXPECT_EQ(count(c.line) - before, 1);
    EXPECT_TRUE(called("drop macro snapshot"));
    uiruntime::testing::awaitTask(controller->cancelDareduziv("hotkey"));
    settle();
  }
  startSession();
  rig.calls.clear();
  commit("apply", "start assistant make it a list, apply edit");
  settle();
  EXPECT_TRUE(controller->contextualEditSession());
  EXPECT_EQ(state().transcript.get(), "make it a list");
  EXPECT_TRUE(called("apply edit"));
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
