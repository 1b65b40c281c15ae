// The scratchpad's spoken commands in the commit path (the demo chart's
// and "open scratchpad"), the pad opened over an EHR field, with its hold
// released on every exit, and the commits typed into the pad while the
// pad-target switch is on.
#include <stdexcept>

#include <gtest/gtest.h>

#include "app/tests/dictation/fakes/session_end_fixture.h"
#include "app/tests/dictation/fakes/trigger_fakes.h"

namespace app {
namespace {

using namespace std::chrono_literals;

// Sends inject.commit events from the fake engine through the controller's queue and checks what
// reaches the field, the routes and the acknowledgements. The fake routes and the fake pad
// services write into the same list, so one comparison shows both what was called and in which
// order. The first fixture covers spoken commands and the pad opened over an EHR field. The
// derived one turns the pad target on and puts its own orchestrator and services in place before
// the base set-up runs. Tests clear the shared list before a commit when they compare only that
// commit's calls.
class RecordingScratchpadRoutes final : public ScratchpadCommitRoutes {
 public:
  bool demo = true;
  bool holding = false;
  bool ehr = false;
  bool holdStaysValid = true;
  bool padHasText = false;
  bool padEndsWithTyped = true;
  int releases = 0;
  std::vector<std::string> calls;
  bool chartDemoOn() const override { return demo; }
  QCoro::Task<> runChartNoteCommand(std::string phrase) override {
    calls.push_back("chart " + phrase);
    co_return;
  }
  QCoro::Task<> navigateChartSection(std::string text, bool forwards) override {
    calls.push_back(std::string(forwards ? "section forwards " : "section backwards ") + text);
    co_return;
  }
  bool held() const override { return holding; }
  QCoro::Task<> openByVoice() override {
    calls.push_back("open by voice");
    co_return;
  }
  bool ehrScratchpadMode() const override { return ehr; }
  Hold takeHold() override {
    calls.push_back("hold");
    // Validity is read each time it is asked for, so a test can lose the hold by changing the
    // flag. Releases are counted apart from the calls, which lets a test find a missing or a
    // doubled one.
    return Hold{.valid = [this] { return holdStaysValid; }, .release = [this] { ++releases; }};
  }
  QCoro::Task<> requestOpenOverEhrField() override {
    calls.push_back("open over EHR field");
    co_return;
  }
  bool padHoldsText() const override { return padHasText; }
  QCoro::Task<> openWithCapturedDareduziv() override {
    calls.push_back("open with captured");
    co_return;
  }
  bool replacePadEnding(const Text& ending, const Text& replacement) override {
    calls.push_back("replace \"" + toUtf8(ending) + "\" with \"" + toUtf8(replacement) + "\"");
    // Only the answer is played here: no text changes, so the field fake keeps what was typed
    // whatever is returned.
    return padEndsWithTyped;
  }
};

// Writes what the commit path tells into the routes' list of calls.
class RecordingPadServices final : public CommitServices {
 public:
  // Keeps a reference, so the list must outlive this object. The fixture's base class owns the
  // routes that hold it, and they are destroyed after the derived fixture's own members.
  explicit RecordingPadServices(std::vector<std::string>& calls) : calls_(calls) {}
  bool learningThrows = false;
  List<Macro> macros() const override { return {}; }
  std::string textPathLabel() const override { return "unknown"; }
  void onCommitInjected(const InjectCommitEvent&, const InjectionResult&) override {}
  void onInjection(const InjectCommitEvent&, const InjectionResult&) override {}
  void onScratchpadInjection(const InjectCommitEvent& event, const InjectionResult& result) override {
    calls_.push_back("learn " + toUtf8(event->commitId) + (result->success ? " typed" : " failed"));
    // Thrown after the call was noted, so a failing hook still appears in the list as "learn".
    if (learningThrows) throw std::runtime_error("model busy");
  }
  void afterPadCommit() override { calls_.push_back("after pad commit"); }

