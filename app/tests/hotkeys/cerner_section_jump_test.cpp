// The demo's section jump on the scratchpad controller: thirteen Tabs in
// one batch (Shift held backward) on the dictation target's automation,
// Ctrl+End when the batch fails, the overlay's warning naming the
// direction when that fails too; nothing at all while the demo is off or
// the pad keeps the keyboard.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/scratchpad/scratchpad_controller.h"
#include "app/tests/engine_link/fakes/fake_link.h"
#include "app/tests/scratchpad/fakes/scripted_pad.h"
#include "app/tests/store/db/fakes/capturing_logger.h"
#include "uiruntime/tests/support/event_wait.h"

namespace app {
namespace {

// Key presses recorded; the batch and the single press fail as scripted.
class ScriptedKeys final : public TextAutomationSeam {
 public:
  // The same list is shared with the pad, the buffer and the overlay, so one sequence shows the
  // order of calls across all of them.
  explicit ScriptedKeys(std::vector<std::string>& calls) : calls_(calls) {}
  // Reports no focused field. This method and the two below record nothing, so a call to them
  // would not show up in the expected sequences.
  QCoro::Task<std::optional<FocusedTextInfo>> getFocusedTextInfo(std::optional<std::int64_t>,
                                                                 std::optional<std::int64_t>) override {
    co_return std::nullopt;
  }
  QCoro::Task<Outcome<Unit>> insertText(Text) override { co_return Unit{}; }
  QCoro::Task<Outcome<Unit>> moveCaretTo(std::int64_t) override { co_return Unit{}; }
  // The press is recorded before the scripted failure, so a failed attempt still appears in the
  // sequence. The last flag is not recorded.
  QCoro::Task<Outcome<Unit>> simulateKeyPress(int key, bool ctrl, bool shift, bool) override {
    calls_.push_back("key " + std::to_string(key) + (ctrl ? " ctrl" : "") + (shift ? " shift" : ""));
    if (pressFails) co_return makeFailure<TextAutomationFailure>("Simulate key press returned false");
    co_return Unit{};
  }
  // Shift comes before Ctrl in this signature, while the single press takes Ctrl first. The
  // recorded text names Ctrl first in both.
  QCoro::Task<Outcome<Unit>> simulateKeyPressBatch(int key, int count, bool shift, bool ctrl) override {
    calls_.push_back("keys " + std::to_string(key) + " x" + std::to_string(count) + (ctrl ? " ctrl" : "") +
                     (shift ? " shift" : ""));
    // This text appears in no expected warning: when both attempts fail, the log carries the
    // single press's message.
    if (batchFails) co_return makeFailure<TextAutomationFailure>("Per-press fallback failed at step 4/13 for vk=9");
    co_return Unit{};
  }
  bool batchFails = false;
  bool pressFails = false;

 private:
  std::vector<std::string>& calls_;
};

class CernerSectionJumpTest : public ::testing::Test {
 protected:
  // Moves the clock on and empties the event queue so that pending work can finish while the
  // fixture's members still exist.
  void TearDown() override {
    clock.advance(std::chrono::seconds(60));
    uiruntime::testing::drainEvents();
  }

  std::vector<std::string> calls;
  test::ScriptedPad pad{calls};
  test::ScriptedPadBuffer buffer{calls};
  test::ScriptedPadOverlay overlay{calls};
  // The fixture keeps its own share, so a row can change the failure flags after the controller
  // has received the object.
  std::shared_ptr<ScriptedKeys> keys = std::make_shared<ScriptedKeys>(calls);
  test::FakeEngineClock clock;
  DetachedTasks detached;
  test::CapturingLogger logger;
  // Declared last, since it is built from the fakes above and must be destroyed before them.
  ScratchpadController controller{{pad, buffer, overlay, keys, clock, detached, logger}};
};

TEST_F(CernerSectionJumpTest, AJumpSendsItsTabsOrFallsBackToCtrlEnd) {
  struct Case {
    const char* name;
    bool demo;
    // False makes the pad keep the keyboard: the sequence then ends at "yield keyboard", and no
    // key is sent.
    bool mayNavigate;
    bool backward;
    bool batchFails;
    bool pressFails;
    // True when either the batch or the Ctrl+End press succeeds, so a caller cannot tell from it
    // which one was used.
    bool result;
    std::vector<std::string> expected;
    // Log warnings only; the overlay's warning is part of the call sequence.
    std::vector<std::string> warnings;
  };
  const std::vector<Case> cases{
      {"next section", true, true, false, false, false, true, {"yield keyboard", "keys 9 x13"}, {}},
      {"previous section", true, true, true, false, false, true, {"yield keyboard", "keys 9 x13 shift"}, {}},
      {"the batch fails: Ctrl+End instead", true, true, false, true, false, true,
       {"yield keyboard", "keys 9 x13", "key 35 ctrl"}, {}},
      {"both fail going back", true, true, true, true, true, false,
       {"yield keyboard", "keys 9 x13 shift", "key 35 ctrl", "overlay warning Could not move to the previous section"},
       {"Cerner demo section navigation failed: Simulate key press returned false"}},
      {"both fail going on", true, true, false, true, true, false,
       {"yield keyboard", "keys 9 x13", "key 35 ctrl", "overlay warning Could not move to the next section"},
       {"Cerner demo section navigation failed: Simulate key press returned false"}},
      {"the pad keeps the keyboard", true, false, false, false, false, false, {"yield keyboard"}, {}},
      {"the demo is off", false, true, false, false, false, false, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All rows share one fixture, so the records are cleared and every flag is set again each
    // time.
    calls.clear();
    logger.clear();
    pad.demoOn = c.demo;
    pad.mayNavigate = c.mayNavigate;
    keys->batchFails = c.batchFails;
    keys->pressFails = c.pressFails;
    auto jump = controller.jumpCernerSection(c.backward);
    // Compared as an optional, so an empty result does not pass for a jump that returned false.
    EXPECT_EQ(uiruntime::testing::awaitTask(std::move(jump)), std::optional<bool>(c.result));
    // Lets work still queued after the task's result reach the records before they are compared.
    uiruntime::testing::drainEvents();
    // The whole sequence must match in order, so an extra call fails the row too; with the demo
    // off it has to be empty.
    EXPECT_EQ(calls, c.expected);
    std::vector<std::string> warnings;
    for (const test::LogEntry& entry : logger.at(test::LogEntry::Level::warning)) warnings.push_back(entry.message);
    EXPECT_EQ(warnings, c.warnings);
  }
}

}  // namespace
}  // namespace app
