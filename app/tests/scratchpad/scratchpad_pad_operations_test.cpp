// The pad's own operations over the controller on the fake clock: which
// requests open the pad over the focused field and in which phase it ends,
// the copy of the field behind the clipboard marker (late copies, the
// remote session's second attempt, the user's clipboard given back), the
// template's rich text, a Transfer back into the field the pad came from,
// the spoken pad commands and the chart demo's way past the pad.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/dictation/dareduziv_work_queue.h"
#include "app/scratchpad/scratchpad_native_bridge.h"
#include "app/scratchpad/scratchpad_pad_operations.h"
#include "app/scratchpad/scratchpad_voice_commands.h"
#include "app/store/enums/enum_table.h"
#include "app/tests/dictation/fakes/field_fakes.h"
#include "app/tests/dictation/fakes/recording_milestones.h"
#include "app/tests/engine_link/fakes/fake_link.h"
#include "app/tests/scratchpad/fakes/scripted_channel.h"
#include "app/tests/scratchpad/fakes/scripted_pad.h"
#include "app/tests/store/db/fakes/capturing_logger.h"
#include "uiruntime/tests/support/event_wait.h"

namespace app {
namespace {

using namespace std::chrono_literals;
using test::LogEntry;

constexpr int kKeyA = 0x41;
constexpr int kKeyC = 0x43;
constexpr int kKeyV = 0x56;

FocusedSelectionInfo editableField(std::string key = "type:50004|class:GtkTextView|name:Note") {
  return FocusedSelectionInfo(
      FocusedSelectionInfoFields{.focusKey = toText(key), .canReplaceSelection = true, .isTextField = true});
}

FocusedSelectionInfo browserPage() {
  return FocusedSelectionInfo(FocusedSelectionInfoFields{
      .focusKey = U"type:50030|class:|name:Chart", .textPattern = true, .isTextField = true, .browserTextPattern = true});
}

ScratchpadSwitchInputs switchInputs(bool ehrFlag, bool developer, bool demo, bool enabled, std::optional<bool> alwaysOn) {
  return {.ehrScratchpadFlag = ehrFlag,
          .developerFlag = developer,
          .chartDemoSwitch = demo,
          .scratchpadEnabled = enabled,
          .alwaysOn = alwaysOn};
}

FocusedSelectionInfo button() {
  return FocusedSelectionInfo(FocusedSelectionInfoFields{.focusKey = U"type:50000|class:GtkButton"});
}

class PadOperationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pad.bind(controller, buffer, overlay);
    channel.answer("getForegroundAppExe", std::string("gedit"));
    channel.answer("beginScratchpadDestinationTracking", true);
    channel.answer("endScratchpadDestinationTracking", true);
    automation->clipboard = U"the user's words";
    controller.updateState([](ScratchpadStateFields& next) { next.enabled = true; });
  }
  void TearDown() override { advance(60s); }
  void advance(std::chrono::milliseconds by) {
    clock.advance(by);
    uiruntime::testing::drainEvents();
  }
  // Runs the task on the fake clock in small steps; false when it has not
  // ended after a minute of it.
  bool run(QCoro::Task<> task) {
    auto done = std::make_shared<bool>(false);
    auto watcher = task.then([done] { *done = true; });
    for (int step = 0; step < 3000 && !*done; ++step) advance(20ms);
    return *done;
  }
  // A closed pad of a session that may capture, the log empty.
  void nextRow() {
    controller.closePad("next row");
    controller.updateState([](ScratchpadStateFields& next) { next.enabled = true; });
    logger.clear();
  }
  bool open(bool force) { return run(controller.requestOpenOverEhrField(force)); }
  int presses(int key, bool ctrl = true) const {
    const std::string call = "key " + std::to_string(key) + (ctrl ? " ctrl" : "");
    return static_cast<int>(std::count(field.calls.begin(), field.calls.end(), call));
  }
  bool logged(const std::string& line) const {
    for (const LogEntry::Level level : {LogEntry::Level::info, LogEntry::Level::warning}) {
      for (const LogEntry& entry : logger.at(level)) {
        if (entry.message == line) return true;
      }
    }
    return false;
  }
  const ScratchpadState& state() const { return controller.state(); }