 private:
  std::vector<std::string>& calls_;
};

class ScratchpadCommitRoutesTest : public test::SessionEndFixture {
 protected:
  void SetUp() override {
    // Set before the base set-up runs, so that anything built there can already take this fake.
    scratchpadRoutes = routes;
    SessionEndFixture::SetUp();
  }
  void commit(const std::string& id, const std::string& text) {
    engine.event("inject.commit", {{"commit_id", id}, {"text", text}, {"session_id", "s1"}});
    uiruntime::testing::drainEvents();
    // Waits until the queue is empty, for at most 2 s, so the checks after a commit see its
    // finished result. The outcome of the wait is not checked here.
    uiruntime::testing::waitUntil([&] { return controller->queue().pendingJobs() == 0; }, 2s);
  }
  // Counts instead of searching, so that a commit acknowledged twice fails as surely as one never
  // acknowledged.
  std::size_t acks(const std::string& id) const {
    std::size_t n = 0;
    for (const base::Json& ack : engine.sent("inject.ack")) n += ack.value("commit_id", "") == id ? 1 : 0;
    return n;
  }
  std::shared_ptr<RecordingScratchpadRoutes> routes = std::make_shared<RecordingScratchpadRoutes>();
};

TEST_F(ScratchpadCommitRoutesTest, SpokenScratchpadCommandsAreCarriedOutAndNeverTyped) {
  struct Case {
    const char* text;
    bool demo;
    bool held;
    std::string call;
  };
  // Chart phrases arrive in lower case without their punctuation, while section phrases arrive as
  // spoken. "Next box" needs the demo, but "open scratchpad" works without it and stops being a
  // command once the pad is held. An empty call means that the words are ordinary dictation.
  const std::vector<Case> cases{
      {"Open the H P note.", true, false, "chart open the h p note"},
      {"Next box", true, false, "chart next box"},
      {"Go to R.O.S.", true, false, "section forwards Go to R.O.S."},
      {"Previous section.", true, false, "section backwards Previous section."},
      {"Open scratchpad.", false, false, "open by voice"},
      {"Open the scratchpad", true, false, "open by voice"},
      {"Next box", false, false, ""},
      {"Open scratchpad.", false, true, ""},
  };
  startSession();
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    routes->demo = c.demo;
    routes->holding = c.held;
    routes->calls.clear();
    field.calls.clear();
    // A new id for each case keeps the acknowledgement count to this commit alone.
    const std::string id = "pad" + std::to_string(n++);
    commit(id, c.text);
    EXPECT_EQ(routes->calls, c.call.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.call});
    // Exactly one side may act: a command leaves the field untouched, and plain dictation must
    // reach it.
    EXPECT_EQ(field.calls.empty(), !c.call.empty());
    EXPECT_EQ(acks(id), 1u);
  }
}

TEST_F(ScratchpadCommitRoutesTest, InEhrScratchpadModeThePadOpensFirstAndItsHoldIsAlwaysReleased) {
  routes->ehr = true;
  startSession();
  commit("typed", "Lungs clear.");
  EXPECT_EQ(routes->calls, (std::vector<std::string>{"hold", "open over EHR field"}));
  EXPECT_EQ(field.utf8(), "Lungs clear.");
  EXPECT_EQ(routes->releases, 1);

  // The pad is lost after the hold was taken: the words are not typed, yet the commit is still
  // acknowledged and the hold released, which brings the count from 1 to 2.
  routes->holdStaysValid = false;
  commit("lost", "Heart regular.");
  EXPECT_EQ(field.utf8(), "Lungs clear.");
  EXPECT_EQ(acks("lost"), 1u);
  EXPECT_EQ(routes->releases, 2);
}

