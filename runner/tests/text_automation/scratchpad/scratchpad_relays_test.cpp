/*
 * Calls the scratchpad methods by name through the channel's dispatch and compares the whole
 * answer that comes back. RelaysFixture joins the real relays, transfer guard and Qt clipboard to
 * fake windows, input, clock and editor restore, so a test sets the surroundings, makes a call and
 * then looks at the answer or at what the fakes recorded. A table covers the single calls, each on
 * a fresh fixture. The tests after it cover sequences, where an earlier call or event decides the
 * later answer.
 */
#include "runner/text_automation/scratchpad/scratchpad_service.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <gtest/gtest.h>

#include "runner/tests/text_automation/fakes/automation_fixture.h"
#include "runner/tests/text_automation/fakes/fake_editor_restore.h"
#include "runner/tests/text_automation/scratchpad/scratchpad_guard_fakes.h"
#include "runner/text_automation/ui_automation_handler.h"

namespace runner::text_automation::testing {
namespace {

using uiruntime::ChannelList;
using uiruntime::ChannelMap;
using uiruntime::ChannelValue;
using uiruntime::MethodResult;

// The number depends only on the length of the name: "text/rtf" has 8 characters and gives 1008,
// the id the Describe row expects. Names of equal length share a number.
std::uint32_t fakeAtom(const std::string& name) { return static_cast<std::uint32_t>(name.size()) + 1000; }

// Inline, or stalled as when the clipboard's owner keeps it.
class SwitchableGuiThread final : public GuiThread {
 public:
  bool stalled = false;
  void post(std::function<void()> task) override {
    // A task posted while stalled is dropped, not queued, so clearing the flag later does not run
    // it.
    if (!stalled) task();
  }
  bool call(std::function<void()> task, std::chrono::milliseconds) override {
    // Reports failure at once instead of waiting out the timeout, which keeps the busy cases fast.
    // The task has not run when this returns false.
    if (stalled) return false;
    task();
    return true;
  }
};

// The relays over the application's clipboard, a guard on scripted input,
// a scripted editor restore, and the channel's own dispatch.
class RelaysFixture {
 public:
  // The editor starts as the active window and the other one behind it. The clipboard belongs to
  // the application and outlives the fixture, so it is cleared here and again in the destructor to
  // keep one test's content out of the next.
  RelaysFixture() {
    automation.windows.addWindow(kEditor, kEditorPid, "Note - Editor");
    automation.windows.addWindow(kOther, 3000, "Other");
    automation.windows.setActive(kEditor);
    QGuiApplication::clipboard()->clear();
  }
  ~RelaysFixture() { QGuiApplication::clipboard()->clear(); }

  // The answers are collected in a local vector, so a method has to answer before the dispatch
  // returns. No answer, or more than one, becomes a TEST error, which then fails the caller's
  // comparison.
  MethodResult call(const std::string& method, ChannelValue argument = {}) {
    std::vector<MethodResult> answers;
    DispatchAutomationCall(automation.table, context, uiruntime::MethodCall{method, std::move(argument)},
                           [&](MethodResult result) { answers.push_back(std::move(result)); });
    if (answers.size() != 1) return MethodResult::error("TEST", "not exactly one answer");
    return answers[0];
  }
  void offer(const std::function<void(QMimeData&)>& fill) {
    // No delete is needed: setMimeData() takes ownership of the data.
    auto* data = new QMimeData;
    fill(*data);
    QGuiApplication::clipboard()->setMimeData(data);
  }