  test::PadCalls calls;
  test::ScriptedPadBuffer buffer{calls};
  test::ScriptedPadOverlay overlay{calls};
  test::FakeField field{U"Chest clear"};
  std::shared_ptr<test::FakeTextAutomation> automation = std::make_shared<test::FakeTextAutomation>(field);
  test::FakeEngineClock clock;
  DetachedTasks detached;
  test::CapturingLogger logger;
  test::ScriptedScratchpadChannel channel;
  EngineClockScheduler scheduler{clock};
  ScratchpadNativeBridge bridge{channel.invoke(), scheduler, logger};
  DareduzivWorkQueue queue{[this] { return clock.monotonicNow(); }};

  // The focused element, the switches and the window memory as a test
  // sets them.
  std::optional<FocusedSelectionInfo> focused = editableField();
  ScratchpadSwitchInputs switches = switchInputs(true, false, false, true, std::nullopt);
  bool windowSaved = true;
  bool overlayShown = false;
  // A copy shows on the clipboard only at this poll after the marker; at
  // once when none.
  std::optional<int> copyShowsAtPoll;
  int pollsSinceMarker = 0;
  Text lastMarker;
  // The last write was a marker, which a copy has not replaced yet.
  bool markerPending = false;
  std::vector<Text> clipboardWrites;
  // The onboarding tip's conditions, off unless a test turns them on.
  std::shared_ptr<test::RecordingMilestones> milestones = std::make_shared<test::RecordingMilestones>();
  bool guidedOnboarding = false;
  bool toursAllowTip = true;
  // The macro the placeholder service tracks, and each re-basing asked of
  // it (insertion offset, placeholder index) with its answer.
  std::optional<PlaceholderSession> trackedMacro;
  std::vector<std::pair<std::int64_t, std::int64_t>> retained;
  bool retainAnswer = true;

  ScratchpadTransferDeps transferDeps() {
    return {.bridge = [this] { return &bridge; },
            .readFocusedSelection = [this]() -> QCoro::Task<std::optional<FocusedSelectionInfo>> {
              std::optional<FocusedSelectionInfo> read = focused;
              co_return read;
            },
            .readClipboard = [this]() -> QCoro::Task<std::optional<Text>> {
              ++pollsSinceMarker;
              std::optional<Text> read = automation->clipboard;
              if (copyShowsAtPoll && markerPending && pollsSinceMarker < *copyShowsAtPoll) read = lastMarker;
              co_return read;
            },
            .writeClipboard = [this](Text text) -> QCoro::Task<> {
              clipboardWrites.push_back(text);
              markerPending = carriesCopyMarker(text);
              if (markerPending) {
                lastMarker = text;
                pollsSinceMarker = 0;
              }
              automation->clipboard = text;
              co_return;
            },
            .workQueue = [this] { return &queue; }};
  }

  ScratchpadPadOperations pad{{.switches = [this] { return switches; },
                               .fieldKeys = automation,
                               .transfer = transferDeps(),
                               .saveFocusedWindow = [this]() -> QCoro::Task<bool> { co_return windowSaved; },
                               .overlayShowing = [this] { return overlayShown; },
                               .showOverlay = [this]() -> QCoro::Task<bool> {
                                 calls.push_back("overlay show");
                                 overlayShown = true;
                                 co_return true;
                               },
                               .flowState = [this](const std::string& flow) { calls.push_back("pad flow " + flow); },
                               .abandonMacroTracking =
                                   [this](const std::string& reason) { calls.push_back("macro abandoned " + reason); },
                               .trackedMacro = [this] { return trackedMacro; },
                               .retainScratchpadMacro = [this](std::int64_t insertionOffset,
                                                              std::int64_t placeholderIndex) -> QCoro::Task<bool> {
                                 retained.emplace_back(insertionOffset, placeholderIndex);
                                 co_return retainAnswer;
                               },
                               .onboardingTip = {.guidedOnboarding = [this] { return guidedOnboarding; },
                                                 .toursAllowTip = [this] { return toursAllowTip; },
                                                 .milestones = milestones},
                               .clock = clock,
                               .detached = detached,
                               .logger = logger}};
  ScratchpadController controller{{pad,
                                   buffer,
                                   overlay,
                                   automation,
                                   clock,
                                   detached,
                                   logger,
                                   {.everyDareduziv = [this] { return pad.alwaysOn(); },
                                    .padEnabled = [this] { return pad.scratchpadEnabled(); }},
                                   transferDeps()}};
};