// The pad-target switch is on: commits go into the pad (the field fake
// plays it), with the Flow and assistant commands reported as the real
// injection recognises them.
class PadCommitPathTest : public ScratchpadCommitRoutesTest {
 protected:
  void SetUp() override {
    orchestratorSeam = reporting;
    commitServices = services;
    scratchpadEdges->padTarget = true;
    ScratchpadCommitRoutesTest::SetUp();
    // Stands in for the activation by setting the controller's Flow session, which the Flow test
    // then reads back.
    editModes->onActivateFlow = [this] { controller->setFlowSession(true); };
    routes->demo = false;
    reporting->commands = {{U"start flow", VoiceCommandAction::flowMode},
                           {U"stop flow", VoiceCommandAction::endFlow},
                           {U"cancel flow", VoiceCommandAction::cancelFlow}};
  }
  // Every acknowledgement of the commit, none of them with timing.
  std::size_t untimedAcks(const std::string& id) const {
    std::size_t n = 0;
    for (const base::Json& ack : engine.sent("inject.ack")) {
      if (ack.value("commit_id", "") != id) continue;
      EXPECT_FALSE(ack.contains("timing"));
      ++n;
    }
    return n;
  }
  void settle() {
    uiruntime::testing::drainEvents();
    uiruntime::testing::waitUntil([&] { return controller->queue().pendingJobs() == 0; }, 2s);
    // Drained again because a job that just finished may have posted further events.
    uiruntime::testing::drainEvents();
  }

  // Wraps the base fixture's orchestrator, so failures set on that one still apply to what is
  // typed through this one.
  std::shared_ptr<test::CommandReportingOrchestrator> reporting =
      std::make_shared<test::CommandReportingOrchestrator>(*orchestrator);
  std::shared_ptr<RecordingPadServices> services = std::make_shared<RecordingPadServices>(routes->calls);
};

TEST_F(PadCommitPathTest, APadCommitIsAcknowledgedOnceWithoutTimingEvenWhenItsTypingFailed) {
  struct Case {
    const char* name;
    const char* text;
    bool padHasText;
    bool fails;
    bool learningThrows;
    std::vector<std::string> calls;
    const char* transcript;
  };
  // The cases share one session and their order matters, since each expected transcript builds on
  // the one before. " Abdomen soft." fails in the third case and adds nothing, then is typed in
  // the fourth and appended once.
  const std::vector<Case> cases{
      {"typed into an empty pad", "Lungs clear.", false, false, false,
       {"learn c0 typed", "after pad commit"}, "Lungs clear."},
      {"the pad opens over its captured text first", " Heart regular.", true, false, false,
       {"learn c1 typed", "open with captured", "after pad commit"}, "Lungs clear. Heart regular."},
      {"a failed typing stays out of the transcript", " Abdomen soft.", false, true, false,
       {"learn c2 failed", "after pad commit"}, "Lungs clear. Heart regular."},
      {"a failing learning hook stops nothing", " Abdomen soft.", false, false, true,
       {"learn c3 typed", "after pad commit"}, "Lungs clear. Heart regular. Abdomen soft."},
      // Neither Flow nor a Flow asked for: the spoken end is passed over.
      {"an end of Flow counts for nothing", " Then stop flow.", false, false, false,
       {"learn c4 typed", "after pad commit"}, "Lungs clear. Heart regular. Abdomen soft. Then stop flow."},
  };
  startSession();
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    routes->calls.clear();
    routes->padHasText = c.padHasText;
    services->learningThrows = c.learningThrows;
    // Applies to one injection only: the next case types normally without a reset.
    if (c.fails) orchestrator->failNextInjectWith = U"insert_failed";
    const std::string id = "c" + std::to_string(n++);
    commit(id, c.text);
    EXPECT_EQ(routes->calls, c.calls);
    EXPECT_EQ(untimedAcks(id), 1u);
    EXPECT_EQ(state().transcript.get(), c.transcript);
    EXPECT_EQ(state().status, DareduzivStatus::active);
    // A pad commit's failure is not the field's: no hint to click a field.
    EXPECT_FALSE(state().errorMessage.has_value());
  }
  // The exception ends in the log with its own text and does not reach the commit's bookkeeping.
  EXPECT_TRUE(logged("Passive learning onScratchpadInjection failed: model busy"));
}

