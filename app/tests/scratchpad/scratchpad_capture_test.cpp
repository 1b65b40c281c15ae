// The pad's capture on the fake clock: a session's start, the pad armed
// when the dictation loses its field and stood down when the field comes
// back before anything was dictated, an import that keeps the pad armed,
// and the focus watch's time-out while the pad stays open.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/scratchpad/scratchpad_controller.h"
#include "app/tests/scratchpad/fakes/scratchpad_rig.h"

namespace app {
namespace {

using namespace std::chrono_literals;
using test::LogEntry;

FocusedSelectionInfo eligibleField(Text key, std::int64_t window) {
  FocusedSelectionInfoFields fields;
  fields.focusKey = std::move(key);
  fields.rootWindowHandle = window;
  fields.isTextField = true;
  fields.canReplaceSelection = true;
  return FocusedSelectionInfo(std::move(fields));
}

class ScratchpadCaptureTest : public test::ScratchpadRig {
 protected:
  bool called(const std::string& call) const { return std::find(calls.begin(), calls.end(), call) != calls.end(); }
  std::vector<std::string> infos() const {
    std::vector<std::string> out;
    for (const LogEntry& entry : logger.at(LogEntry::Level::info)) out.push_back(entry.message);
    return out;
  }
  bool logged(const std::string& line) const {
    const std::vector<std::string> all = infos();
    return std::find(all.begin(), all.end(), line) != all.end();
  }
  // A capture whose first evaluation found `start`, made the anchor.
  void captureOver(std::optional<FocusedSelectionInfo> start) {
    padEnabled = true;
    focused = std::move(start);
    controller.beginCapture(false, false);
    advance(FocusWatcher::kDebounce);
  }
  void focus(std::optional<FocusedSelectionInfo> element) {
    focused = std::move(element);
    focusChanged();
    advance(FocusWatcher::kDebounce);
  }
  void focusNothing() { focus(std::nullopt); }