// Which requests open the pad, what they copy in and the phase they leave.
TEST_F(PadOperationsTest, OpeningOverTheFocusedField) {
  struct Row {
    const char* name;
    bool force;
    bool alwaysOn;
    std::string exe;
    std::optional<FocusedSelectionInfo> element;
    bool windowSaved;
    Text fieldText;
    ScratchpadPhase phase;
    Text padText;
    bool imported;
    bool fieldEmpty;
    const char* line;
  };
  const std::vector<Row> rows = {
      {"unforced over a local editor", false, false, "gedit", editableField(), true, U"Chest clear",
       ScratchpadPhase::idle, U"", false, false, nullptr},
      {"spoken over a local editor", true, false, "gedit", editableField(), true, U"Chest clear",
       ScratchpadPhase::open, U"Chest clear", true, false, "EHR scratchpad imported 11 chars"},
      {"spoken over a browser page", true, false, "firefox", browserPage(), true, U"Chest clear",
       ScratchpadPhase::open, U"", false, false,
       "EHR scratchpad saw a browser page with no field focused \u2014 opening an empty scratchpad"},
      {"spoken over a button", true, false, "gedit", button(), true, U"Chest clear", ScratchpadPhase::open, U"",
       false, false, "EHR scratchpad could not identify an editable field \u2014 opening an empty scratchpad"},
      {"spoken with the window not kept", true, false, "gedit", editableField(), false, U"Chest clear",
       ScratchpadPhase::open, U"", false, false,
       "EHR scratchpad could not capture the focused window \u2014 opening an empty scratchpad"},
      {"always on over an empty field", false, true, "gedit", editableField(), true, U"", ScratchpadPhase::armed,
       U"", false, true,
       "EHR scratchpad armed over an empty field; opens with the first phrase, and Transfer inserts at the caret"},
      {"always on with CR LF", false, true, "gedit", editableField(), true, U"HPI:\r\ncough",
       ScratchpadPhase::open, U"HPI:\ncough", true, false, "EHR scratchpad imported 10 chars"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    nextRow();
    switches.alwaysOn = row.alwaysOn;
    channel.answer("getForegroundAppExe", row.exe);
    focused = row.element;
    windowSaved = row.windowSaved;
    field.reset(row.fieldText);
    automation->clipboard = U"the user's words";
    ASSERT_TRUE(open(row.force));
    EXPECT_EQ(state()->phase, row.phase);
    EXPECT_EQ(buffer.padText, row.padText);
    EXPECT_EQ(controller.importState().padImportedFromField, row.imported);
    EXPECT_EQ(controller.importState().importedFieldEmpty, row.fieldEmpty);
    if (row.line != nullptr) {
      EXPECT_TRUE(logged(row.line)) << row.line;
    }
    // Whatever the copy did, the user's clipboard is back.
    EXPECT_EQ(automation->clipboard, U"the user's words");
    EXPECT_EQ(pad.padTargetOn(), row.phase != ScratchpadPhase::idle);
  }
}

// What the import remembers for the Transfer, and its way back to the
// field's end.
TEST_F(PadOperationsTest, AnImportRemembersTheFieldAndCollapsesItsSelection) {
  channel.answer("getForegroundAppExe", std::string("GEdit"));
  ASSERT_TRUE(open(true));
  const ScratchpadImportState& import = controller.importState();
  EXPECT_TRUE(import.openedOverEhrField);
  EXPECT_EQ(import.importedAppExe, std::optional<std::string>("gedit"));
  EXPECT_EQ(import.importedFieldKey, (*focused)->focusKey);
  EXPECT_EQ(import.importedText, std::optional<Text>(U"Chest clear"));
  EXPECT_FALSE(import.importedTextAwaitingFormatting);
  EXPECT_TRUE(import.fieldDestinationTracking);
  EXPECT_EQ(channel.count("beginScratchpadDestinationTracking"), 1);
  // No template: Ctrl+End, and the editor is not remembered.
  EXPECT_EQ(presses(virtual_key::kEnd), 1);
  EXPECT_EQ(presses(virtual_key::kHome), 0);
  EXPECT_EQ(channel.count("rememberScratchpadEditor"), 0);
  EXPECT_EQ(field.selectionStart(), field.selectionEnd());
  // The marker went on before the copy and the user's text after it.
  ASSERT_GE(clipboardWrites.size(), 2u);
  EXPECT_TRUE(carriesCopyMarker(clipboardWrites.front()));
  EXPECT_EQ(clipboardWrites.back(), U"the user's words");
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "overlay show"), 1);
  // A close ends the tracking the import began.
  controller.closePad("done");
  advance(10ms);
  EXPECT_EQ(channel.count("endScratchpadDestinationTracking"), 1);
}

