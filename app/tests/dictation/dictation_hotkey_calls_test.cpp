// The Flow and undo hotkeys over the controller and the real edit modes:
// what the Flow hotkey does in each state of the session, and the undo of
// the newest fill or edit with its record kept or dropped.
#include "app/dictation/dictation_hotkey_calls.h"

#include <algorithm>
#include <array>
#include <optional>

#include <gtest/gtest.h>

#include "app/tests/dictation/fakes/edit_modes_fixture.h"

namespace app {
namespace {

using uiruntime::testing::drainEvents;

// Runs the event loop until the undo ends; false when the deadline passed.
bool ended(QCoro::Task<> task) {
  auto done = std::make_shared<bool>(false);
  auto watcher = task.then([done] { *done = true; });
  return uiruntime::testing::waitUntil([&] { return *done; });
}

class DictationHotkeyCallsTest : public test::EditModesFixture {
 protected:
  void SetUp() override {
    EditModesFixture::SetUp();
    hotkeys.emplace(DictationHotkeyDeps{
        .controller = *controller,
        .editModes = *modes,
        .detached = rig.detached,
        .logger = logger,
        .debug = [this](std::string_view line) { debugLines.emplace_back(line); },
        .inAppTargetTakesFlowHotkey = [this] { return inAppTakes; },
        .scratchpadCapturing = [this] { return capturing; },
    });
  }
  // A Flow session that fills the template into the field (a fresh fill,
  // not the re-run of the one before).
  void fillTemplate() {
    modes->clearRerunSession();
    startSession();
    tracked = test::templateMacro();
    modes->activateFlow();
    commit("fill-" + std::to_string(++fills), "bp 120/80 plan rest");
    stopAndEnd();
    ASSERT_EQ(field.text(), U"BP: 120/80\nPlan: rest");
    ASSERT_TRUE(modes->lastFlowFill().has_value());
  }

  int fills = 0;
  bool inAppTakes = false;
  bool capturing = false;
  std::optional<DictationHotkeyCalls> hotkeys;
};

TEST_F(DictationHotkeyCallsTest, TheFlowHotkeyStartsStopsOrMarksFlowPending) {
  struct Case {
    const char* name;
    bool active;
    bool capturing;
    bool inAppTakes;
    Status after;
    bool flowPendingShown;
  };
  const std::array cases{
      Case{"active while the scratchpad captures", true, true, false, Status::active, true},
      Case{"active", true, false, false, Status::stopping, false},
      Case{"an in-app field takes it", true, false, true, Status::active, false},
  };
  for (const Case& c : cases) {
    if (state().status != Status::active) startSession();
    capturing = c.capturing;
    inAppTakes = c.inAppTakes;
    rig.calls.clear();
    hotkeys->onFlowHotkey();
    drainEvents();
    EXPECT_EQ(state().status, c.after) << c.name;
    EXPECT_EQ(called("overlay flow pending Flow"), c.flowPendingShown) << c.name;
    if (c.flowPendingShown) {
      EXPECT_TRUE(controller->flowPending()) << c.name;
    }
    if (state().status == Status::stopping) engineEnds(sessionId());
  }
}

TEST_F(DictationHotkeyCallsTest, TheFlowHotkeyWhileIdleStartsAFlowSession) {
  engine.connect();
  hotkeys->onFlowHotkey();
  engine.answer("session.start", startReply("s1"));
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return state().status == Status::active; }));
  ASSERT_EQ(engine.sent("session.start").size(), 1u);
  EXPECT_TRUE(called("overlay flow pending Autofill"));
  EXPECT_TRUE(logged("Flow pending: waiting for macro insertion or \"flow mode\""));
}

TEST_F(DictationHotkeyCallsTest, DuringTheScratchpadsCaptureATrackedMacroAttachesAtOnce) {
  startSession();
  capturing = true;
  tracked = test::templateMacro();
  hotkeys->onFlowHotkey();
  EXPECT_TRUE(state().flowActive);
  EXPECT_FALSE(called("overlay flow pending Flow"));
}

TEST_F(DictationHotkeyCallsTest, UndoingTheFillKeepsTheRecordOnlyAfterATransientFailure) {
  struct Case {
    const char* name;
    bool userTypedInside;
    bool readFails;
    const char* line;
    bool kept;
    bool restored;
  };
  const std::array cases{
      Case{"untouched", false, false, "Flow fill undone", false, true},
      Case{"typed inside", true, false, "Flow undo stale — clearing", false, false},
      Case{"field unreadable", false, true, "Flow undo failed (transient) — retainable", true, false},
  };
  for (const Case& c : cases) {
    field.reset(test::kTemplate);
    fillTemplate();
    if (c.userTypedInside) field.replace(4, 7, U"999");
    automation->readFails = c.readFails;
    logger.clear();
    ASSERT_TRUE(ended(hotkeys->undoFlowFill())) << c.name;
    automation->readFails = false;
    EXPECT_TRUE(logged(c.line)) << c.name;
    EXPECT_EQ(modes->lastFlowFill().has_value(), c.kept) << c.name;
    EXPECT_EQ(field.text() == Text(test::kTemplate), c.restored) << c.name;
  }
  modes->clearLastFlowFill();
  ASSERT_TRUE(ended(hotkeys->undoFlowFill()));
  EXPECT_TRUE(logged("No Flow fill to undo"));
  EXPECT_EQ(std::count(debugLines.begin(), debugLines.end(), "Undo Flow fill requested"), 4);
}

TEST_F(DictationHotkeyCallsTest, UndoingTheContextualEditRestoresTheLinesOnce) {
  field.reset(U"cough\nfever");
  const std::string id = startSession();
  controller->setContextualEditSession(true);
  commit("c1", "into bullets apply edit");
  engineEnds(id);
  ASSERT_EQ(field.text(), U"\u2022 cough\n\u2022 fever");
  ASSERT_TRUE(ended(hotkeys->undoContextualEdit()));
  EXPECT_TRUE(logged("Contextual edit undone"));
  EXPECT_EQ(field.text(), U"cough\nfever");
  EXPECT_FALSE(modes->lastContextualEdit().has_value());
  ASSERT_TRUE(ended(hotkeys->undoContextualEdit()));
  EXPECT_TRUE(logged("No contextual edit to undo"));
}

}  // namespace
}  // namespace app