  const FocusedSelectionInfo chart = eligibleField(U"emr|type:50004|name:Note", 11);
  const FocusedSelectionInfo other = eligibleField(U"mail|type:50004|name:To", 22);
  static constexpr const char* kArmed =
      "Scratchpad armed \u2014 no focused or anchored field to put dictation in; collecting quietly until something is "
      "dictated";
  static constexpr const char* kStoodDown =
      "Scratchpad stood down \u2014 a field was focused again before anything was dictated";
};

TEST_F(ScratchpadCaptureTest, TheStartEnablesThePadUnlessASessionBypassesIt) {
  struct Row {
    const char* name;
    bool everyDareduziv;
    bool padEnabled;
    bool bypass;
    bool handoff;
    bool enabled;
  };
  const Row rows[] = {
      {"pad setting", false, true, false, false, true},
      {"every dictation", true, false, false, false, true},
      {"neither", false, false, false, false, false},
      {"contextual edit", false, true, true, false, false},
      {"Flow handoff", true, true, false, true, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    calls.clear();
    everyDareduziv = row.everyDareduziv;
    padEnabled = row.padEnabled;
    controller.beginCapture(row.bypass, row.handoff);
    uiruntime::testing::drainEvents();
    EXPECT_EQ(controller.state()->enabled, row.enabled);
    EXPECT_TRUE(controller.state()->capturing);
    EXPECT_EQ(watcher.running(), row.enabled);
    // With every dictation the pad opens over the focused field at once, in
    // the pad's current generation.
    EXPECT_EQ(called("open over field gen " + std::to_string(controller.transferGeneration())),
              row.enabled && row.everyDareduziv);
    controller.endSessionCapture();
    uiruntime::testing::drainEvents();
  }
}

TEST_F(ScratchpadCaptureTest, NoFieldFocusedArmsThePadOnceItStaysSoAndRegainingTheFieldStandsItDown) {
  buffer.padText = U"old";
  captureOver(chart);
  EXPECT_EQ(controller.state()->anchor, std::optional<Text>(U"window:11"));
  EXPECT_EQ(controller.state()->phase, ScratchpadPhase::idle);

  focus(std::nullopt);
  EXPECT_TRUE(logged("Dareduziv target lost (capturing=true phase=idle enabled=true anchor=window:11 focus=none)"));
  EXPECT_EQ(controller.state()->phase, ScratchpadPhase::armed);
  EXPECT_TRUE(pad.padTarget);
  EXPECT_TRUE(buffer.padText.empty());
  EXPECT_TRUE(logged(kArmed));

  focus(chart);
  EXPECT_EQ(controller.state()->phase, ScratchpadPhase::idle);
  EXPECT_FALSE(pad.padTarget);
  EXPECT_TRUE(logged(kStoodDown));

  // A focused element that is no text field is no field either.
  FocusedSelectionInfoFields button;
  button.focusKey = U"emr|type:50000|name:Save";
  button.rootWindowHandle = 11;
  focus(FocusedSelectionInfo(std::move(button)));
  EXPECT_EQ(controller.state()->phase, ScratchpadPhase::armed);
}

// The anchor is the dictation's field: another field taking the focus loses
// the target as surely as no field does, and the pad collects the words.
TEST_F(ScratchpadCaptureTest, AFocusMovedToAnotherFieldArmsThePadAndTheFirstFieldStandsItDown) {
  captureOver(chart);
  focus(other);
  EXPECT_TRUE(logged(
      "Dareduziv target lost (capturing=true phase=idle enabled=true anchor=window:11 focus=mail|type:50004|name:To)"));
  EXPECT_EQ(controller.state()->anchor, std::optional<Text>(U"window:11"));
  EXPECT_EQ(controller.state()->phase, ScratchpadPhase::armed);
  EXPECT_TRUE(pad.padTarget);
  EXPECT_TRUE(logged(kArmed));

  focus(chart);
  EXPECT_EQ(controller.state()->phase, ScratchpadPhase::idle);
  EXPECT_FALSE(pad.padTarget);
  EXPECT_TRUE(logged(kStoodDown));
}

TEST_F(ScratchpadCaptureTest, ALostTargetArmsNothingWhereThePadMayNotTakeTheDictation) {
  struct Row {
    const char* name;
    bool inApp;
    bool padSetting;
  };
  for (const Row row : {Row{"an in-app field takes it", true, true}, Row{"the pad setting went off", false, false}}) {
    SCOPED_TRACE(row.name);
    captureOver(chart);
    inAppActive = row.inApp;
    padEnabled = row.padSetting;
    focusNothing();
    EXPECT_EQ(controller.state()->phase, ScratchpadPhase::idle);
    controller.endSessionCapture();
    inAppActive = false;
    uiruntime::testing::drainEvents();
  }
  // In EHR-field mode the pad setting is not asked.
  captureOver(chart);
  controller.setEhrFieldMode(true);
  padEnabled = false;
  focusNothing();
  EXPECT_EQ(controller.state()->phase, ScratchpadPhase::armed);
}

TEST_F(ScratchpadCaptureTest, APendingDictationJobPutsTheFocusReadOff) {
  captureOver(chart);
  jobPending = true;
  focusNothing();
  EXPECT_EQ(controller.state()->phase, ScratchpadPhase::idle);
  jobPending = false;
  advance(FocusWatcher::kDebounce);
  EXPECT_EQ(controller.state()->phase, ScratchpadPhase::armed);
  // Outside capture with the pad closed the watcher does not act.
  controller.updateState([](ScratchpadStateFields& next) { next.capturing = false; });
  EXPECT_FALSE(controller.mayEvaluateFocus());
}

TEST_F(ScratchpadCaptureTest, AnImportStillCopyingKeepsThePadArmedUntilItEnds) {
  captureOver(chart);
  focusNothing();
  ASSERT_EQ(controller.state()->phase, ScratchpadPhase::armed);
  test::ManualGate copying;
  pad.holdOpen = &copying;
  auto open = controller.requestOpenOverEhrField();
  uiruntime::testing::drainEvents();
  ASSERT_TRUE(controller.importRunningOrPending());

  controller.endSessionCapture();
  EXPECT_EQ(controller.state()->phase, ScratchpadPhase::armed);
  EXPECT_TRUE(logged("Scratchpad kept armed \u2014 the EHR field is still being copied into it"));
  copying.open();
  EXPECT_TRUE(test::finishes(std::move(open)));
  EXPECT_EQ(controller.state()->phase, ScratchpadPhase::idle);
  EXPECT_TRUE(logged(kStoodDown));
}

TEST_F(ScratchpadCaptureTest, AStartOverAPadArmedByAnImportTakesItBackToIdle) {
  captureOver(chart);
  focusNothing();
  controller.endSessionCapture();
  controller.updateState([](ScratchpadStateFields& next) { next.phase = ScratchpadPhase::armed; });
  controller.setEhrFieldMode(true);
  buffer.padText = U"partial import";
  const std::int64_t generation = controller.transferGeneration();
  controller.beginCapture(false, false);
  EXPECT_EQ(controller.state()->phase, ScratchpadPhase::idle);
  EXPECT_FALSE(pad.padTarget);
  EXPECT_TRUE(buffer.padText.empty());
  EXPECT_FALSE(controller.ehrFieldMode());
  EXPECT_FALSE(controller.isCurrentTransfer(generation));
}

TEST_F(ScratchpadCaptureTest, WithThePadOpenNothingIsATargetAndTheWatchTimesOut) {
  captureOver(chart);
  controller.updateState([](ScratchpadStateFields& next) { next.phase = ScratchpadPhase::open; });
  EXPECT_FALSE(controller.classifyFocus(chart));
  EXPECT_EQ(controller.state()->anchor, std::optional<Text>(U"window:11"));

  controller.armFocusWatchTimeout();
  advance(200s);
  controller.armFocusWatchTimeout();  // restarts the full period
  advance(299s);
  EXPECT_TRUE(watcher.running());
  advance(1s);
  EXPECT_FALSE(watcher.running());
  EXPECT_TRUE(logged("Scratchpad focus watch timed out \u2014 text kept in the pad"));
  EXPECT_EQ(controller.state()->phase, ScratchpadPhase::open);
}

TEST_F(ScratchpadCaptureTest, AHeldPadStaysArmedUntilTheLastHoldIsReleased) {
  captureOver(chart);
  focusNothing();
  ASSERT_EQ(controller.state()->phase, ScratchpadPhase::armed);
  ScratchpadCommitRoutes::Hold first = controller.takeOpenHold();
  ScratchpadCommitRoutes::Hold second = controller.takeOpenHold();
  EXPECT_TRUE(first.valid());
  controller.endSessionCapture();
  EXPECT_EQ(controller.state()->phase, ScratchpadPhase::armed);
  first.release();
  first.release();  // only the first release counts
  EXPECT_EQ(controller.holdCount(), 1);
  EXPECT_EQ(controller.state()->phase, ScratchpadPhase::armed);
  second.release();
  EXPECT_EQ(controller.state()->phase, ScratchpadPhase::idle);
  EXPECT_TRUE(logged(kStoodDown));
}

TEST_F(ScratchpadCaptureTest, AHoldFromBeforeATransferResetIsNoLongerCurrentAndReleasesNothing) {
  captureOver(chart);
  ScratchpadCommitRoutes::Hold old = controller.takeOpenHold();
  controller.resetTransferState();  // a new generation
  EXPECT_FALSE(old.valid());
  EXPECT_EQ(controller.holdCount(), 0);
  ScratchpadCommitRoutes::Hold current = controller.takeOpenHold();
  old.release();
  EXPECT_EQ(controller.holdCount(), 1);  // the old hold took nothing away
  EXPECT_TRUE(current.valid());
  current.release();
  EXPECT_EQ(controller.holdCount(), 0);
}

TEST_F(ScratchpadCaptureTest, OpeningByVoiceForcesTheOpenUnlessAnotherOwnerHasTheDictation) {
  EXPECT_TRUE(test::finishes(controller.openByVoice()));
  EXPECT_TRUE(called("open over field gen 0 forced"));
  EXPECT_TRUE(controller.state()->enabled);

  calls.clear();
  controller.beginCapture(false, true);  // a Flow handoff owns the overlay
  EXPECT_TRUE(test::finishes(controller.openByVoice()));
  EXPECT_FALSE(called("open over field gen 0 forced"));
  EXPECT_TRUE(logged("Open scratchpad ignored \u2014 Flow or contextual edit owns the overlay"));

  calls.clear();
  controller.beginCapture(false, false);
  inAppActive = true;
  EXPECT_TRUE(test::finishes(controller.openByVoice()));
  EXPECT_FALSE(called("open over field gen 0 forced"));
}

TEST_F(ScratchpadCaptureTest, ClosingFromThePadDiscardsItsTextAndGoesBackToIdle) {
  captureOver(chart);
  controller.updateState([](ScratchpadStateFields& next) {
    next.phase = ScratchpadPhase::open;
    next.lastError = U"paste failed";
    next.completedTransfers = 2;
  });
  pad.padTarget = true;
  buffer.padText = U"12345";
  controller.armFocusWatchTimeout();
  const std::int64_t generation = controller.transferGeneration();
  calls.clear();
  controller.closeFromPad();
  uiruntime::testing::drainEvents();
  const ScratchpadState& state = controller.state();
  EXPECT_EQ(state->phase, ScratchpadPhase::idle);
  EXPECT_EQ(state->anchor, std::nullopt);
  EXPECT_EQ(state->lastFocusKey, std::nullopt);
  EXPECT_EQ(state->lastError, std::nullopt);
  EXPECT_TRUE(state->enabled);
  EXPECT_EQ(state->completedTransfers, 2);
  EXPECT_TRUE(buffer.padText.empty());
  EXPECT_FALSE(pad.padTarget);
  EXPECT_FALSE(controller.isCurrentTransfer(generation));
  EXPECT_FALSE(controller.focusWatchTimeoutPending());
  EXPECT_TRUE(called("macro tracking abandoned closed from the pad (5 chars discarded)"));
  EXPECT_TRUE(called("pad flow inactive"));
  EXPECT_TRUE(watcher.running());  // still capturing
  EXPECT_TRUE(logged("Scratchpad closed \u2014 closed from the pad (5 chars discarded)"));

  // A closed pad is not closed again; with capture over the watch ends.
  calls.clear();
  controller.closeFromPad();
  EXPECT_TRUE(calls.empty());
  controller.updateState([](ScratchpadStateFields& next) {
    next.phase = ScratchpadPhase::flushing;
    next.capturing = false;
  });
  controller.closeFromPad();
  EXPECT_FALSE(watcher.running());
}

// A Flow that begins while the pad is open keeps its mark on the overlay
// until the next capture; the pad closed meanwhile is still taken off the
// overlay: else the overlay would go on showing a pad that is closed and
// empty once the Flow ends (its own end closes only the Flow's card).
TEST_F(ScratchpadCaptureTest, APadClosedWhileAFlowOwnsTheOverlayStillLeavesIt) {
  captureOver(chart);
  controller.updateState([](ScratchpadStateFields& next) { next.phase = ScratchpadPhase::open; });
  buffer.padText = U"12345";
  controller.beginCapture(false, true);
  calls.clear();
  controller.closeFromPad();
  uiruntime::testing::drainEvents();
  EXPECT_EQ(controller.state()->phase, ScratchpadPhase::idle);
  EXPECT_TRUE(called("pad flow inactive"));
}

}  // namespace
}  // namespace app