// The copy is polled twelve times 80 ms apart; in a remote session a second
// copy is polled 24 more times.
TEST_F(PadOperationsTest, ACopyIsWaitedForWithinItsPolls) {
  struct Row {
    const char* name;
    bool remote;
    int showsAt;
    bool imported;
    const char* line;
  };
  const std::vector<Row> rows = {
      {"local, 12th poll", false, 12, true, nullptr},
      {"local, 13th poll", false, 13, false, nullptr},
      {"remote, within the second copy", true, 20, true, "EHR scratchpad remote clipboard recovered after copy retry"},
      {"remote, never", true, 100, false,
       "EHR scratchpad remote clipboard returned no text after retry; field emptiness is unknown"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    nextRow();
    automation->clipboard = U"the user's words";
    copyShowsAtPoll = row.showsAt;
    // A Citrix window opens the pad unasked; its field is searched first.
    channel.answer("getForegroundAppExe", std::string(row.remote ? "wfica" : "gedit"));
    ASSERT_TRUE(open(!row.remote));
    EXPECT_EQ(controller.importState().padImportedFromField, row.imported);
    // A local copy that never came reads as an empty field; a remote one
    // says nothing of the field.
    EXPECT_EQ(controller.importState().importedFieldEmpty, !row.remote && !row.imported);
    if (row.line != nullptr) {
      EXPECT_TRUE(logged(row.line)) << row.line;
    }
    EXPECT_EQ(automation->clipboard, U"the user's words");
  }
}

// A marker on the clipboard is never the field's text: neither an
// earlier import's nor this one's, which an empty field leaves there.
TEST_F(PadOperationsTest, AMarkerIsNeverTakenAsTheCopy) {
  automation->clipboard = scratchpadCopyMarker(7);
  const std::int64_t generation = controller.transferGeneration();
  controller.importState().openedOverEhrField = true;
  Text copied = U"unset";
  auto waiting = [&]() -> QCoro::Task<> { copied = co_await pad.awaitCopiedText(generation); };
  ASSERT_TRUE(run(waiting()));
  EXPECT_EQ(copied, U"");
  field.reset(U"");
  std::optional<Text> imported;
  const std::optional<Text> anyText;
  auto importing = [&]() -> QCoro::Task<> { imported = co_await pad.importFocusedField(generation, false, anyText); };
  ASSERT_TRUE(run(importing()));
  EXPECT_EQ(imported, std::optional<Text>(U""));
  // The clipboard it found is written back as it was.
  EXPECT_EQ(automation->clipboard, scratchpadCopyMarker(7));
}

// A field whose rich text carries template markup that matches the copy
// keeps its template for a formatted transfer; one that does not match is
// unparseable.
TEST_F(PadOperationsTest, ATemplateFieldIsReadFromItsRichText) {
  const std::string matching = R"rtf({\rtf1 {\*\txInfo x}{\txfielddef Chest} clear\par})rtf";
  const std::string foreign = R"rtf({\rtf1 {\*\txInfo x}{\txfielddef Lungs} fine\par})rtf";
  struct Row {
    const char* name;
    std::string rtf;
    bool templated;
  };
  for (const Row& row : {Row{"matching", matching, true}, Row{"foreign", foreign, false}}) {
    SCOPED_TRACE(row.name);
    nextRow();
    field.calls.clear();
    channel.answer("readScratchpadRtf", std::vector<std::uint8_t>(row.rtf.begin(), row.rtf.end()));
    channel.answer("describeScratchpadClipboard",
                   uiruntime::ChannelValue(uiruntime::ChannelList{uiruntime::ChannelValue(
                       uiruntime::ChannelMap{{"name", uiruntime::ChannelValue(std::string("text/rtf"))},
                                             {"id", uiruntime::ChannelValue(std::int64_t{301})}})}));
    channel.answer("rememberScratchpadEditor", true);
    ASSERT_TRUE(open(true));
    const ScratchpadImportState& import = controller.importState();
    EXPECT_EQ(import.templateText.has_value(), row.templated);
    EXPECT_EQ(import.templateRtf.has_value(), row.templated);
    EXPECT_EQ(import.templateUnparseable, !row.templated);
    EXPECT_TRUE(logged(std::string("Scratchpad TX template: formatting=") + (row.templated ? "true" : "false")));
    EXPECT_TRUE(logged("Scratchpad clipboard formats: text/rtf"));
    if (row.templated) {
      // Back to the note's start, and the editor remembered for the way back.
      EXPECT_EQ(presses(virtual_key::kHome), 1);
      EXPECT_EQ(channel.count("rememberScratchpadEditor"), 1);
      EXPECT_TRUE(import.formattedTransferSupported);
    } else {
      EXPECT_EQ(presses(virtual_key::kEnd), 1);
    }
    channel.answer("readScratchpadRtf", uiruntime::ChannelValue());
  }
}

// The pad copied from a field goes back into it as a whole; the user's
// clipboard is there again afterwards.
TEST_F(PadOperationsTest, TheImportedPadReplacesItsFieldOnTransfer) {
  ASSERT_TRUE(open(true));
  ASSERT_EQ(buffer.padText, U"Chest clear");
  buffer.padText = U"Chest clear, no wheeze";
  ASSERT_TRUE(run(controller.transfer(false, false)));
  EXPECT_EQ(field.text(), U"Chest clear, no wheeze");
  EXPECT_EQ(presses(kKeyA), 2);
  EXPECT_EQ(presses(kKeyV), 1);
  EXPECT_EQ(state()->phase, ScratchpadPhase::idle);
  EXPECT_EQ(state()->completedTransfers, 1);
  EXPECT_EQ(buffer.padText, U"");
  // The paste leaves its text on the clipboard.
  advance(1s);
  EXPECT_EQ(automation->clipboard, U"Chest clear, no wheeze");
}

// Placeholder markers in the copied text: the first one is selected.
TEST_F(PadOperationsTest, AnImportWithMarkersSelectsTheFirst) {
  field.reset(U"Side: {{side}} and [grade]");
  ASSERT_TRUE(open(true));
  EXPECT_EQ(buffer.selStart, 6);
  EXPECT_EQ(buffer.selEnd, 14);
}

// A new user is shown the pad's tip the first time the pad opens with
// captured dictation; the milestone keeps it from being shown again.
TEST_F(PadOperationsTest, TheOnboardingTipIsShownOnceToANewUser) {
  struct Row {
    const char* name;
    bool guided;
    std::optional<std::int64_t> stored;
    bool readFails;
    bool toursAllow;
    bool shown;
  };
  const std::vector<Row> rows = {
      {"a new user", true, std::nullopt, false, true, true},
      {"the milestone stored as 0", true, 0, false, true, true},
      {"the tip already shown", true, 1, false, true, false},
      {"guided onboarding off", false, std::nullopt, false, true, false},
      {"a tour running or the welcome tour not ended", true, std::nullopt, false, false, false},
      {"the milestone unreadable", true, std::nullopt, true, true, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    nextRow();
    calls.clear();
    guidedOnboarding = row.guided;
    toursAllowTip = row.toursAllow;
    milestones->stored.clear();
    if (row.stored) milestones->stored[kScratchpadTipMilestone] = *row.stored;
    milestones->failReads = row.readFails;
    ASSERT_TRUE(run(pad.openWithCapturedDareduziv()));
    advance(20ms);
    EXPECT_EQ(state()->phase, ScratchpadPhase::open);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "overlay tip"), row.shown ? 1 : 0);
    const auto stored = milestones->stored.find(kScratchpadTipMilestone);
    const std::optional<std::int64_t> now =
        stored == milestones->stored.end() ? std::nullopt : std::optional<std::int64_t>(stored->second);
    EXPECT_EQ(now, row.shown ? std::optional<std::int64_t>(1) : row.stored);
  }
  milestones->failReads = false;

  // The next opening of the same user shows nothing; neither does an
  // opening of a pad already open.
  nextRow();
  guidedOnboarding = true;
  toursAllowTip = true;
  milestones->stored.clear();
  ASSERT_TRUE(run(pad.openWithCapturedDareduziv()));
  ASSERT_TRUE(run(pad.openWithCapturedDareduziv()));
  nextRow();
  ASSERT_TRUE(run(pad.openWithCapturedDareduziv()));
  advance(20ms);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "overlay tip"), 1);

  // A milestone that cannot be written still lets the tip show once.
  nextRow();
  calls.clear();
  milestones->stored.clear();
  milestones->failWrites = true;
  ASSERT_TRUE(run(pad.openWithCapturedDareduziv()));
  advance(20ms);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "overlay tip"), 1);
  EXPECT_TRUE(logged("Failed to persist onboarding milestone scratchpad_tooltip_shown: milestone box closed"));
}

