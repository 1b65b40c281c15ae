// The dictation at a change of the signed-in account: before it, a running
// session ends as its stop ends it and the change waits for its save; at
// it, whatever of a session is left is dropped, and an end still under way
// files nothing more for the next account.
#include <gtest/gtest.h>

#include <memory>

#include "app/tests/dictation/fakes/session_end_fixture.h"

namespace app {
namespace {

using namespace std::chrono_literals;
using uiruntime::testing::awaitTask;
using uiruntime::testing::drainEvents;

class AccountChangeTest : public test::SessionEndFixture {
 protected:
  // The task run to its end in the background; `done` set then.
  void runInBackground(QCoro::Task<> task) {
    done = false;
    watcher_ = std::make_unique<QCoro::Task<>>(task.then([this] { done = true; }));
  }
  bool done = false;

 private:
  std::unique_ptr<QCoro::Task<>> watcher_;
};

TEST_F(AccountChangeTest, TheChangeWaitsUntilTheRunningDictationIsStoppedAndSaved) {
  const std::string id = startSession();
  setTranscript("Ann Example reports chest pain.");
  runInBackground(controller->endForAccountChange("logout"));
  drainEvents();
  ASSERT_EQ(engine.sent("session.stop").size(), 1u);
  EXPECT_FALSE(done) << "the change went on before the engine drained the session";
  engineStopped(id);
  drainEvents();
  EXPECT_FALSE(done) << "the change went on before the session was saved";
  engineStats(id, 1);
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return done; }));
  ASSERT_EQ(records->saved.size(), 1u);
  EXPECT_EQ(records->saved[0].text, "Ann Example reports chest pain.");
  EXPECT_EQ(events("END"), 1);
  EXPECT_EQ(state().status, Status::idle);
  EXPECT_EQ(controller->endsUnderWay().count(), 0u);
}

// A stop already draining when the change comes is waited for too; with
// nothing running the change goes on at once.
TEST_F(AccountChangeTest, AStopAlreadyUnderWayIsWaitedForAndAnIdleOneIsNot) {
  runInBackground(controller->endForAccountChange("logout"));
  EXPECT_TRUE(uiruntime::testing::waitUntil([&] { return done; })) << "an idle controller held the change up";
  const std::string id = startSession();
  setTranscript("Chest clear.");
  controller->stopDareduziv("hotkey");
  drainEvents();
  ASSERT_EQ(state().status, Status::stopping);
  runInBackground(controller->endForAccountChange("logout"));
  drainEvents();
  EXPECT_EQ(engine.sent("session.stop").size(), 1u) << "a second stop was sent";
  EXPECT_FALSE(done);
  engineStopped(id);
  engineStats(id, 1);
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return done; }));
  EXPECT_EQ(records->saved.size(), 1u);
}

// The account changed while the stop waited for the session's statistics
// (the change did not wait, or gave up waiting): the history save and what
// follows it are not made for whoever is signed in now.
TEST_F(AccountChangeTest, AnEndStillUnderWayAtTheChangeSavesNothingMore) {
  const std::string id = startSession();
  setTranscript("Ann Example reports chest pain.");
  auto stop = controller->runStop("hotkey");
  drainEvents();
  engineStopped(id);
  drainEvents();
  ASSERT_EQ(events("END"), 1) << "the END of the account that dictated goes out at the stop";
  controller->dropForAccountChange();
  engineStats(id, 1);
  const auto result = awaitTask(std::move(stop));
  ASSERT_TRUE(result && result->ok());
  EXPECT_TRUE(records->saved.empty());
  EXPECT_EQ(records->reloads, 0);
  EXPECT_TRUE(logged("The signed-in account changed since session " + id + " ended \u2014 the rest of its end is dropped"));
}

// Whatever of a session is still there at the change goes unsaved: the
// engine is told to stop, nothing is filed, a late commit is not typed
// into the next account's field, and the published state starts afresh.
TEST_F(AccountChangeTest, ASessionStillThereAtTheChangeIsDroppedAndItsLateCommitsAreNotTyped) {
  const std::string id = startSession();
  setTranscript("Ann Example reports chest pain.");
  controller->dropForAccountChange();
  controller->resetPublishedState();
  EXPECT_EQ(engine.sent("session.stop").size(), 1u);
  EXPECT_EQ(state().status, Status::idle);
  EXPECT_EQ(state().transcript.get(), "");
  EXPECT_FALSE(controller->core().sessionRunning());
  EXPECT_TRUE(called("overlay hide after 0ms"));
  engine.event("inject.commit", {{"commit_id", "late"}, {"text", "since Monday"}, {"session_id", id}});
  engineStopped(id);
  engineStats(id, 1);
  advance(20s);
  EXPECT_EQ(field.utf8(), "");
  EXPECT_TRUE(records->saved.empty());
  EXPECT_EQ(events("END"), 0);
  EXPECT_EQ(events("CANCEL"), 0);
  EXPECT_EQ(controller->tracker().current().dareduzivId, std::nullopt);
}

}  // namespace
}  // namespace app
