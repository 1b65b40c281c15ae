// Waits that end at the world's end: the frame unwinds inside the end with
// WorldEnded, a wait made after the end does not suspend, and a wait whose
// own event came first is untouched by a later end.
#include "app/store/db/world_end.h"

#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

namespace app::test {
namespace {

QCoro::Task<> awaitOne(EndableWait& wait, bool& ended, bool& done) {
  try {
    EndableWait::Awaiter until = wait.awaiter();
    co_await until;
  } catch (const WorldEnded&) {
    ended = true;
  }
  done = true;
}

TEST(WorldEnd, AWaitEndsAtTheFirstOfItsEventAndTheWorldsEnd) {
  struct Case {
    const char* name;
    bool raiseBeforeTheWait;
    bool finishFirst;
    bool ended;
  };
  const Case cases[] = {
      {"its event first, then the end", false, true, false},
      {"the end while it waits", false, false, true},
      {"made after the end", true, false, true},
  };
  for (const Case& c : cases) {
    WorldEnd end;
    if (c.raiseBeforeTheWait) end.raise();
    EndableWait wait(&end);
    std::function<void()> finish = wait.finisher();
    bool ended = false;
    bool done = false;
    QCoro::Task<> task = awaitOne(wait, ended, done);
    EXPECT_EQ(done, c.raiseBeforeTheWait) << c.name;
    if (c.finishFirst) finish();
    end.raise();
    // Either way the frame has ended before the end returns.
    EXPECT_TRUE(done) << c.name;
    EXPECT_EQ(ended, c.ended) << c.name;
    // A late event does nothing.
    finish();
  }
}

TEST(WorldEnd, OnlyItsOwnEndIsNotAFailure) {
  EXPECT_TRUE(isWorldEnded(std::make_exception_ptr(WorldEnded())));
  EXPECT_FALSE(isWorldEnded(std::make_exception_ptr(std::runtime_error("the engine is shutting down"))));
  EXPECT_FALSE(isWorldEnded(nullptr));
}

}  // namespace
}  // namespace app::test
