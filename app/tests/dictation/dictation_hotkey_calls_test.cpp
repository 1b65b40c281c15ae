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
  bool capturing = false;
  std::optional<DictationHotkeyCalls> hotkeys;
};

TEST_F(DictationHotkeyCallsTest, TheFlowHotkeyStartsStopsOrMarksFlowPending) {
  struct Case {
    const char* name;
    bool active;
    bool capturing;
    Status after;
    bool flowPendingShown;
  };
  const std::array cases{
      Case{"active while the scratchpad captures", true, true, Status::active, true},
      Case{"active", true, false, Status::stopping, false},
  };
  for (const Case& c : cases) {
    if (state().status != Status::active) startSession();
    capturing = c.capturing;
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
    // The level it is written at: debug, or the logger's warning.
    bool warning;
    bool kept;
    bool restored;
  };
  const std::array cases{
      Case{"untouched", false, false, "Flow fill undone", false, false, true},
      Case{"typed inside", true, false, "Flow undo stale — clearing", true, false, false},
      Case{"field unreadable", false, true, "Flow undo failed (transient) — retainable", true, true, false},
  };
  for (const Case& c : cases) {
    field.reset(test::kTemplate);
    fillTemplate();
    if (c.userTypedInside) field.replace(4, 7, U"999");
    automation->readFails = c.readFails;
    logger.clear();
    debugLines.clear();
    ASSERT_TRUE(ended(hotkeys->undoFlowFill())) << c.name;
    automation->readFails = false;
    if (c.warning) {
      const std::vector<test::LogEntry> warnings = logger.at(test::LogEntry::Level::warning);
      EXPECT_TRUE(std::any_of(warnings.begin(), warnings.end(),
                              [&](const test::LogEntry& e) { return e.message == c.line && e.tag == "HotkeyOrch"; }))
          << c.name;
    } else {
      EXPECT_EQ(debugCount(c.line), 1) << c.name;
    }
    EXPECT_EQ(modes->lastFlowFill().has_value(), c.kept) << c.name;
    EXPECT_EQ(field.text() == Text(test::kTemplate), c.restored) << c.name;
  }
  modes->clearLastFlowFill();
  debugLines.clear();
  ASSERT_TRUE(ended(hotkeys->undoFlowFill()));
  EXPECT_EQ(debugLines, (std::vector<std::string>{"Undo Flow fill requested", "No Flow fill to undo"}));
}

TEST_F(DictationHotkeyCallsTest, UndoingTheContextualEditRestoresTheLinesOnce) {
  field.reset(U"cough\nfever");
  const std::string id = startSession();
  controller->setContextualEditSession(true);
  commit("c1", "into bullets apply edit");
  engineEnds(id);
  ASSERT_EQ(field.text(), U"\u2022 cough\n\u2022 fever");
  ASSERT_TRUE(ended(hotkeys->undoContextualEdit()));
  EXPECT_EQ(debugCount("Contextual edit undone"), 1);
  EXPECT_EQ(field.text(), U"cough\nfever");
  EXPECT_FALSE(modes->lastContextualEdit().has_value());
  ASSERT_TRUE(ended(hotkeys->undoContextualEdit()));
  EXPECT_EQ(debugCount("No contextual edit to undo"), 1);
}

}  // namespace
}  // namespace app