  // The order of the members matters. Each is built from references to those above it: the
  // clipboard needs the GUI thread, the guard needs the input, the relays need the clipboard,
  // guard and restore, and the context needs the relays. Destruction runs the other way, so
  // nothing outlives what it refers to.
  AutomationFixture automation;
  SwitchableGuiThread gui;
  std::unique_ptr<clipboard::ScratchpadClipboard> clipboard =
      clipboard::MakeQtScratchpadClipboard(automation.captured.log(), gui, QGuiApplication::clipboard(), fakeAtom);
  FakeGuardInput input;
  bool watching = true;
  scratchpad::TransferGuard guard{automation.windows, input, automation.clock, [this] { return watching; }, kOwnPid};
  FakeEditorRestore restore;
  std::vector<std::pair<KeyChord, int>> chords;
  scratchpad::ScratchpadRelays relays{automation.windows, *clipboard, guard, restore,
                                      [this](const KeyChord& chord, int count) {
                                        // Stands where a real send would be: the chord is noted
                                        // for the test, then its key events are reported to the
                                        // guard as coming from the XTEST keyboard, as the X server
                                        // would do.
                                        chords.emplace_back(chord, count);
                                        DeliverChordEvents(guard, chord, count);
                                        return true;
                                      }};
  // The fixture's default seams. The context below takes them over one by one, except the first,
  // where the relays under test go in.
  AutomationSeams seams = automation.seams.seams();
  AutomationContext context{automation.accessibility,
                            automation.windows,
                            automation.keys,
                            automation.clipboard,
                            automation.gui,
                            AutomationSeams{relays, seams.browser_edit, seams.structural_paste, seams.hook_modes,
                                            seams.refresh_hook, seams.probe_tab_override, seams.overlay,
                                            seams.scratchpad_focus},
                            automation.captured.log(),
                            automation.clock,
                            automation.teardown_active,
                            {},
                            {},
                            {}};
};

const std::string kRtf = R"({\rtf1\ansi Hi})";
// The channel carries rich text as a list of bytes. The same content passed as a string is
// refused, as the WriteRtfNotBytes row shows.
const std::vector<std::uint8_t> kRtfBytes(kRtf.begin(), kRtf.end());
const MethodResult kBusy = MethodResult::error("Clipboard error", "Clipboard is busy");
const MethodResult kNotPublished = MethodResult::error("InvalidRtf", "Could not publish rich text");

// One call on a fresh fixture: setup runs first, then the method is called with the argument and
// the answer must equal the expected one. The name becomes part of the test's name, so it has to
// be unique and made of letters and digits.
struct RelayRow {
  const char* name;
  std::function<void(RelaysFixture&)> setup;
  const char* method;
  ChannelValue argument;
  MethodResult expected;
};

class ScratchpadRelay : public ::testing::TestWithParam<RelayRow> {};

TEST_P(ScratchpadRelay, AnswersAsTheChannelDoes) {
  RelaysFixture f;
  GetParam().setup(f);
  EXPECT_EQ(f.call(GetParam().method, GetParam().argument), GetParam().expected);
}

void stall(RelaysFixture& f) { f.gui.stalled = true; }
void plainText(RelaysFixture& f) {
  f.offer([](QMimeData& d) { d.setText("plain"); });
}
void nothing(RelaysFixture&) {}

// The clipboard rows keep three cases apart: a stalled GUI thread is an error, a missing format is
// a success with null or an empty byte list, and rich text that starts with a NUL byte is
// InvalidRtf. A write needs its rich text as bytes, but goes through when the text is not a
// string. The destination answers 3 without tracking and 0 while tracking with nothing chosen.
// Ending a tracking or transfer that never began still answers true.
INSTANTIATE_TEST_SUITE_P(
    Relays, ScratchpadRelay,
    ::testing::Values(
        RelayRow{"ReadTextBusy", stall, "readScratchpadText", {}, kBusy},
        RelayRow{"ReadTextFastBusy", stall, "readScratchpadTextFast", {}, kBusy},
        RelayRow{"ReadTextFast", plainText, "readScratchpadTextFast", {}, MethodResult::success("plain")},
        RelayRow{"ReadTextNone", [](RelaysFixture& f) { f.offer([](QMimeData& d) { d.setData("image/png", "p"); }); },
                 "readScratchpadText", {}, MethodResult::success(nullptr)},
        RelayRow{"ReadRtfPlainTextOnly", plainText, "readScratchpadRtf", {},
                 MethodResult::success(std::vector<std::uint8_t>{})},
        RelayRow{"ReadRtfBusy", stall, "readScratchpadRtf", {},
                 MethodResult::error("Clipboard error", "Unable to read rich text clipboard")},
        RelayRow{"ReadRtfNulFirst",
                 [](RelaysFixture& f) { f.offer([](QMimeData& d) { d.setData("text/rtf", QByteArray("\0x", 2)); }); },
                 "readScratchpadRtf", {},
                 MethodResult::error("InvalidRtf", "The editor supplied empty or unreadable rich text")},
        RelayRow{"ReadRtf",
                 [](RelaysFixture& f) { f.offer([](QMimeData& d) { d.setData("text/rtf", QByteArray::fromStdString(kRtf)); }); },
                 "readScratchpadRtf", {}, MethodResult::success(kRtfBytes)},
        RelayRow{"DescribeBusy", stall, "describeScratchpadClipboard", {}, kBusy},
        RelayRow{"Describe",
                 [](RelaysFixture& f) { f.offer([](QMimeData& d) { d.setData("text/rtf", QByteArray::fromStdString(kRtf)); }); },
                 "describeScratchpadClipboard", {},
                 MethodResult::success(ChannelList{
                     ChannelMap{{"id", static_cast<std::int32_t>(fakeAtom("text/rtf"))}, {"name", "text/rtf"}}})},
        RelayRow{"WriteTextWithoutRtf", nothing, "writeScratchpadRtf", ChannelMap{{"text", "x"}}, kNotPublished},
        RelayRow{"WriteRtfNotBytes", nothing, "writeScratchpadRtf", ChannelMap{{"rtf", kRtf}, {"text", "x"}},
                 kNotPublished},
        RelayRow{"WriteBusy", stall, "writeScratchpadRtf", ChannelMap{{"rtf", kRtfBytes}, {"text", "x"}}, kBusy},
        RelayRow{"Write", nothing, "writeScratchpadRtf", ChannelMap{{"rtf", kRtfBytes}, {"text", "x"}},
                 MethodResult::success(nullptr)},
        RelayRow{"WriteWithoutText", nothing, "writeScratchpadRtf", ChannelMap{{"rtf", kRtfBytes}, {"text", 5}},
                 MethodResult::success(nullptr)},
        RelayRow{"DestinationNotTracking", nothing, "scratchpadTransferDestination", {},
                 MethodResult::success(std::int32_t{3})},
        RelayRow{"BeginTracking", nothing, "beginScratchpadDestinationTracking", {}, MethodResult::success(true)},
        RelayRow{"BeginTrackingWithoutWatch", [](RelaysFixture& f) { f.watching = false; },
                 "beginScratchpadDestinationTracking", {}, MethodResult::success(false)},
        RelayRow{"EndTracking", nothing, "endScratchpadDestinationTracking", {}, MethodResult::success(true)},
        RelayRow{"TrackingNoneChosen", [](RelaysFixture& f) { f.guard.beginDestinationTracking(); },
                 "scratchpadTransferDestination", {}, MethodResult::success(std::int32_t{0})},
        RelayRow{"ChosenWithoutTracking", nothing, "beginChosenScratchpadTransfer", {}, MethodResult::success(false)},
        RelayRow{"ChosenWithNoneChosen", [](RelaysFixture& f) { f.guard.beginDestinationTracking(); },
                 "beginChosenScratchpadTransfer", {}, MethodResult::success(false)},
        RelayRow{"CheckWithoutTransfer", nothing, "checkScratchpadTransfer", {}, MethodResult::success(false)},
        RelayRow{"TimedOutWithoutTransfer", nothing, "scratchpadTransferTimedOut", {}, MethodResult::success(false)},
        RelayRow{"EndTransfer", nothing, "endScratchpadTransfer", {}, MethodResult::success(true)},
        RelayRow{"Remember", nothing, "rememberScratchpadEditor", {}, MethodResult::success(true)},
        RelayRow{"RememberRefused", [](RelaysFixture& f) { f.restore.remember_answer = false; },
                 "rememberScratchpadEditor", {}, MethodResult::success(false)},
        RelayRow{"BeginRememberedTransfer",
                 [](RelaysFixture& f) { f.restore.setRemembered({kEditor, kEditorPid, "Note - Editor", 1}); },
                 "beginScratchpadTransfer", {}, MethodResult::success(true)},
        RelayRow{"BeginRememberedNotCurrent",
                 [](RelaysFixture& f) {
                   // The same editor as in the row above, so the refusal can only come from the
                   // current flag.
                   f.restore.setRemembered({kEditor, kEditorPid, "Note - Editor", 1});
                   f.restore.current = false;
                 },
                 "beginScratchpadTransfer", {}, MethodResult::success(false)},
        RelayRow{"BeginNothingRemembered", nothing, "beginScratchpadTransfer", {}, MethodResult::success(false)},
        RelayRow{"RestoreWithoutArguments", nothing, "restoreScratchpadEditor", {}, MethodResult::success(true)},
        RelayRow{"RestoreFails", [](RelaysFixture& f) { f.restore.restore_answer = false; }, "restoreScratchpadEditor",
                 ChannelMap{{"source", "hotkey"}}, MethodResult::success(false)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ScratchpadRelays, RestoreGetsItsSourceOnlyAsAString) {
  RelaysFixture f;
  // No argument, a source of the wrong type and a proper one. The first two do not fail the call;
  // the restore still runs, and the list below has one entry for each call.
  for (const ChannelValue& argument : {ChannelValue{}, ChannelValue(ChannelMap{{"source", 5}}),
                                       ChannelValue(ChannelMap{{"source", "hotkey"}})}) {
    EXPECT_EQ(f.call("restoreScratchpadEditor", argument), MethodResult::success(true));
  }
  EXPECT_EQ(f.restore.sources, (std::vector<std::string>{"", "", "hotkey"}));
}

TEST(ScratchpadRelays, RememberTakesTheWindowInFront) {
  RelaysFixture f;
  // Moves the front away from the editor the fixture starts with, so a fixed or earlier window
  // could not pass for the one in front.
  f.automation.windows.setActive(kOther);
  f.call("rememberScratchpadEditor");
  EXPECT_EQ(f.restore.remembered_windows, (std::vector<std::optional<WindowId>>{kOther}));
}

TEST(ScratchpadRelays, WrittenRichTextReadsBackAndMovesTheSequence) {
  RelaysFixture f;
  const MethodResult before = f.call("getScratchpadClipboardSequence");
  // get() gives a null pointer when the value is of another type, so this has to hold before the
  // comparison below dereferences it.
  ASSERT_NE(before.value().get<std::int64_t>(), nullptr);
  ASSERT_EQ(f.call("writeScratchpadRtf", ChannelMap{{"rtf", kRtfBytes}, {"text", "Hi"}}), MethodResult::success(nullptr));
  const MethodResult after = f.call("getScratchpadClipboardSequence");
  ASSERT_NE(after.value().get<std::int64_t>(), nullptr);
  // Asks only for a larger number, because one write may move the sequence by more than one.
  EXPECT_GT(*after.value().get<std::int64_t>(), *before.value().get<std::int64_t>());
  // One write call offers both formats, so each must read back from the same clipboard content.
  EXPECT_EQ(f.call("readScratchpadRtf"), MethodResult::success(kRtfBytes));
  EXPECT_EQ(f.call("readScratchpadText"), MethodResult::success("Hi"));
}

TEST(ScratchpadRelays, AChosenDestinationInFrontBeginsTheTransferUnlessAModifierIsHeld) {
  RelaysFixture f;
  ASSERT_EQ(f.call("beginScratchpadDestinationTracking"), MethodResult::success(true));
  f.input.under_pointer = kEditor;
  // The button event comes after tracking has begun and while the editor is both active and under
  // the pointer. That makes it the chosen destination, and the answer becomes 1.
  f.guard.onEvent({scratchpad::GuardEventKind::Button, true, 1, false});
  ASSERT_EQ(f.call("scratchpadTransferDestination"), MethodResult::success(std::int32_t{1}));
  // A held modifier refuses the start but keeps the choice: once it is let go, the same call
  // succeeds without another click.
  f.input.held = true;
  EXPECT_EQ(f.call("beginChosenScratchpadTransfer"), MethodResult::success(false));
  f.input.held = false;
  EXPECT_EQ(f.call("beginChosenScratchpadTransfer"), MethodResult::success(true));
  EXPECT_EQ(f.call("checkScratchpadTransfer"), MethodResult::success(true));
  // Moves only the fake clock, so the transfer expires without a real wait. Without any transfer
  // both calls below would answer false, so the true from the first one shows that this transfer
  // ran out of time.
  f.automation.clock.advance(std::chrono::seconds(60));
  EXPECT_EQ(f.call("scratchpadTransferTimedOut"), MethodResult::success(true));
  EXPECT_EQ(f.call("checkScratchpadTransfer"), MethodResult::success(false));
}

// While a transfer is under way the key methods' chords go to it, guarded;
// otherwise to the focus target as before.
TEST(ScratchpadRelays, KeyChordsDuringATransferGoThroughTheGuard) {
  RelaysFixture f;
  // Starts the transfer on the guard itself, so no remembered or chosen editor is needed first.
  ASSERT_TRUE(f.guard.beginTransferInto(kEditor));
  EXPECT_EQ(f.call("simulateKeyPress", ChannelMap{{"vkCode", std::int32_t{0x09}}, {"shift", true}}),
            MethodResult::success(true));
  // 16 presses are the most a batch may have during a transfer; the next call asks for 17 and is
  // refused as a whole, not cut down to 16.
  EXPECT_EQ(f.call("simulateKeyPressBatch", ChannelMap{{"vkCode", std::int32_t{0x09}}, {"count", std::int32_t{16}}}),
            MethodResult::success(true));
  EXPECT_EQ(f.call("simulateKeyPressBatch", ChannelMap{{"vkCode", std::int32_t{0x09}}, {"count", std::int32_t{17}}}),
            MethodResult::success(false));
  // A count of zero succeeds without sending anything.
  EXPECT_EQ(f.call("simulateKeyPressBatch", ChannelMap{{"vkCode", std::int32_t{0x09}}, {"count", std::int32_t{0}}}),
            MethodResult::success(true));
  // Five presses too many or none at all leave no trace: only Shift+Tab once and Tab 16 times were
  // sent, Tab being key code 0x09.
  EXPECT_EQ(f.chords, (std::vector<std::pair<KeyChord, int>>{{{0x09, false, true, false}, 1}, {{0x09}, 16}}));
  // Nothing reached the ordinary key sender, so the chords went by the guarded way alone.
  EXPECT_TRUE(f.automation.keys.presses().empty());
  // The guard has seen the chords' own events, 4 for Shift+Tab and 32 for the 16 Tabs, and still
  // holds the transfer valid because they came from the XTEST keyboard.
  EXPECT_EQ(f.call("checkScratchpadTransfer"), MethodResult::success(true));

  f.guard.onEvent({scratchpad::GuardEventKind::Key, true, 38, false});  // the user types
  // The user's key has spoiled the transfer, so the chord is refused before it is sent and the
  // count stays at 2.
  EXPECT_EQ(f.call("simulateKeyPress", ChannelMap{{"vkCode", std::int32_t{0x09}}}), MethodResult::success(false));
  EXPECT_EQ(f.chords.size(), 2U);

  // Ending the transfer, even a spoiled one, gives the key methods back their ordinary way: the
  // next press shows up in the key fake and no longer among the guarded chords.
  f.call("endScratchpadTransfer");
  f.call("simulateKeyPress", ChannelMap{{"vkCode", std::int32_t{0x09}}});
  EXPECT_EQ(f.chords.size(), 2U);
  EXPECT_FALSE(f.automation.keys.presses().empty());
}

}  // namespace
}  // namespace runner::text_automation::testing