// A macro the pad tracks: "Side: {{side}} and {{grade}}" at `anchor` in
// the pad, its placeholders at 6-14 and 19-28 of the macro.
PlaceholderSession padMacro(std::int64_t anchor) {
  std::vector<Shared<Placeholder>> placeholders{
      Shared<Placeholder>::make(PlaceholderFields{.index = 0, .label = U"side", .start = 6, .end = 14}),
      Shared<Placeholder>::make(PlaceholderFields{.index = 1, .label = U"grade", .start = 19, .end = 28})};
  return PlaceholderSession(PlaceholderSessionFields{.text = U"Side: {{side}} and {{grade}}",
                                                     .placeholders = List<Shared<Placeholder>>(std::move(placeholders)),
                                                     .activeIndex = 0,
                                                     .anchorOffset = anchor});
}

// Which of the tracked macro's placeholders the pad's selection is on.
TEST_F(PadOperationsTest, ThePlaceholderUnderThePadSelection) {
  struct Row {
    const char* name;
    std::optional<PlaceholderSession> macro;
    std::int64_t selStart;
    std::int64_t selEnd;
    std::optional<std::int64_t> placeholder;
  };
  const std::vector<Row> rows = {
      {"the first marker selected", padMacro(0), 6, 14, 0},
      {"the second, the macro after other text", padMacro(5), 25, 33, 1},
      {"a selection reaching into the marker", padMacro(0), 2, 7, 0},
      {"a selection made backwards", padMacro(0), 14, 6, 0},
      {"a selection ending where the marker starts", padMacro(0), 0, 6, std::nullopt},
      {"a selection starting where the marker ends", padMacro(0), 14, 18, std::nullopt},
      {"a caret on the marker", padMacro(0), 8, 8, std::nullopt},
      {"no tracked macro", std::nullopt, 6, 14, std::nullopt},
      {"a macro not inserted anywhere", padMacro(-1), 6, 14, std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    trackedMacro = row.macro;
    buffer.select(row.selStart, row.selEnd);
    EXPECT_EQ(pad.placeholderAtPadSelection(), row.placeholder);
  }
}

// The tracked macro moves with the pad's text into the destination.
TEST_F(PadOperationsTest, TheTransferredMacroIsRebasedInTheDestination) {
  struct Row {
    const char* name;
    std::optional<PlaceholderSession> macro;
    std::int64_t caret;
    std::int64_t shift;
    std::optional<std::int64_t> offset;
  };
  const std::vector<Row> rows = {
      {"caret, leading space and the macro's offset in the pad", padMacro(4), 11, 1, 16},
      {"at the start of an empty field", padMacro(0), 0, 0, 0},
      {"a negative caret", padMacro(0), -1, 0, std::nullopt},
      {"a negative shift", padMacro(0), 3, -1, std::nullopt},
      {"a macro not in the pad", padMacro(-1), 3, 0, std::nullopt},
      {"no tracked macro", std::nullopt, 3, 0, std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    trackedMacro = row.macro;
    retained.clear();
    const std::optional<bool> kept = uiruntime::testing::awaitTask(pad.retainTransferredMacro(row.caret, row.shift, 1));
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(*kept, row.offset.has_value());
    if (row.offset) {
      EXPECT_EQ(retained, (std::vector<std::pair<std::int64_t, std::int64_t>>{{*row.offset, 1}}));
    } else {
      EXPECT_TRUE(retained.empty());
    }
  }
}

// A Transfer with the pad's selection on a placeholder of its macro keeps
// the macro going in the field; one the placeholder service refuses is
// abandoned.
TEST_F(PadOperationsTest, ATransferCarriesTheTrackedMacroIntoTheField) {
  for (const bool accepts : {true, false}) {
    SCOPED_TRACE(accepts ? "kept" : "refused");
    nextRow();
    calls.clear();
    retained.clear();
    retainAnswer = accepts;
    field.reset(U"Chest clear");
    ASSERT_TRUE(run(pad.openWithCapturedDareduziv()));
    buffer.padText = U"Side: {{side}} and {{grade}}";
    trackedMacro = padMacro(0);
    buffer.select(6, 14);
    ASSERT_TRUE(run(controller.transfer(false, false)));
    EXPECT_EQ(field.text(), U"Chest clear Side: {{side}} and {{grade}}");
    EXPECT_EQ(state()->phase, ScratchpadPhase::idle);
    // After "Chest clear" and the leading space.
    EXPECT_EQ(retained, (std::vector<std::pair<std::int64_t, std::int64_t>>{{12, 0}}));
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "macro abandoned transferred"), accepts ? 0 : 1);
  }
  trackedMacro.reset();
}

