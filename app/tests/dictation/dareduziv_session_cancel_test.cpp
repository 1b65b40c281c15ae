// The cancel of a dictation session and of a "start assistant" waiting for
// the next press: nothing is kept, nothing reaches the history, no END.
#include <gtest/gtest.h>

#include "app/tests/dictation/fakes/session_end_fixture.h"

namespace app {
namespace {

using namespace std::chrono_literals;
using uiruntime::testing::awaitTask;
using uiruntime::testing::drainEvents;

class SessionCancelTest : public test::SessionEndFixture {};

TEST_F(SessionCancelTest, ACancelWhileIdleDoesNothing) {
  const auto result = awaitTask(controller->cancelDareduziv("hotkey"));
  ASSERT_TRUE(result && result->ok());
  EXPECT_TRUE(logger.messages().empty());
  EXPECT_TRUE(rig.calls.empty());
}

TEST_F(SessionCancelTest, ACancelWhileIdleDropsAPendingAssistantInstruction) {
  for (const bool padOpen : {false, true}) {
    rig.scratchpad.openOrFlushing = padOpen;
    controller->setCarriedAssistantInstruction("make it bullets");
    controller->updateState([](const DareduzivState& s) {
      DareduzivState next = s.copyWith();
      next.assistantInstructionPending = true;
      return next;
    });
    rig.calls.clear();
    const auto result = awaitTask(controller->cancelDareduziv("hotkey"));
    ASSERT_TRUE(result && result->ok());
    EXPECT_FALSE(state().assistantInstructionPending);
    EXPECT_TRUE(logged("Pending \"start assistant\" cancelled before the next press (trigger=hotkey)"));
    EXPECT_TRUE(called("overlay flow inactive "));
    EXPECT_TRUE(called("pad reshow"));
    EXPECT_EQ(called("overlay hide after 0ms"), !padOpen);
    // The next press starts a plain session: nothing is carried.
    EXPECT_EQ(controller->decideCommitRoute(), CommitRoute::dropNotAccepting);
  }
}

TEST_F(SessionCancelTest, ACancelTearsDownAtOnceAndNeverSavesOrSendsEnd) {
  const std::string id = startSession();
  setTranscript("Discard me.");
  const auto result = awaitTask(controller->cancelDareduziv("hotkey", "user_cancel"));
  ASSERT_TRUE(result && result->ok());
  EXPECT_EQ(state().status, Status::idle);
  EXPECT_TRUE(state().transcript.get().empty());
  EXPECT_TRUE(state().injectedChunks.get().empty());
  EXPECT_FALSE(controller->core().sessionRunning());
  EXPECT_EQ(engine.sent("session.stop").size(), 1u);
  EXPECT_TRUE(called("pad discard"));
  EXPECT_TRUE(called("overlay hide after 0ms"));
  EXPECT_EQ(events("CANCEL"), 1);
  EXPECT_EQ(rig.telemetry.errors, (std::vector<std::string>{"cancelled"}));
  EXPECT_TRUE(logged("Dareduziv cancelled — not saved to history"));
  // Late commits of the cancelled session are never typed.
  engine.event("inject.commit", {{"commit_id", "late"}, {"text", "typed anyway"}, {"session_id", id}});
  advance(20s);
  EXPECT_EQ(events("END"), 0);
  EXPECT_EQ(events("FIRST_INJECT"), 0);
  EXPECT_TRUE(records->saved.empty());
  EXPECT_EQ(field.utf8(), "");
}

TEST_F(SessionCancelTest, ANewerStartDuringTheHideKeepsItsState) {
  startSession();
  test::ManualGate hide;
  overlayEdges->holdHide = &hide;
  auto cancelling = controller->cancelDareduziv("hotkey");
  drainEvents();
  auto starting = controller->start({.trigger = "hotkey"});
  engine.answer("session.start", startReply("s2"));
  ASSERT_TRUE(awaitTask(std::move(starting)));
  EXPECT_EQ(state().status, Status::active);
  hide.open();
  const auto result = awaitTask(std::move(cancelling));
  ASSERT_TRUE(result && result->ok());
  EXPECT_EQ(state().status, Status::active);
  EXPECT_TRUE(controller->core().sessionRunning());
  EXPECT_TRUE(logged("Cancel superseded by newer start — leaving its state intact (cancelGen=1 currentGen=2)"));
}

}  // namespace
}  // namespace app
