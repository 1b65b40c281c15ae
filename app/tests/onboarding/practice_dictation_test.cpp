// Dictation reaches the tours' practice area through the in-app text
// target: the real registry under a real dictation controller, the engine
// scripted, so what the engine commits is what the practice field gets.
#include <memory>

#include <gtest/gtest.h>

#include "app/onboarding/practice_area.h"
#include "app/tests/core/fakes/fake_scheduler.h"
#include "app/tests/dictation/fakes/session_end_fixture.h"
#include "uiruntime/tests/support/event_wait.h"

namespace app {
namespace {

using namespace std::chrono_literals;
using uiruntime::testing::drainEvents;
using uiruntime::testing::waitUntil;

class PracticeDictationTest : public test::SessionEndFixture {
 protected:
  void SetUp() override {
    inAppSeam = registry;
    test::SessionEndFixture::SetUp();
  }
  void commit(const std::string& id, const std::string& text, std::int64_t spokenAt) {
    engine.event("inject.commit", {{"commit_id", id},
                                   {"text", text},
                                   {"session_id", "s1"},
                                   {"boundary_kind", "sentence_end"},
                                   {"last_speech_frame_ts_ms", spokenAt}});
    drainEvents();
    waitUntil([&] { return controller->queue().pendingJobs() == 0; }, 2s);
  }
  std::unique_ptr<PracticeArea> area(ScratchpadPractice& panel) {
    return std::make_unique<PracticeArea>(*registry, [this] { return now; },
                                          [&panel](const Text& text) { panel.dictated(text); });
  }

  std::int64_t now = 10'000;
  std::shared_ptr<InAppTextTargetRegistry> registry =
      std::make_shared<InAppTextTargetRegistry>([] { return true; });
  test::FakeScheduler scheduler;
  TourPracticeText practiceText;
};

TEST_F(PracticeDictationTest, CommitsReachTheAreasFieldAndNothingIsTypedElsewhere) {
  startSession();
  ScratchpadPractice panel(scheduler, practiceText, {}, {});
  auto shown = area(panel);
  int startAsked = 0;
  shown->shown([&startAsked] { ++startAsked; });
  shown->shown([&startAsked] { ++startAsked; });
  EXPECT_EQ(startAsked, 1);
  // Spoken before the area opened (by more than 250 ms): never delivered.
  commit("old", "Spoken before.", 9'500);
  commit("c1", " Hello.", 9'900);
  commit("c2", "there", 10'400);
  EXPECT_EQ(panel.text(), U"Hello there");
  EXPECT_EQ(practiceText.text(), U"Hello there");
  EXPECT_TRUE(field.utf8().empty());
}

TEST_F(PracticeDictationTest, AnAreaLeavingAfterANewerOneRegisteredLeavesTheNewerHandler) {
  startSession();
  ScratchpadPractice first(scheduler, practiceText, {}, {});
  ScratchpadPractice second(scheduler, practiceText, {}, {});
  auto older = area(first);
  auto newer = area(second);
  older.reset();
  EXPECT_TRUE(newer->ownsTarget());
  commit("c1", "For the newer field.", 10'100);
  EXPECT_EQ(second.text(), U"For the newer field");
  EXPECT_TRUE(first.text().empty());
  // With no area left, the user's own dictation goes on into their field.
  newer.reset();
  EXPECT_FALSE(registry->hasHandler());
  commit("c2", "After it closed.", 10'200);
  EXPECT_EQ(field.utf8(), "After it closed.");
  EXPECT_EQ(second.text(), U"For the newer field");
}

}  // namespace
}  // namespace app
