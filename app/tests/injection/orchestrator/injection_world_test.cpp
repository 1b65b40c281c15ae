// The injection side as the program composes it, over the fake desktop
// host: the real planner, plan executor and orchestrator type commits into
// the field, report the caret to the engine and keep the turn bookkeeping.
#include "app/injection/orchestrator/injection_world.h"

#include <algorithm>
#include <ostream>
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
    return runNow(world.orchestrator().processAndInject(std::move(text), U"hard_pause", std::move(id), {},
                                                        SessionTurn{.order = turn},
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
  bool syncSlice = false;
  InjectionWorld world{{.automation = automation,
                        .transcript = transcript,
                        .engine = engine,
                        .logging = logging.service,
                        .scheduler = scheduler,
                        .syncSliceMode = [this] { return syncSlice; }}};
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

// In the synchronous-slice mode the start of a parameterised command that
// ends a commit after a spoken mark is held, not typed, and the next
// commit completes it.
TEST_F(InjectionWorldTest, ASyncSliceStarterAfterAMarkWaitsForTheNextCommit) {
  syncSlice = true;
  field.placeCaret(5);
  transcript.startSession(false);
  const InjectionResult first = commit(U" knee pain. Select", {10}, 1, U"c1");
  ASSERT_TRUE(first->success) << toUtf8(first->error.value_or(Text()));
  EXPECT_EQ(field.utf8(), "Note: knee pain.");
  const InjectionResult second = commit(U"pain", {}, 2, U"c2");
  ASSERT_TRUE(second->success) << toUtf8(second->error.value_or(Text()));
  EXPECT_EQ(field.utf8(), "Note: knee pain.");
  EXPECT_EQ(field.selectionStart(), 11);
  EXPECT_EQ(field.selectionEnd(), 15);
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

// "Accept all" is a command only while the field still holds a placeholder
// of the tracked macro: once the user has typed over every one, the words
// are dictation.
TEST_F(InjectionWorldTest, AcceptAllIsDictationOnceTheFieldHoldsNoPlaceholderOfTheTrackedMacro) {
  field.reset(U"Note: ", 6);
  transcript.startSession(false);
  test::Running<Outcome<PlaceholderSession>> inserting(world.placeholders().insertMacro(U"Knee {{side}}"));
  for (int step = 0; step < 200 && !inserting.done(); ++step) scheduler.advance(std::chrono::milliseconds(50));
  ASSERT_TRUE(inserting.done() && inserting.result().ok());
  ASSERT_TRUE(world.placeholders().trackedMacro().has_value());
  // The user types the side over the marker.
  field.reset(U"Note: Knee left", 15);
  const InjectionResult result = commit(U"accept all", {}, 1, U"c1");
  ASSERT_TRUE(result->success) << toUtf8(result->error.value_or(Text()));
  EXPECT_NE(field.utf8().find("accept all"), std::string::npos) << field.utf8();
  const std::vector<std::string> lines = logging.messages("VoiceCommand", LogLevel::info);
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "Macro-scoped command \"accept all\" has no fields to accept — treating it as dictation"),
            lines.end());
}

// A block macro's trigger spoken right before an action at the start of a
// commit inserts the macro (the trigger's words are never typed), the words
// after the trigger follow it, and the command runs last. Text before a
// command later in the commit, or before a spoken mark or line break, is
// dictation.
struct MacroBeforeActionCase {
  const char* name;
  Text commit;
  std::vector<std::int64_t> commandPositions;
  std::string typed;
  std::vector<std::string> macroLines;
};

void PrintTo(const MacroBeforeActionCase& c, std::ostream* out) { *out << c.name; }

class MacroBeforeActionTest : public InjectionWorldTest,
                              public ::testing::WithParamInterface<MacroBeforeActionCase> {};

TEST_P(MacroBeforeActionTest, TheMacroIsInsertedAndTheActionRunsAfterIt) {
  const MacroBeforeActionCase& c = GetParam();
  field.placeCaret(5);
  transcript.startSession(false);
  const List<Macro> macros{Macro({.id = 3,
                                  .name = U"Knee exam",
                                  .text = U"Knee: no effusion.\nFull range of motion.",
                                  .audioTrigger = U"knee exam"})};
  // The macro's insertion waits for the field to settle on the scheduler.
  test::Running<InjectionResult> running(world.orchestrator().processAndInject(
      c.commit, U"hard_pause", U"c1", macros, SessionTurn{.order = 1},
      List<std::int64_t>(std::vector<std::int64_t>(c.commandPositions))));
  for (int step = 0; step < 200 && !running.done(); ++step) scheduler.advance(std::chrono::milliseconds(50));
  ASSERT_TRUE(running.done());
  const InjectionResult& result = running.result();
  ASSERT_TRUE(result->success) << toUtf8(result->error.value_or(Text()));
  EXPECT_EQ(field.utf8(), c.typed);
  std::vector<std::string> macroLines;
  for (const std::string& line : logging.messages("TextInjectionOrchestrator", LogLevel::info)) {
    if (line.starts_with("Macro ")) macroLines.push_back(line);
  }
  EXPECT_EQ(macroLines, c.macroLines);
}

INSTANTIATE_TEST_SUITE_P(
    Commits, MacroBeforeActionTest,
    ::testing::Values(
        MacroBeforeActionCase{"TheTriggerAlone", U"knee exam next field", {},
                              "Note:\nKnee: no effusion.\nFull range of motion.",
                              {"Macro \"Knee exam\" inserted from the speech before \"next field\""}},
        MacroBeforeActionCase{"BeforeALineBreak", U"knee exam new line", {}, "Note: knee exam\n", {}},
        MacroBeforeActionCase{"WordsAfterTheTrigger", U"knee exam mild swelling next field", {},
                              "Note:\nKnee: no effusion.\nFull range of motion. Mild swelling",
                              {"Macro \"Knee exam\" inserted from the speech before \"next field\""}},
        MacroBeforeActionCase{"TheTriggerAfterDictation", U"pain, knee exam next field", {4}, "Note: pain, knee exam",
                              {}}),
    [](const ::testing::TestParamInfo<MacroBeforeActionCase>& info) { return std::string(info.param.name); });

// "Accept all fields" is a command only while the tracked macro's range in
// the field still holds a placeholder: once the user typed over it, the
// words are dictation, whatever the macro's records still say.
TEST_F(InjectionWorldTest, AcceptAllFieldsActsOnlyWhileTheFieldHoldsAPlaceholder) {
  const auto settle = [this](auto& running) {
    for (int step = 0; step < 200 && !running.done(); ++step) scheduler.advance(std::chrono::milliseconds(50));
    return running.done();
  };
  for (const bool typedOver : {false, true}) {
    SCOPED_TRACE(typedOver ? "typed over" : "placeholder left");
    field.reset(U"Note:", 5);
    transcript.startSession(false);
    test::Running<Outcome<PlaceholderSession>> inserting(world.placeholders().insertMacro(U"Knee: {{side}} pain"));
    ASSERT_TRUE(settle(inserting));
    ASSERT_TRUE(inserting.result().ok()) << toUtf8(inserting.result().failure().message());
    ASSERT_TRUE(world.placeholders().trackedMacro().has_value());
    if (typedOver) field.reset(U"Note: Knee: left pain", 21);
    test::Running<InjectionResult> committing(world.orchestrator().processAndInject(
        U"accept all fields", U"hard_pause", typedOver ? U"b1" : U"a1", {}, SessionTurn{.order = 1}, List<std::int64_t>()));
    ASSERT_TRUE(settle(committing));
    EXPECT_EQ(field.utf8().find("accept all fields") != std::string::npos, typedOver) << field.utf8();
    EXPECT_EQ(field.utf8().find("{{"), std::string::npos) << field.utf8();
  }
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

// The user moves the caret right after the field was read for the plan:
// the hand-off reads the field again before anything is typed, so the
// words go where the caret went, also for a plan made at once.
TEST_F(InjectionWorldTest, ACaretMovedAfterThePlanningReadIsFollowed) {
  struct Case {
    const char* name;
    Text commit;
    std::vector<std::int64_t> commandPositions;
    std::string typed;
  };
  const std::vector<Case> cases{
      {"text", U"knee pain", {}, "Note: knee pain x"},
      {"text and spoken marks", U"knee pain, mild.", {9, 15}, "Note: knee pain, mild. x"},
  };
  std::int64_t turn = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    field.reset(U"Note: x");
    transcript.startSession(false);
    host.fail("getFocusedTextInfo", {.after = [](test::FakeField& f) { f.placeCaret(5); }});
    ++turn;
    const InjectionResult result = commit(c.commit, c.commandPositions, turn, toText("c" + std::to_string(turn)));
    ASSERT_TRUE(result->success) << toUtf8(result->error.value_or(Text()));
    EXPECT_EQ(field.utf8(), c.typed);
  }
}

}  // namespace
}  // namespace app
