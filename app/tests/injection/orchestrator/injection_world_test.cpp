// The injection side as the program composes it, over the fake desktop
// host: the real planner, plan executor and orchestrator type commits into
// the field, report the caret to the engine and keep the turn bookkeeping.
#include "app/injection/orchestrator/injection_world.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/tests/core/fakes/fake_scheduler.h"
#include "app/tests/injection/execute/execute_rig.h"
#include "uiruntime/channel/channel_args.h"

namespace app {
namespace {

using test::FakeUiAutomationHost;
using test::runNow;

struct InjectionWorldTest : ::testing::Test {
  InjectionResult commit(Text text, std::vector<std::int64_t> positions, std::int64_t turn, Text id) {
    return runNow(world.orchestrator().processAndInject(std::move(text), U"hard_pause", std::move(id), {}, turn,
                                                        List<std::int64_t>(std::move(positions))));
  }

  test::RecordedLogging logging;
  test::FakeField field{U"Note:"};
  FakeUiAutomationHost host{field};
  std::shared_ptr<TextDatasource> datasource = std::make_shared<LocalTextDatasource>(host.invoke());
  TextAutomation automation{[this] { return datasource; }, logging.service};
  TranscriptProcessor transcript{logging.service};
  test::RecordingEngineLink engine;
  test::FakeScheduler scheduler;
  InjectionWorld world{{.automation = automation,
                        .transcript = transcript,
                        .engine = engine,
                        .logging = logging.service,
                        .scheduler = scheduler}};
};

TEST_F(InjectionWorldTest, ACommitReachesTheFieldThroughEveryStage) {
  field.placeCaret(5);
  transcript.startSession(false);
  const InjectionResult result = commit(U"knee pain, mild.", {}, 1, U"c1");
  ASSERT_TRUE(result->success) << toUtf8(result->error.value_or(Text()));
  EXPECT_EQ(field.utf8(), "Note: knee pain, mild.");
  std::vector<std::string> stages;
  for (const auto& [name, ms] : result->stageDurations->view()) stages.push_back(toUtf8(name));
  EXPECT_EQ(stages, (std::vector<std::string>{"focus_read", "planning", "tail_restore", "native_insert"}));
  ASSERT_EQ(result->trackedWindows.size(), 1u);
  EXPECT_EQ(result->trackedWindows[0]->start, 5);
  EXPECT_EQ(toUtf8(result->trackedWindows[0]->afterText), " knee pain, mild.");
  ASSERT_FALSE(engine.caretReports.empty());
  EXPECT_EQ(toUtf8(engine.caretReports.back().afterCommitId), "c1");
  EXPECT_EQ(world.orchestrator().turns().commitIds(1), std::vector<Text>{U"c1"});
  EXPECT_EQ(world.ledger().turnRange(1), (std::optional<std::pair<std::int64_t, std::int64_t>>{{5, 22}}));
}

TEST_F(InjectionWorldTest, AWriteThatFailsMidPlanLeavesAWindowOfWhatWentIn) {
  field.placeCaret(5);
  transcript.startSession(false);
  ASSERT_TRUE(commit(U"knee pain", {}, 2, U"c1")->success);
  host.fail("insertText", {});
  host.fail("insertText", {});
  host.falseReply("insertText");
  const InjectionResult result = commit(U"mild, swelling", {4}, 2, U"c2");
  EXPECT_FALSE(result->success);
  ASSERT_FALSE(result->injectedText.empty());
  EXPECT_EQ(field.utf8(), "Note: knee pain" + toUtf8(result->injectedText));
  ASSERT_EQ(result->trackedWindows.size(), 1u);
  EXPECT_EQ(result->trackedWindows[0]->afterText, result->injectedText);
  EXPECT_TRUE(world.orchestrator().turns().isDisqualified(2));
  EXPECT_FALSE(world.ledger().turnRange(2).has_value());
}

// The placeholder navigation leaves a field with the chord bound at the
// press, not the one bound when the world was made.
TEST_F(InjectionWorldTest, PlaceholderNavigationPressesTheChordBoundAtThePress) {
  FieldNavigationKeys keys;
  InjectionWorld bound{{.automation = automation,
                        .transcript = transcript,
                        .engine = engine,
                        .logging = logging.service,
                        .scheduler = scheduler,
                        .fieldNavigationKeys = [&keys] { return keys; }}};
  ASSERT_TRUE(runNow(bound.placeholders().sendFieldNavigationKey(true)).ok());
  keys = FieldNavigationKeys({.next = FieldNavigationKey({.virtualKeyCode = 'J', .ctrl = true})});
  ASSERT_TRUE(runNow(bound.placeholders().sendFieldNavigationKey(true)).ok());
  std::vector<std::pair<int, bool>> pressed;
  for (const auto& call : host.callsOf("simulateKeyPress")) {
    const auto* map = uiruntime::ArgumentMap(call.arguments);
    pressed.emplace_back(uiruntime::ReadMapInt(map, "vkCode", 0), uiruntime::ReadMapBool(map, "ctrl"));
  }
  EXPECT_EQ(pressed, (std::vector<std::pair<int, bool>>{{0x09, false}, {'J', true}}));
}

}  // namespace
}  // namespace app