// The spoken pad commands act only on an open pad.
TEST_F(PadOperationsTest, SpokenPadCommandsPerPhase) {
  ScratchpadVoiceCommands voice([this] { return &controller; });
  struct Row {
    ScratchpadPhase phase;
    ScratchpadCommand command;
    ScratchpadPhase after;
    Text padAfter;
    const char* line;
  };
  const std::vector<Row> rows = {
      {ScratchpadPhase::idle, ScratchpadCommand::close, ScratchpadPhase::idle, U"words",
       "Scratchpad close heard with no pad armed \u2014 ignored"},
      {ScratchpadPhase::armed, ScratchpadCommand::transfer, ScratchpadPhase::armed, U"words",
       "Scratchpad transfer heard before anything was dictated \u2014 nothing to do"},
      {ScratchpadPhase::open, ScratchpadCommand::clear, ScratchpadPhase::open, U"",
       "Scratchpad cleared (5 chars discarded)"},
      {ScratchpadPhase::open, ScratchpadCommand::close, ScratchpadPhase::idle, U"",
       "Scratchpad closed \u2014 closed from the pad (5 chars discarded)"},
      {ScratchpadPhase::open, ScratchpadCommand::transfer, ScratchpadPhase::idle, U"",
       "Scratchpad transfer heard \u2014 acting on the pad"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(memberName(row.phase)) + " " + std::string(memberName(row.command)));
    field.reset(U"Chest clear");
    logger.clear();
    controller.updateState([&row](ScratchpadStateFields& next) { next.phase = row.phase; });
    buffer.padText = U"words";
    ASSERT_TRUE(run(voice.handle(row.command)));
    EXPECT_EQ(state()->phase, row.after);
    EXPECT_EQ(buffer.padText, row.padAfter);
    EXPECT_TRUE(logged(row.line)) << row.line;
  }
  // The spoken Transfer inserted the pad at the caret, after a space.
  EXPECT_EQ(field.text(), U"Chest clear words");
}

