// The scratchpad's Transfer on the fake clock over the scripted pad, the
// field fakes and the scripted desktop channel: its phases, every refusal
// with its text, empty pads, the insert, replace and formatted ways in,
// the pad's text left on the clipboard, the pad's edits during the paste, the
// work queue, and the checks it asks first.
#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/tests/core/fakes/manual_gate.h"
#include "app/tests/scratchpad/fakes/scratchpad_rig.h"

namespace app {
namespace {

using namespace std::chrono_literals;
using test::LogEntry;
using uiruntime::ChannelValue;

constexpr int kKeyV = 0x56;

FocusedSelectionInfo editableField(std::string key = "type:50004|class:GtkTextView|name:Note") {
  return FocusedSelectionInfo(FocusedSelectionInfoFields{
      .focusKey = toText(key), .canReplaceSelection = true, .isTextField = true});
}

FocusedSelectionInfo nonEditable() {
  return FocusedSelectionInfo(FocusedSelectionInfoFields{.focusKey = U"type:50000|class:GtkButton"});
}

class ScratchpadTransferTest : public test::ScratchpadRig {
 protected:
  void SetUp() override {
    focused = editableField();
    channel.answer("getForegroundAppExe", std::string("gedit"));
  }
  void openPad(const Text& text) {
    controller.updateState([](ScratchpadStateFields& next) { next.phase = ScratchpadPhase::open; });
    buffer.padText = text;
  }
  // The pad copied in from the focused gedit field holding `fieldText`.
  void importFrom(const Text& fieldText) {
    field.reset(fieldText);
    ScratchpadImportState& state = controller.importState();
    state.openedOverEhrField = true;
    state.padImportedFromField = true;
    state.importedAppExe = "gedit";
    state.importedFieldKey = (*focused)->focusKey;
    state.importedText = fieldText;
  }
  // Runs the task, moving the fake clock on in small steps until it ends;
  // false when it has not after a minute of the fake clock.
  bool run(QCoro::Task<> task) {
    auto done = std::make_shared<bool>(false);
    auto watcher = task.then([done] { *done = true; });
    for (int step = 0; step < 3000 && !*done; ++step) advance(20ms);
    return *done;
  }
  bool transfer(bool withoutFormatting = false) { return run(controller.transfer(withoutFormatting, false)); }
  // Moves the fake clock on until `done` holds, at most `limit`.
  void advanceUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
    for (auto passed = 0ms; passed < limit && !done(); passed += 10ms) advance(10ms);
  }
  bool pastePressed() const {
    return std::count(field.calls.begin(), field.calls.end(), "key " + std::to_string(kKeyV) + " ctrl") > 0;
  }
  std::size_t count(const std::string& call) const { return std::count(calls.begin(), calls.end(), call); }
  bool called(const std::string& call) const { return count(call) > 0; }
  bool logged(LogEntry::Level level, const std::string& message) const {
    for (const LogEntry& entry : logger.at(level)) {
      if (entry.message == message) return true;
    }
    return false;
  }
  std::string lastError() const { return state()->lastError ? toUtf8(*state()->lastError) : std::string("none"); }
  const ScratchpadState& state() const { return controller.state(); }
};

TEST_F(ScratchpadTransferTest, TransferOutsideAnOpenPadOrWhileOneRunsDoesNothing) {
  for (const ScratchpadPhase phase : {ScratchpadPhase::idle, ScratchpadPhase::armed}) {
    controller.updateState([phase](ScratchpadStateFields& next) { next.phase = phase; });
    buffer.padText = U"words";
    ASSERT_TRUE(transfer());
    EXPECT_FALSE(called("overlay transferring"));
    EXPECT_EQ(buffer.padText, U"words");
  }
  openPad(U"words");
  field.reset(U"");
  test::ManualGate gate;
  automation->gate = &gate;
  QCoro::Task<> first = controller.transfer(false, false);
  advanceUntil([&] { return !field.calls.empty(); });
  ASSERT_TRUE(controller.transferInProgress());
  EXPECT_TRUE(run(controller.transfer(false, false)));
  EXPECT_EQ(count("overlay transferring"), 1u);
  automation->gate = nullptr;
  gate.open();
  EXPECT_TRUE(run(std::move(first)));
  // Without an EHR pad the text always goes in after a space.
  EXPECT_EQ(field.text(), U" words");
}

// The end states: success, failure, a thrown error and a refusal.
TEST_F(ScratchpadTransferTest, EachEndLeavesThePadInItsPhase) {
  // Opened at the end, so the call the transfer gave up on finishes.
  test::ManualGate hung;
  struct Row {
    const char* name;
    std::function<void()> setUp;
    ScratchpadPhase phase;
    std::string lastError;
    Text padText;
    bool padTargetOn;
    std::int64_t completed;
  };
  const Row rows[] = {
      {"success", [] {}, ScratchpadPhase::idle, "none", U"", false, 1},
      {"the paste key refused", [this] { automation->writesFail = true; },
       ScratchpadPhase::open, "Could not paste \u2014 your text is still here", U"plan", true, 0},
      {"the guard's call timed out",
       [this, &hung] {
         controller.importState().fieldDestinationTracking = true;
         channel.answer("scratchpadTransferDestination", std::int32_t{1});
         channel.hang("beginChosenScratchpadTransfer", hung);
       },
       ScratchpadPhase::open, "Could not complete Transfer \u2014 your text is still here", U"plan", true, 0},
      {"refused", [this] { focused = nonEditable(); }, ScratchpadPhase::open,
       "Click into a text field, then press Transfer", U"plan", false, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    calls.clear();
    automation->writesFail = false;
    focused = editableField();
    controller.resetTransferState();
    controller.updateState([](ScratchpadStateFields& next) {
      next.lastError.reset();
      next.completedTransfers = 0;
    });
    pad.padTarget = false;
    field.reset(U"Chest clear");
    openPad(U"plan");
    row.setUp();
    ASSERT_TRUE(transfer());
    EXPECT_EQ(state()->phase, row.phase);
    EXPECT_EQ(lastError(), row.lastError);
    EXPECT_EQ(buffer.padText, row.padText);
    EXPECT_EQ(pad.padTarget, row.padTargetOn);
    EXPECT_EQ(state()->completedTransfers, row.completed);
    EXPECT_FALSE(controller.transferInProgress());
    EXPECT_EQ(calls.back(), "overlay transferring off");
  }
  hung.open();
}

TEST_F(ScratchpadTransferTest, ASuccessPastesAtTheCaretWithOneLeadingSpaceAndEmptiesThePad) {
  struct Row {
    Text field;
    Text pad;
    bool chosen;
    Text result;
  };
  const Row rows[] = {
      {U"Chest clear", U"No wheeze.", false, U"Chest clear No wheeze."},
      {U"Chest clear ", U"No wheeze.", false, U"Chest clear No wheeze."},
      {U"Chest clear", U" No wheeze.", false, U"Chest clear No wheeze."},
      {U"Chest clear\n", U"No wheeze.", false, U"Chest clear\nNo wheeze."},
      {U"", U"No wheeze.", false, U"No wheeze."},
      // A destination the user chose never gets one.
      {U"Chest clear", U"No wheeze.", true, U"Chest clearNo wheeze."},
  };
  pad.ehrMode = true;
  for (const Row& row : rows) {
    SCOPED_TRACE(toUtf8(row.field + U"|" + row.pad));
    controller.resetTransferState();
    controller.importState().fieldDestinationTracking = row.chosen;
    channel.answer("scratchpadTransferDestination", std::int32_t{row.chosen ? 1 : 0});
    channel.answer("beginChosenScratchpadTransfer", true);
    field.reset(row.field);
    openPad(row.pad);
    ASSERT_TRUE(transfer());
    EXPECT_EQ(field.text(), row.result);
    EXPECT_EQ(state()->phase, ScratchpadPhase::idle);
    EXPECT_TRUE(buffer.padText.empty());
  }
  EXPECT_EQ(channel.count("beginChosenScratchpadTransfer"), 1);
  EXPECT_EQ(channel.count("endScratchpadTransfer"), 1);
  EXPECT_TRUE(logged(LogEntry::Level::info, "Scratchpad transferred 11 chars into the focused field"));
  EXPECT_TRUE(called("macro tracking abandoned transferred"));
  EXPECT_TRUE(called("pad flow inactive"));
}

TEST_F(ScratchpadTransferTest, ADeliveryHookTakesThePadsTextInsteadOfThePaste) {
  struct Row {
    const char* name;
    std::optional<std::string> failure;
    bool throws;
  };
  const Row rows[] = {{"delivered", std::nullopt, false},
                      {"refused", std::string("the field did not answer"), false},
                      {"thrown", std::string("delivery gone"), true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<std::pair<Text, bool>> delivered;
    controller.setTransferDelivery([&](Text text, bool replacing) -> QCoro::Task<Outcome<Unit>> {
      delivered.emplace_back(std::move(text), replacing);
      if (row.throws) throw std::runtime_error(*row.failure);
      if (row.failure) co_return makeFailure<TextAutomationFailure>(*row.failure);
      co_return Unit{};
    });
    controller.resetTransferState();
    field.reset(U"Chest clear");
    field.calls.clear();
    openPad(U"No wheeze.");
    ASSERT_TRUE(transfer());
    EXPECT_EQ(delivered, (std::vector<std::pair<Text, bool>>{{U" No wheeze.", false}}));
    EXPECT_FALSE(pastePressed());
    EXPECT_EQ(field.text(), U"Chest clear");
    if (!row.failure) {
      EXPECT_EQ(state()->phase, ScratchpadPhase::idle);
      EXPECT_TRUE(buffer.padText.empty());
      continue;
    }
    EXPECT_TRUE(logged(LogEntry::Level::warning, "Scratchpad transfer was not confirmed: " + *row.failure));
    EXPECT_EQ(state()->phase, ScratchpadPhase::open);
    EXPECT_EQ(buffer.padText, U"No wheeze.");
    EXPECT_EQ(lastError(), "Could not paste \u2014 your text is still here");
  }

  // A pad copied from this field hands its replacement over as one.
  std::vector<std::pair<Text, bool>> replaced;
  controller.setTransferDelivery([&](Text text, bool replacing) -> QCoro::Task<Outcome<Unit>> {
    replaced.emplace_back(std::move(text), replacing);
    co_return Unit{};
  });
  controller.resetTransferState();
  importFrom(U"Chest clear");
  openPad(U"Chest clear, no wheeze.");
  ASSERT_TRUE(transfer());
  EXPECT_EQ(replaced, (std::vector<std::pair<Text, bool>>{{U"Chest clear, no wheeze.", true}}));
}

TEST_F(ScratchpadTransferTest, EveryRefusalKeepsThePadWithItsText) {
  struct Row {
    const char* name;
    std::function<void()> setUp;
    bool withoutFormatting;
    std::string message;
    bool plainOffered;
    // Calls of endScratchpadTransfer: every guard begun is ended.
    int ended;
  };
  const auto fromThisField = [this] { importFrom(U"Old note"); };
  const Row rows[] = {
      {"nothing editable focused", [this] { focused = nonEditable(); }, false,
       "Click into a text field, then press Transfer", false, 0},
      {"the chosen destination changed",
       [this] {
         controller.importState().fieldDestinationTracking = true;
         channel.answer("scratchpadTransferDestination", std::int32_t{2});
       },
       false, "The destination changed \u2014 click the field, then press Transfer", false, 0},
      {"the remote field already holds text",
       [this] { controller.importState().remoteDestinationTracking = true; }, false,
       "Click into a text field, then press Transfer", false, 0},
      {"no destination tracking for a template",
       [this, fromThisField] {
         fromThisField();
         controller.importState().fieldDestinationTracking = true;
         controller.importState().templateText = U"Old note";
         channel.answer("scratchpadTransferDestination", std::int32_t{3});
       },
       false, "Could not determine the transfer destination \u2014 your text is still here", false, 0},
      {"a plain transfer with nothing to check against",
       [this, fromThisField] {
         fromThisField();
         controller.importState().importedText.reset();
         controller.importState().formattedTransferSupported = false;
       },
       true, "Click the original field, then press Transfer", true, 0},
      {"a plain transfer over a changed field",
       [this, fromThisField] {
         fromThisField();
         controller.importState().templateUnparseable = true;
         pad.copies = {Text(U"Old note, edited")};
       },
       true, "Could not verify the original field \u2014 your text is still here", true, 0},
      {"an editor that cannot be remembered",
       [this, fromThisField] {
         fromThisField();
         controller.importState().formattedTransferSupported = false;
       },
       false,
       "Automatic formatted transfer is not supported here. Click the original field, then choose Transfer without "
       "formatting. Template formatting will be lost.",
       true, 0},
      {"the template's guard refused",
       [this, fromThisField] {
         fromThisField();
         controller.importState().importedTextAwaitingFormatting = U"Old note";
         channel.answer("beginScratchpadTransfer", false);
       },
       false, "Could not focus the original note \u2014 your text is still here", false, 0},
      {"the template's editor not focused",
       [this, fromThisField] {
         fromThisField();
         controller.importState().importedTextAwaitingFormatting = U"Old note";
         channel.answer("beginScratchpadTransfer", true);
         channel.answer("restoreScratchpadEditor", false);
       },
       false, "Could not focus the original note \u2014 your text is still here", false, 1},
      {"the template's formatting again unread",
       [this, fromThisField] {
         fromThisField();
         controller.importState().importedTextAwaitingFormatting = U"Old note";
         channel.answer("beginScratchpadTransfer", true);
         channel.answer("restoreScratchpadEditor", true);
         channel.answer("checkScratchpadTransfer", true);
         pad.copies = {Text(U"Old note")};
       },
       false,
       "Could not read the original template\u2019s formatting \u2014 try Transfer again; your text is still here",
       false, 1},
      {"a template that did not parse",
       [this, fromThisField] {
         fromThisField();
         controller.importState().templateUnparseable = true;
       },
       false,
       "Could not preserve this template\u2019s formatting. Click the original field to transfer without formatting, "
       "or keep editing here.",
       true, 0},
      {"the chosen field not brought back",
       [this] {
         controller.importState().fieldDestinationTracking = true;
         channel.answer("scratchpadTransferDestination", std::int32_t{1});
         channel.answer("beginChosenScratchpadTransfer", false);
       },
       false, "Could not focus the chosen field \u2014 your text is still here", false, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    channel = test::ScriptedScratchpadChannel();
    channel.answer("getForegroundAppExe", std::string("gedit"));
    calls.clear();
    focused = editableField();
    pad.copies.clear();
    controller.resetTransferState();
    field.reset(U"Chest clear");
    field.calls.clear();
    openPad(U"plan");
    row.setUp();
    const Text before = field.text();
    ASSERT_TRUE(transfer(row.withoutFormatting));
    EXPECT_EQ(lastError(), row.message);
    EXPECT_TRUE(called("overlay warning " + row.message + (row.plainOffered ? " [plain offered]" : "")));
    EXPECT_EQ(state()->phase, ScratchpadPhase::open);
    EXPECT_EQ(buffer.padText, U"plan");
    EXPECT_EQ(field.text(), before);
    EXPECT_FALSE(called("pad target off"));
    EXPECT_FALSE(pastePressed());
    EXPECT_EQ(channel.count("endScratchpadTransfer"), row.ended);
  }
}

TEST_F(ScratchpadTransferTest, EmptyPads) {
  // Not copied from a field: nothing to do.
  field.reset(U"Chest clear");
  openPad(U"");
  ASSERT_TRUE(transfer());
  EXPECT_TRUE(logged(LogEntry::Level::info, "Transfer requested with an empty scratchpad"));
  EXPECT_FALSE(called("overlay release keyboard"));
  EXPECT_EQ(state()->phase, ScratchpadPhase::open);

  // Copied from this very field: the field is emptied.
  importFrom(U"Old note");
  openPad(U"");
  ASSERT_TRUE(transfer());
  EXPECT_EQ(field.text(), U"");
  EXPECT_EQ(state()->phase, ScratchpadPhase::idle);

  // Copied from another application's field: not transferred.
  logger.clear();
  importFrom(U"Old note");
  channel.answer("getForegroundAppExe", std::string("firefox"));
  openPad(U"");
  ASSERT_TRUE(transfer());
  EXPECT_EQ(field.text(), U"Old note");
  EXPECT_TRUE(logged(LogEntry::Level::warning,
                     "Scratchpad transfer moved to another app \u2014 inserting at the caret instead of replacing the "
                     "field"));
  EXPECT_TRUE(logged(LogEntry::Level::info, "Transfer requested with an empty scratchpad"));
  EXPECT_EQ(state()->phase, ScratchpadPhase::open);
}

TEST_F(ScratchpadTransferTest, APadCopiedFromThisFieldReplacesItsWholeText) {
  importFrom(U"Old note");
  openPad(U"New note");
  ASSERT_TRUE(transfer());
  EXPECT_EQ(field.text(), U"New note");
  EXPECT_EQ(state()->phase, ScratchpadPhase::idle);

  // Moved to another field of the same application: inserted instead.
  importFrom(U"Old note");
  controller.importState().importedFieldKey = U"type:50004|class:Other";
  openPad(U"New");
  ASSERT_TRUE(transfer());
  EXPECT_EQ(field.text(), U"Old note New");
  EXPECT_TRUE(logged(LogEntry::Level::warning,
                     "Scratchpad transfer moved to another field \u2014 inserting at the caret instead of replacing the "
                     "field"));

  // A read that names no field is no move: the field is replaced.
  logger.clear();
  importFrom(U"Old note");
  focused = editableField("");
  openPad(U"New note");
  ASSERT_TRUE(transfer());
  EXPECT_EQ(field.text(), U"New note");
  EXPECT_FALSE(logged(LogEntry::Level::warning,
                      "Scratchpad transfer moved to another field \u2014 inserting at the caret instead of replacing the "
                      "field"));
}

TEST_F(ScratchpadTransferTest, APlainTransferOverAnUnchangedTemplateFieldDropsTheTemplate) {
  importFrom(U"Old\nnote");
  controller.importState().templateText = U"Old\nnote";
  controller.importState().templateRtf = "{\\rtf1 Old\\par note}";
  controller.importState().templateUnparseable = true;
  pad.copies = {Text(U"Old\r\nnote")};
  openPad(U"New note");
  ASSERT_TRUE(transfer(true));
  EXPECT_EQ(field.text(), U"New note");
  EXPECT_TRUE(std::none_of(calls.begin(), calls.end(),
                           [](const std::string& call) { return call.starts_with("rich transfer"); }));
  EXPECT_EQ(state()->phase, ScratchpadPhase::idle);
}

TEST_F(ScratchpadTransferTest, AFormattedTransferRunsInsideTheGuardAndNamesHowItFailed) {
  struct Row {
    RichTransferOutcome outcome;
    std::string message;
  };
  const Row rows[] = {
      {RichTransferOutcome::completed, "none"},
      {RichTransferOutcome::interrupted,
       "Transfer interrupted \u2014 your text is still here. Return to the original note and retry."},
      {RichTransferOutcome::timedOut,
       "Transfer took too long \u2014 your text is still here. Return to the original note and retry."},
      {RichTransferOutcome::focusUnavailable, "Could not focus the original note \u2014 your text is still here"},
      {RichTransferOutcome::sourceChanged,
       "The original note changed \u2014 your text is still here. Review the note before retrying."},
      {RichTransferOutcome::pasteUnconfirmed, "Could not confirm the transfer \u2014 your text is still here"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.message);
    channel = test::ScriptedScratchpadChannel();
    channel.answer("getForegroundAppExe", std::string("gedit"));
    channel.answer("beginScratchpadTransfer", true);
    channel.answer("restoreScratchpadEditor", true);
    channel.answer("scratchpadTransferTimedOut", false);
    controller.resetTransferState();
    importFrom(U"Old note");
    field.calls.clear();
    controller.importState().templateText = U"Old note";
    pad.richOutcome = row.outcome;
    openPad(U"plan");
    ASSERT_TRUE(transfer());
    EXPECT_EQ(lastError(), row.message);
    EXPECT_EQ(buffer.padText, row.outcome == RichTransferOutcome::completed ? U"" : U"plan");
    EXPECT_EQ(channel.count("beginScratchpadTransfer"), 1);
    EXPECT_EQ(channel.count("endScratchpadTransfer"), 1);
    ASSERT_FALSE(channel.calls().empty());
    EXPECT_EQ(channel.calls().back().method, "endScratchpadTransfer");
    EXPECT_FALSE(pastePressed());
  }
}

// The formatted write's own session reads the clipboard through the
// desktop program: a busy answer there is tried again, so the user's text
// is the clipboard it saves and gives back at the end of the attempt.
TEST_F(ScratchpadTransferTest, TheFormattedWriteWaitsOutABusyClipboardBeforeSavingIt) {
  using uiruntime::MethodResult;
  channel.answer("beginScratchpadTransfer", true);
  channel.answer("restoreScratchpadEditor", true);
  channel.answer("checkScratchpadTransfer", true);
  channel.answer("scratchpadTransferTimedOut", false);
  channel.script("readScratchpadTextFast", {{MethodResult::error("Clipboard error", "Clipboard is busy"),
                                             MethodResult::error("Clipboard error", "Clipboard is busy"),
                                             MethodResult::success(std::string("the user's words"))},
                                            nullptr});
  channel.answer("readScratchpadText", std::string("the user's words"));
  importFrom(U"Old note");
  controller.importState().templateText = U"Old note";
  pad.richOutcome = std::nullopt;
  openPad(U"plan");
  ASSERT_TRUE(transfer());
  EXPECT_GE(channel.count("readScratchpadTextFast"), 3);
  ASSERT_FALSE(clipboardWrites.empty());
  EXPECT_EQ(clipboardWrites.back(), U"the user's words");
}

TEST_F(ScratchpadTransferTest, ARemoteFieldThatTookNothingKeepsThePad) {
  channel.answer("getForegroundAppExe", std::string("xfreerdp"));
  controller.importState().remoteDestinationTracking = true;
  field.reset(U"");
  openPad(U"plan");
  // The remote window drops the paste.
  onClipboardWrite = [this](const Text& text) {
    if (text == U" plan") automation->clipboard = Text();
  };
  ASSERT_TRUE(transfer());
  EXPECT_EQ(lastError(), "Click into a text field, then press Transfer");
  EXPECT_TRUE(called("overlay warning Click into a text field, then press Transfer"));
  EXPECT_EQ(buffer.padText, U"plan");
  EXPECT_EQ(state()->phase, ScratchpadPhase::open);
  EXPECT_TRUE(pad.padTarget);

  // One that took it.
  onClipboardWrite = nullptr;
  ASSERT_TRUE(transfer());
  EXPECT_EQ(field.text(), U" plan");
  EXPECT_EQ(state()->phase, ScratchpadPhase::idle);
}

// Behind a remote window the remote program may fetch the clipboard late:
// what it finds there is the pad's text.
TEST_F(ScratchpadTransferTest, BehindARemoteWindowALateFetchFindsThePadsText) {
  channel.answer("getForegroundAppExe", std::string("xfreerdp"));
  controller.importState().remoteDestinationTracking = true;
  automation->clipboard = U"the user's words";
  automation->pasteFetchedLater = true;
  field.reset(U"");
  openPad(U"plan");
  ASSERT_TRUE(transfer());
  EXPECT_EQ(field.text(), U" plan");
  EXPECT_EQ(state()->phase, ScratchpadPhase::idle);
  EXPECT_EQ(automation->clipboard, U" plan");
}

TEST_F(ScratchpadTransferTest, AMacroUnderThePadSelectionIsRetainedAtTheDestinationCaret) {
  struct Row {
    bool retains;
    std::string after;
  };
  for (const Row& row : {Row{true, "retain macro caret 11 shift 1 placeholder 4"},
                         Row{false, "macro tracking abandoned transferred"}}) {
    calls.clear();
    field.reset(U"Chest clear");
    openPad(U"plan [x]");
    pad.placeholder = 4;
    pad.retains = row.retains;
    ASSERT_TRUE(transfer());
    EXPECT_TRUE(called("retain macro caret 11 shift 1 placeholder 4"));
    EXPECT_EQ(called("macro tracking abandoned transferred"), !row.retains);
  }
}

// A pad edit that arrives while the text is being pasted is not in the
// field: it stays in the open pad.
TEST_F(ScratchpadTransferTest, WhatArrivedInThePadDuringThePasteStaysThere) {
  struct Row {
    const char* name;
    Text edited;
    Text kept;
  };
  const Row rows[] = {
      {"appended", U"plan more words", U" more words"},
      {"changed inside", U"pl-an", U"pl-an"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    field.reset(U"Chest clear");
    openPad(U"plan");
    onClipboardWrite = [this, &row](const Text& text) {
      if (text == U" plan") buffer.padText = row.edited;
    };
    ASSERT_TRUE(transfer());
    EXPECT_EQ(field.text(), U"Chest clear plan");
    EXPECT_EQ(buffer.padText, row.kept);
    EXPECT_EQ(state()->phase, ScratchpadPhase::open);
    EXPECT_EQ(state()->completedTransfers, 1);
    EXPECT_TRUE(pad.padTarget);
    EXPECT_TRUE(logged(LogEntry::Level::warning, "A pad edit arrived during the paste and is not in the field"));
    controller.updateState([](ScratchpadStateFields& next) { next.completedTransfers = 0; });
  }
  // Transferred again, the rest goes in and the pad empties.
  onClipboardWrite = nullptr;
  ASSERT_TRUE(transfer());
  EXPECT_EQ(field.text(), U"Chest clear plan pl-an");
  EXPECT_EQ(state()->phase, ScratchpadPhase::idle);
}

// The plain paste puts the pad's text on the clipboard and leaves it there,
// whether the paste went in or failed.
TEST_F(ScratchpadTransferTest, ThePlainPasteLeavesThePadsTextOnTheClipboard) {
  automation->clipboard = U"the user's words";
  field.reset(U"Chest clear");
  openPad(U"plan");
  ASSERT_TRUE(transfer());
  EXPECT_EQ(field.text(), U"Chest clear plan");
  advance(1s);
  EXPECT_EQ(automation->clipboard, U" plan");
  EXPECT_EQ(clipboardWrites, (std::vector<Text>{U" plan"}));

  clipboardWrites.clear();
  automation->writesFail = true;
  openPad(U"more");
  ASSERT_TRUE(transfer());
  EXPECT_TRUE(logged(LogEntry::Level::warning,
                     "Scratchpad paste failed: Simulate key press returned false \u2014 keeping the text in the pad"));
  advance(1s);
  EXPECT_EQ(automation->clipboard, U" more");
  EXPECT_EQ(clipboardWrites, (std::vector<Text>{U" more"}));
}

// Closing or emptying the pad from the overlay while its Transfer runs is
// ignored: a paste that then fails still finds the text in the pad.
TEST_F(ScratchpadTransferTest, ThePadsCloseAndDeleteWaitForTheTransferThatRuns) {
  for (const char* how : {"closed", "deleted"}) {
    SCOPED_TRACE(how);
    automation->writesFail = false;
    field.reset(U"Chest clear");
    field.calls.clear();
    openPad(U"plan");
    test::ManualGate gate;
    automation->gate = &gate;
    QCoro::Task<> running = controller.transfer(false, false);
    advanceUntil([&] { return !field.calls.empty(); });
    ASSERT_TRUE(controller.transferInProgress());
    if (std::string(how) == "closed") {
      controller.closeFromPad();
    } else {
      controller.clearPad();
    }
    EXPECT_EQ(state()->phase, ScratchpadPhase::flushing);
    // The paste the transfer was waiting for fails.
    automation->writesFail = true;
    automation->gate = nullptr;
    gate.open();
    EXPECT_TRUE(run(std::move(running)));
    EXPECT_EQ(field.text(), U"Chest clear");
    EXPECT_EQ(buffer.padText, U"plan");
    EXPECT_EQ(state()->phase, ScratchpadPhase::open);
    EXPECT_EQ(state()->completedTransfers, 0);
  }
}

// The overlay's Transfer waits for the dictation job in front of it: a
// commit being typed never lands half in the pad and half in the field.
TEST_F(ScratchpadTransferTest, TheOverlaysTransferRunsAsAJobOfTheWorkQueue) {
  field.reset(U"Chest clear");
  openPad(U"plan");
  test::ManualGate commit;
  QCoro::Task<> typing = queue.enqueue<void>(
      [&commit]() -> QCoro::Task<> {
        auto opened = commit.wait();
        co_await opened;
      },
      true);
  controller.requestTransferFromOverlay(false);
  advance(3s);
  EXPECT_FALSE(called("overlay transferring"));
  EXPECT_FALSE(called("pad target off"));
  EXPECT_EQ(state()->phase, ScratchpadPhase::open);
  commit.open();
  advanceUntil([&] { return state()->phase == ScratchpadPhase::idle; });
  EXPECT_EQ(field.text(), U"Chest clear plan");
  EXPECT_TRUE(run(std::move(typing)));
}

TEST_F(ScratchpadTransferTest, ASpokenTransferRunsInsideItsCommitsJobWithoutQueueingAgain) {
  field.reset(U"Chest clear");
  openPad(U"plan");
  ASSERT_TRUE(run(queue.enqueue<void>([this]() -> QCoro::Task<> { co_await controller.transfer(false, false); }, true)));
  EXPECT_EQ(field.text(), U"Chest clear plan");
}

// The checks.

TEST_F(ScratchpadTransferTest, TheFocusedElementIsNonEditableUnlessAFieldOrARemoteWindowOfAnEhrPad) {
  struct Row {
    const char* name;
    std::optional<FocusedSelectionInfo> focus;
    bool ehrPad;
    std::string exe;
    bool nonEditable;
  };
  const Row rows[] = {
      {"an editable field", editableField(), false, "gedit", false},
      {"a button", nonEditable(), false, "gedit", true},
      {"nothing read", std::nullopt, false, "gedit", true},
      {"nothing read, EHR pad", std::nullopt, true, "gedit", false},
      {"a remote window, EHR pad", nonEditable(), true, "wfica", false},
      {"a remote window, EHR pad, any case", nonEditable(), true, " XFreeRDP ", false},
      {"a button, EHR pad", nonEditable(), true, "gedit", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    focused = row.focus;
    pad.ehrMode = row.ehrPad;
    controller.importState().openedOverEhrField = row.ehrPad;
    channel.answer("getForegroundAppExe", row.exe);
    EXPECT_EQ(uiruntime::testing::awaitTask(controller.isNonEditableTargetFocused()), row.nonEditable);
  }
}

TEST_F(ScratchpadTransferTest, TheDestinationIsUnchosenWithoutTrackingElseAsReported) {
  EXPECT_EQ(uiruntime::testing::awaitTask(controller.resolveTransferDestination()), ScratchpadDestination::unchosen);
  EXPECT_EQ(channel.count("scratchpadTransferDestination"), 0);
  controller.importState().remoteDestinationTracking = true;
  for (const std::int32_t wire : {0, 1, 2, 3, 7}) {
    channel.answer("scratchpadTransferDestination", wire);
    EXPECT_EQ(uiruntime::testing::awaitTask(controller.resolveTransferDestination()),
              static_cast<ScratchpadDestination>(std::min(wire, 3)));
  }
}

TEST_F(ScratchpadTransferTest, TheLeadingSpaceRuleOfAnEhrPad) {
  struct Row {
    const char* name;
    bool openedOverEhr;
    bool ehrMode;
    bool fieldEmpty;
    Text field;
    bool needed;
  };
  const Row rows[] = {
      {"no EHR pad", false, false, false, U"Chest clear ", true},
      {"an imported empty field", true, true, true, U"Chest clear", false},
      {"after a word", true, true, false, U"Chest clear", true},
      {"after a space", true, true, false, U"Chest clear ", false},
      {"at the field's start", false, true, false, U"", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    controller.importState().openedOverEhrField = row.openedOverEhr;
    controller.importState().importedFieldEmpty = row.fieldEmpty;
    pad.ehrMode = row.ehrMode;
    field.reset(row.field);
    EXPECT_EQ(uiruntime::testing::awaitTask(controller.needsLeadingSpace()), row.needed);
  }
}

TEST_F(ScratchpadTransferTest, TheDestinationCaretIsTheSelectionStartOrNoneWhenUnread) {
  field.reset(U"Chest clear");
  field.select(2, 5);
  EXPECT_EQ(uiruntime::testing::awaitTask(controller.readDestinationCaret()), std::optional<std::int64_t>(2));
  field.placeCaret(4);
  EXPECT_EQ(uiruntime::testing::awaitTask(controller.readDestinationCaret()), std::optional<std::int64_t>(4));
  automation->readFails = true;
  const std::optional<std::optional<std::int64_t>> unread = uiruntime::testing::awaitTask(controller.readDestinationCaret());
  ASSERT_TRUE(unread.has_value());
  EXPECT_FALSE(unread->has_value());
  EXPECT_TRUE(logged(LogEntry::Level::warning,
                     "Scratchpad transfer could not read the caret: the focused field could not be read"));
}

TEST_F(ScratchpadTransferTest, DictationSettlesWithin900MillisecondsEvenWhileEditsKeepRunning) {
  struct Row {
    const char* name;
    bool editsRunning;
    std::chrono::milliseconds lastDictationAgo;
    std::chrono::milliseconds settledBy;
  };
  const Row rows[] = {
      {"quiet", false, 10s, 80ms},
      {"edits running", true, 10s, 960ms},
      {"dictated just now", false, 0ms, 320ms},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    editsRunning = row.editsRunning;
    controller.afterPadCommit();
    advance(row.lastDictationAgo);
    const auto started = clock.monotonicNow();
    auto settled = std::make_shared<std::optional<std::chrono::steady_clock::time_point>>();
    QCoro::Task<> waiting = controller.waitForDareduzivToSettle();
    auto watcher = waiting.then([this, settled] { *settled = clock.monotonicNow(); });
    advanceUntil([&] { return settled->has_value(); }, 2s);
    ASSERT_TRUE(settled->has_value());
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::milliseconds>(**settled - started), row.settledBy);
  }
}

}  // namespace
}  // namespace app
