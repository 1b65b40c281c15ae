/*
 * Checks that a transfer into a window holds only while the user gives no key or button input and
 * the destination stays the same window in front. The tests begin a transfer on a fixture of fake
 * windows, input and clock, deliver XCB events or change the fakes, then ask the guard whether the
 * transfer still holds. A break is remembered until the next begin. The guard's own XTest input
 * has to be announced before its events arrive, or it counts as the user's. The later tests cover
 * choosing a destination by click and decoding raw events.
 */
#include "runner/text_automation/scratchpad/transfer_guard.h"

#include <gtest/gtest.h>

#include "runner/tests/text_automation/scratchpad/scratchpad_guard_fakes.h"
#include "runner/text_automation/scratchpad/scratchpad_service.h"

namespace runner::text_automation::testing {
namespace {

using scratchpad::DestinationKind;

constexpr KeyChord kTab{0x09, false, false, false};

struct EventRow {
  const char* name;
  xcb_generic_event_t event;
  bool breaks;
};

class TransferGuardEvent : public ::testing::TestWithParam<EventRow> {};

// Each event gets a fresh fixture, since a broken transfer stays broken and would hide what a
// second event does.
TEST_P(TransferGuardEvent, OneEventDuringATransfer) {
  GuardFixture f;
  ASSERT_TRUE(f.guard.beginTransferInto(kEditor));
  f.deliver(GetParam().event);
  EXPECT_EQ(f.guard.checkTransfer(), !GetParam().breaks);
}

// In X the wheel arrives as buttons 4 and 5, so a turn breaks the transfer like a click, while
// plain motion does not. A change of the active window property doesn't break it by itself: the
// guard looks at which window is in front. The names become parts of test names, so they may hold
// no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(
    ScriptedXInput, TransferGuardEvent,
    ::testing::Values(
        EventRow{"UserKeyPress", RawEvent(XCB_INPUT_RAW_KEY_PRESS, 38, kUserKeyboard), true},
        EventRow{"UserKeyRelease", RawEvent(XCB_INPUT_RAW_KEY_RELEASE, 38, kUserKeyboard), true},
        EventRow{"PointerMotion", RawEvent(XCB_INPUT_RAW_MOTION, 0, kUserMouse), false},
        EventRow{"WheelTurn", RawEvent(XCB_INPUT_RAW_BUTTON_PRESS, 4, kUserMouse), true},
        EventRow{"LeftPress", RawEvent(XCB_INPUT_RAW_BUTTON_PRESS, 1, kUserMouse), true},
        EventRow{"RightRelease", RawEvent(XCB_INPUT_RAW_BUTTON_RELEASE, 3, kUserMouse), true},
        // Another program's XTest input is the user's.
        EventRow{"UnexpectedXtestKey", RawEvent(XCB_INPUT_RAW_KEY_PRESS, 38, kXtestKeyboard), true},
        EventRow{"UnexpectedXtestClick", RawEvent(XCB_INPUT_RAW_BUTTON_PRESS, 1, kXtestPointer), true},
        EventRow{"DevicesChanged", RawEvent(XCB_INPUT_HIERARCHY, 0, 0), false},
        EventRow{"OtherRootProperty", PropertyEvent(kActiveWindowAtom + 1), false},
        EventRow{"ActiveWindowSame", PropertyEvent(kActiveWindowAtom), false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TransferGuard, AnotherWindowInFrontBreaksItAtItsEvent) {
  GuardFixture f;
  ASSERT_TRUE(f.guard.beginTransferInto(kEditor));
  f.windows.setActive(kOther);
  // The guard sees the other window while handling this event. Without it, the switch there and
  // back would go unnoticed, as the final check finds the editor in front again.
  f.deliver(PropertyEvent(kActiveWindowAtom));
  f.windows.setActive(kEditor);  // back in front: broken stays broken
  EXPECT_FALSE(f.guard.checkTransfer());
  ASSERT_TRUE(f.guard.beginTransferInto(kEditor));  // until the next begin
  EXPECT_TRUE(f.guard.checkTransfer());
}

TEST(TransferGuard, TheDestinationsTitleOrFrontChangingBreaksTheCheck) {
  // No event is delivered in these cases, so checkTransfer itself has to compare the window with
  // what was noted at the begin: title, process, being in front, and still existing. Adding the
  // same window id again replaces its process and title.
  for (const auto& change : std::vector<std::function<void(GuardFixture&)>>{
           [](GuardFixture& f) { f.windows.addWindow(kEditor, kEditorPid, "Other note - Editor"); },
           [](GuardFixture& f) { f.windows.addWindow(kEditor, kEditorPid + 1, "Note - Editor"); },
           [](GuardFixture& f) { f.windows.setActive(kOther); },
           [](GuardFixture& f) { f.windows.removeWindow(kEditor); }}) {
    GuardFixture f;
    ASSERT_TRUE(f.guard.beginTransferInto(kEditor));
    change(f);
    EXPECT_FALSE(f.guard.checkTransfer());
  }
}

TEST(TransferGuard, ItsOwnChordsAndClickDoNotBreakItButOneMoreXtestEventDoes) {
  GuardFixture f;
  ASSERT_TRUE(f.guard.beginTransferInto(kEditor));
  EXPECT_TRUE(f.guard.sendGuardedChord({0x09, false, true, false}, 3, f.xtestSender()));
  f.guard.expectOwnButtons(2);
  f.deliver(RawEvent(XCB_INPUT_RAW_BUTTON_PRESS, 1, kXtestPointer));
  f.deliver(RawEvent(XCB_INPUT_RAW_BUTTON_RELEASE, 1, kXtestPointer));
  EXPECT_TRUE(f.guard.checkTransfer());
  // Breaks the transfer only if the chord's expected key events are used up by now. An expectation
  // counted too high would let this foreign key pass as the guard's own.
  f.deliver(RawEvent(XCB_INPUT_RAW_KEY_PRESS, 23, kXtestKeyboard));
  EXPECT_FALSE(f.guard.checkTransfer());
}

TEST(TransferGuard, AnExpectationLeftOverDoesNotSwallowLaterInput) {
  GuardFixture f;
  ASSERT_TRUE(f.guard.beginTransferInto(kEditor));
  f.guard.expectOwnButtons(2);
  // One millisecond past the bound the two expected button events have lapsed, so a press that
  // would have matched them now counts as someone else's.
  f.clock.advance(scratchpad::kOwnEventsBound + std::chrono::milliseconds(1));
  f.deliver(RawEvent(XCB_INPUT_RAW_BUTTON_PRESS, 1, kXtestPointer));
  EXPECT_FALSE(f.guard.checkTransfer());
}

TEST(TransferGuard, ChordCountsOutsideOneToSixteenSendNothing) {
  GuardFixture f;
  ASSERT_TRUE(f.guard.beginTransferInto(kEditor));
  // A refused count must leave the transfer as it was: nothing sent, nothing expected, not broken.
  // The limits are inclusive, as 16 passes below.
  EXPECT_FALSE(f.guard.sendGuardedChord(kTab, 17, f.xtestSender()));
  EXPECT_FALSE(f.guard.sendGuardedChord(kTab, 0, f.xtestSender()));
  EXPECT_TRUE(f.sent.empty());
  EXPECT_TRUE(f.guard.checkTransfer());
  EXPECT_TRUE(f.guard.sendGuardedChord({0x09, true, true, true}, 16, f.xtestSender()));
  // The sender is called once with the repeat count, not sixteen times.
  ASSERT_EQ(f.sent.size(), 1U);
  EXPECT_EQ(f.sent[0].second, 16);
  EXPECT_TRUE(f.guard.checkTransfer());
}

TEST(TransferGuard, NoChordWhileNoTransferHoldsAndNoneLeftCountedWhenTheSendFails) {
  GuardFixture f;
  EXPECT_FALSE(f.guard.sendGuardedChord(kTab, 1, f.xtestSender()));  // no transfer
  ASSERT_TRUE(f.guard.beginTransferInto(kEditor));
  // The guard has to expect the key events before sending, as they may arrive at once. When the
  // sender reports failure it must take that expectation back, or the next key would be swallowed.
  EXPECT_FALSE(f.guard.sendGuardedChord(kTab, 1, [](const KeyChord&, int) { return false; }));
  // Nothing was sent, so the next XTest key is someone else's.
  f.deliver(RawEvent(XCB_INPUT_RAW_KEY_PRESS, 23, kXtestKeyboard));
  EXPECT_FALSE(f.guard.checkTransfer());
  EXPECT_FALSE(f.guard.sendGuardedChord(kTab, 1, f.xtestSender()));  // broken
  EXPECT_TRUE(f.sent.empty());
}

TEST(TransferGuard, SixtySecondsEndIt) {
  GuardFixture f;
  ASSERT_TRUE(f.guard.beginTransferInto(kEditor));
  f.clock.advance(std::chrono::seconds(60) - std::chrono::milliseconds(1));
  EXPECT_FALSE(f.guard.transferTimedOut());
  EXPECT_TRUE(f.guard.checkTransfer());
  // The limit is inclusive: at 59.999 seconds the transfer holds, at exactly 60 it has timed out.
  // Ending it clears the timeout as well, so a finished transfer doesn't go on reporting one.
  f.clock.advance(std::chrono::milliseconds(1));
  EXPECT_TRUE(f.guard.transferTimedOut());
  EXPECT_FALSE(f.guard.checkTransfer());
  f.guard.endTransfer();
  EXPECT_FALSE(f.guard.transferTimedOut());
}

TEST(TransferGuard, BeginIsRefused) {
  struct Row {
    const char* name;
    std::function<void(GuardFixture&)> setup;
    std::optional<WindowId> window;
  };
  // Each row spoils one condition of a begin that otherwise succeeds. The fixture starts with the
  // editor in front, which is why the other window is refused.
  const Row rows[] = {
      {"NoWindow", [](GuardFixture&) {}, std::nullopt},
      {"NotInFront", [](GuardFixture&) {}, kOther},
      {"Gone", [](GuardFixture& f) { f.windows.removeWindow(kEditor); }, kEditor},
      {"ModifierOrButtonHeld", [](GuardFixture& f) { f.input.held = true; }, kEditor},
      {"NoWatch", [](GuardFixture& f) { f.watching = false; }, kEditor},
  };
  for (const Row& row : rows) {
    GuardFixture f;
    row.setup(f);
    EXPECT_FALSE(f.guard.beginTransferInto(row.window)) << row.name;
    // A refused begin must leave nothing half started: neither an active transfer nor a check that
    // passes.
    EXPECT_FALSE(f.guard.transferActive()) << row.name;
    EXPECT_FALSE(f.guard.checkTransfer()) << row.name;
  }
}

TEST(TransferGuard, EndedTransferChecksFalse) {
  GuardFixture f;
  ASSERT_TRUE(f.guard.beginTransferInto(kEditor));
  f.guard.endTransfer();
  EXPECT_FALSE(f.guard.transferActive());
  EXPECT_FALSE(f.guard.checkTransfer());
}

// The editor restore's view of the guard: no transfer, or one that holds;
// its click (moves, press, release, move back) is the guard's own.
TEST(TransferGuard, TheRestoresClickIsItsOwnAndItAsksWhetherTheTransferHolds) {
  GuardFixture f;
  scratchpad::GuardRestoreCheck check(f.guard);
  // With no transfer running this check passes, where the guard's own checkTransfer returns false.
  // A restore outside a transfer must not be stopped.
  EXPECT_TRUE(check.transferStillValid());
  ASSERT_TRUE(f.guard.beginTransferInto(kEditor));
  // The four events include the moves, and just two of them are buttons. If all four were expected
  // as buttons, the second press below would pass as the guard's own.
  check.expectRestoreClick(4);
  f.deliver(RawEvent(XCB_INPUT_RAW_BUTTON_PRESS, 1, kXtestPointer));
  f.deliver(RawEvent(XCB_INPUT_RAW_BUTTON_RELEASE, 1, kXtestPointer));
  EXPECT_TRUE(check.transferStillValid());
  f.deliver(RawEvent(XCB_INPUT_RAW_BUTTON_PRESS, 1, kXtestPointer));
  EXPECT_FALSE(check.transferStillValid());
}

TEST(DestinationTracking, AClickChoosesTheWindowUntilItNoLongerHolds) {
  GuardFixture f;
  EXPECT_EQ(f.guard.destinationKind(), scratchpad::kNotTracking);
  ASSERT_TRUE(f.guard.beginDestinationTracking());
  EXPECT_EQ(f.guard.destinationKind(), scratchpad::kTrackingNoneChosen);

  f.windows.addWindow(0x1200003, kOwnPid, "Scratchpad");
  // A click on one of the program's own windows must not make it the destination, or using the
  // scratchpad would choose the scratchpad itself.
  f.input.under_pointer = 0x1200003;  // this program's own window
  f.deliver(RawEvent(XCB_INPUT_RAW_BUTTON_PRESS, 1, kUserMouse));
  EXPECT_EQ(f.guard.destinationKind(), scratchpad::kTrackingNoneChosen);

  f.input.under_pointer = kEditor;
  f.deliver(RawEvent(XCB_INPUT_RAW_BUTTON_PRESS, 3, kUserMouse));  // not the left button
  f.deliver(RawEvent(XCB_INPUT_RAW_BUTTON_RELEASE, 1, kUserMouse));
  // The expected press is used up by the guard's own click, which therefore chooses nothing even
  // with the editor under the pointer.
  f.guard.expectOwnButtons(1);
  f.deliver(RawEvent(XCB_INPUT_RAW_BUTTON_PRESS, 1, kXtestPointer));  // the guard's own
  EXPECT_EQ(f.guard.destinationKind(), scratchpad::kTrackingNoneChosen);

  f.deliver(RawEvent(XCB_INPUT_RAW_BUTTON_PRESS, 1, kUserMouse));
  EXPECT_EQ(f.guard.destinationKind(), scratchpad::kChosenStillInFront);
  // No event follows the change: the kind is worked out anew at each call. Being in front is not
  // enough either, as the changed title below shows.
  f.windows.setActive(kOther);
  EXPECT_EQ(f.guard.destinationKind(), scratchpad::kChosenNoLongerHolds);
  f.windows.setActive(kEditor);
  f.windows.addWindow(kEditor, kEditorPid, "Another note - Editor");
  EXPECT_EQ(f.guard.destinationKind(), scratchpad::kChosenNoLongerHolds);

  f.guard.endDestinationTracking();
  EXPECT_EQ(f.guard.destinationKind(), scratchpad::kNotTracking);
  // The click falls between the end and the new begin, so it must not count as a choice, and the
  // earlier choice must be gone too.
  f.deliver(RawEvent(XCB_INPUT_RAW_BUTTON_PRESS, 1, kUserMouse));
  ASSERT_TRUE(f.guard.beginDestinationTracking());  // forgets the choice
  EXPECT_EQ(f.guard.destinationKind(), scratchpad::kTrackingNoneChosen);
}

TEST(DestinationTracking, WithoutTheWatchTrackingIsOff) {
  GuardFixture f;
  f.watching = false;
  // Without the event watch no click could be seen, so tracking refuses to start instead of
  // waiting for a choice that can't come.
  EXPECT_FALSE(f.guard.beginDestinationTracking());
  EXPECT_EQ(f.guard.destinationKind(), scratchpad::kNotTracking);
}

TEST(GuardEventDecoding, RawEventsOfOtherExtensionsAndKindsAreIgnored) {
  const scratchpad::GuardEventIds ids{kInputOpcode, kActiveWindowAtom, {kXtestKeyboard}};
  xcb_generic_event_t other = RawEvent(XCB_INPUT_RAW_KEY_PRESS, 38, kUserKeyboard);
  // Extensions share one generic event code and are told apart by the opcode in this field. The
  // event type alone could belong to another extension, so a different opcode must be ignored even
  // though the rest looks like a key press.
  reinterpret_cast<xcb_ge_generic_event_t&>(other).extension = kInputOpcode + 1;
  EXPECT_EQ(scratchpad::DecodeGuardEvent(other, ids).kind, scratchpad::GuardEventKind::Ignored);
  const scratchpad::GuardEvent key =
      scratchpad::DecodeGuardEvent(RawEvent(XCB_INPUT_RAW_KEY_PRESS, 38, kXtestKeyboard), ids);
  EXPECT_EQ(key.kind, scratchpad::GuardEventKind::Key);
  EXPECT_TRUE(key.press);
  EXPECT_TRUE(key.synthetic);
  EXPECT_EQ(key.detail, 38U);
  // Whether an event is synthetic depends on its device being in the list given with the ids. The
  // mouse isn't listed, so its release is real input, and a wheel button is decoded as an ordinary
  // button.
  const scratchpad::GuardEvent wheel =
      scratchpad::DecodeGuardEvent(RawEvent(XCB_INPUT_RAW_BUTTON_RELEASE, 5, kUserMouse), ids);
  EXPECT_EQ(wheel.kind, scratchpad::GuardEventKind::Button);
  EXPECT_FALSE(wheel.press);
  EXPECT_FALSE(wheel.synthetic);
}

}  // namespace
}  // namespace runner::text_automation::testing