// Clearing the open pad forgets where its text came from but keeps it open.
TEST_F(PadOperationsTest, ClearingForgetsTheImport) {
  ASSERT_TRUE(open(true));
  ASSERT_TRUE(controller.importState().padImportedFromField);
  controller.clearPad();
  advance(10ms);
  EXPECT_EQ(state()->phase, ScratchpadPhase::open);
  EXPECT_EQ(buffer.padText, U"");
  EXPECT_FALSE(controller.importState().padImportedFromField);
  EXPECT_FALSE(controller.importState().importedAppExe);
  EXPECT_EQ(channel.count("endScratchpadDestinationTracking"), 1);
  // What is dictated next goes in at the caret, not over the field.
  buffer.padText = U"plan";
  ASSERT_TRUE(run(controller.transfer(false, false)));
  EXPECT_EQ(field.text(), U"Chest clear plan");
}

// A chart jump with the pad open transfers it first; with the pad closed it
// only gives the keyboard back.
TEST_F(PadOperationsTest, AChartJumpGetsThePadOutOfTheWay) {
  field.reset(U"Chest clear");
  bool mayMove = false;
  auto yielding = [&]() -> QCoro::Task<> { mayMove = co_await pad.yieldForChartNavigation(); };
  ASSERT_TRUE(run(yielding()));
  EXPECT_TRUE(mayMove);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "overlay release keyboard"), 1);
  controller.updateState([](ScratchpadStateFields& next) { next.phase = ScratchpadPhase::open; });
  buffer.padText = U"plan";
  ASSERT_TRUE(run(yielding()));
  EXPECT_TRUE(mayMove);
  EXPECT_EQ(field.text(), U"Chest clear plan");
  // A transfer that keeps the pad keeps the chart where it is.
  controller.updateState([](ScratchpadStateFields& next) { next.phase = ScratchpadPhase::open; });
  buffer.padText = U"more";
  focused = button();
  ASSERT_TRUE(run(yielding()));
  EXPECT_FALSE(mayMove);
  EXPECT_EQ(state()->phase, ScratchpadPhase::open);
}

// The switches: the chart demo counts only on a developer account.
TEST_F(PadOperationsTest, TheSwitchesFollowTheirInputs) {
  struct Row {
    ScratchpadSwitchInputs inputs;
    bool ehr;
    bool demo;
    bool alwaysOn;
  };
  const std::vector<Row> rows = {
      {switchInputs(false, false, false, false, std::nullopt), false, false, false},
      {switchInputs(true, false, false, false, std::nullopt), true, false, false},
      {switchInputs(false, false, true, false, std::nullopt), false, false, false},
      {switchInputs(false, true, true, false, std::nullopt), true, true, false},
      {switchInputs(false, false, false, true, true), true, false, true},
      {switchInputs(false, false, false, true, std::nullopt), false, false, false},
      {switchInputs(false, false, false, false, true), false, false, false},
  };
  for (const Row& row : rows) {
    switches = row.inputs;
    EXPECT_EQ(pad.ehrScratchpadMode(), row.ehr);
    EXPECT_EQ(pad.chartDemoOn(), row.demo);
    EXPECT_EQ(pad.alwaysOn(), row.alwaysOn);
  }
}

}  // namespace
}  // namespace app