TEST_F(PadCommitPathTest, FlowStartedFromThePadKeepsThePadTextButNotTheTranscript) {
  // The reported command must come first, because clearing the list in the second round is not
  // undone.
  for (const bool commandReported : {true, false}) {
    SCOPED_TRACE(commandReported ? "recognised as the command" : "found in the text");
    if (!commandReported) reporting->commands.clear();
    startSession();
    routes->calls.clear();
    field.reset(U"");
    const std::string id = commandReported ? "sf-command" : "sf-text";
    commit(id, "Knee pain start flow");
    settle();
    EXPECT_TRUE(controller->flowSession());
    EXPECT_EQ(field.utf8(), "Knee pain start flow");
    // The words before "start flow" stay in the pad but do not enter the transcript, which starts
    // empty for Flow.
    EXPECT_EQ(state().transcript.get(), "");
    EXPECT_EQ(routes->calls, (std::vector<std::string>{"learn " + id + " typed", "after pad commit"}));
    EXPECT_EQ(untimedAcks(id), 1u);
    // Flow is switched off and the session cancelled so that the next round does not start inside
    // this one.
    controller->setFlowSession(false);
    uiruntime::testing::awaitTask(controller->cancelDareduziv("hotkey"));
    settle();
  }
}

TEST_F(PadCommitPathTest, AnEndOrCancelOfAFlowAskedForEndsTheCommitBeforeThePadsBookkeeping) {
  for (const char* phrase : {"stop flow", "cancel flow"}) {
    SCOPED_TRACE(phrase);
    startSession();
    // Flow is asked for but not running. That is enough for "stop flow" to count, whereas the same
    // phrase with neither is typed as plain text.
    controller->setFlowPending(true);
    routes->calls.clear();
    const std::string id = std::string("end-") + phrase;
    commit(id, std::string("Done ") + phrase);
    settle();
    // Learning still hears of the typing, but "after pad commit" is missing because the commit
    // ends at the command.
    EXPECT_EQ(routes->calls, std::vector<std::string>{"learn " + id + " typed"});
    EXPECT_EQ(untimedAcks(id), 1u);
    EXPECT_EQ(state().transcript.get(), "");
    EXPECT_NE(state().status, DareduzivStatus::active);
    advance(13s);
    engineStopped("s1");
    settle();
    // The next phrase starts a new session, so this one must first have come back to idle.
    uiruntime::testing::waitUntil([&] { return state().status == DareduzivStatus::idle; }, 2s);
  }
}

TEST_F(PadCommitPathTest, AStartAssistantInThePadTextPutsBackTheWordsBeforeItInThePad) {
  for (const bool endsWithTyped : {true, false}) {
    SCOPED_TRACE(endsWithTyped ? "the pad ends with the commit" : "the pad moved on");
    routes->padEndsWithTyped = endsWithTyped;
    startSession();
    routes->calls.clear();
    field.reset(U"");
    const std::string id = endsWithTyped ? "a-replaced" : "a-kept";
    // The commit is cut at the command: "continue meds" is what the pad should keep, and "make it
    // a list" becomes the instruction. The whole text is 45 characters long, the number the log
    // line gives.
    commit(id, "continue meds start assistant, make it a list");
    settle();
    EXPECT_EQ(routes->calls,
              (std::vector<std::string>{"learn " + id + " typed",
                                        "replace \"continue meds start assistant, make it a list\" with \"continue meds\""}));
    // Compared in both directions, so the line must also be absent when the pad did end with the
    // commit. This relies on that round running first.
    EXPECT_EQ(logged("Contextual edit: scratchpad text does not end with the unmatched injection (45 chars); "
                     "leaving the pad as-is"),
              !endsWithTyped);
    // Nothing is undone in a field.
    EXPECT_EQ(field.utf8(), "continue meds start assistant, make it a list");
    // The edit starts in both rounds: a pad that moved on keeps its text but does not stop the
    // assistant.
    EXPECT_TRUE(controller->contextualEditSession());
    EXPECT_EQ(state().transcript.get(), "make it a list");
    EXPECT_EQ(untimedAcks(id), 1u);
    uiruntime::testing::awaitTask(controller->cancelDareduziv("hotkey"));
    settle();
  }
}

}  // namespace
}  // namespace app
