/*
 * Drives VoiceCommandActionExecutor against fakes and checks what one spoken command leaves
 * behind: text, selection, keys pressed, log lines, typed break and failure message. An
 * ExecutorRig wires a fake field and host, a ledger, a transcript processor and a fake scheduler
 * to one executor, and its run() builds a task, starts it and advances the clock until it ends.
 * Tests steer the path an action takes by choosing the host's surface and by queueing faults,
 * which replace the host's answers in the order they were queued. Many tests are tables of rows
 * with a fresh rig per row, so no caret, ledger entry or recorded call leaks between cases.
 * Positions are offsets into the field's text with an exclusive end, so "two" in "one two three"
 * is 4 to 7.
 */
#include "app/voice_actions/execution/voice_command_action_executor.h"

#include <chrono>
#include <stdexcept>

#include <QObject>
#include <gtest/gtest.h>

#include "app/injection/automation/text_automation.h"
#include "app/injection/datasources/local_text_datasource.h"
#include "app/injection/ledger/recent_edit_ledger.h"
#include "app/injection/transcript/transcript_processor.h"
#include "app/injection/turns/turn_bookkeeping.h"
#include "app/store/records/clock.h"
#include "app/tests/core/fakes/fake_scheduler.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "app/tests/injection/fakes/fake_ui_automation_host.h"
#include "app/tests/injection/fakes/task_runs.h"
#include "uiruntime/channel/channel_args.h"

namespace app::test {
namespace {

using namespace std::chrono_literals;
using A = VoiceCommandAction;
using Host = FakeUiAutomationHost;
using Surface = Host::Surface;
using uiruntime::ChannelMap;
using uiruntime::ChannelValue;

// Placeholder collaborator whose answers a test sets through its public fields. Left alone, both
// edges are nullopt, which stands for no tracked macro, and accepting succeeds.
class ScriptedPlaceholderActions final : public PlaceholderVoiceActions {
 public:
  QCoro::Task<Outcome<std::int64_t>> acceptAllRemainingPlaceholders() override { return accept(acceptFailure); }
  QCoro::Task<std::optional<std::int64_t>> resolveMacroStart(FocusedTextInfo) override { return edge(start); }
  QCoro::Task<std::optional<std::int64_t>> resolveMacroEnd(FocusedTextInfo) override { return edge(end); }

  std::optional<std::int64_t> start;
  std::optional<std::int64_t> end;
  std::optional<std::string> acceptFailure;

 private:
  // The failure is taken by value, so the coroutine frame holds its own copy and does not depend
  // on the member it came from.
  static QCoro::Task<Outcome<std::int64_t>> accept(std::optional<std::string> failure) {
    if (failure) co_return makeFailure<UnknownFailure>(*failure);
    co_return std::int64_t{2};
  }
  static QCoro::Task<std::optional<std::int64_t>> edge(std::optional<std::int64_t> offset) { co_return offset; }
};

// Scratchpad collaborator that keeps the commands it was given in order and can be told to fail.
class RecordingScratchpad final : public ScratchpadVoiceActions {
 public:
  QCoro::Task<> openByVoice() override { return note("open"); }
  QCoro::Task<> handle(ScratchpadCommand command) override { return note(std::string(memberName(command))); }
  std::vector<std::string> heard;
  bool throws = false;

 private:
  // The command is recorded before the throw, so a failing call still appears in heard. The
  // exception leaves through the task and reaches whoever awaits it, as one from a real scratchpad
  // would.
  QCoro::Task<> note(std::string what) {
    heard.push_back(what);
    if (throws) throw std::runtime_error("pad gone");
    co_return;
  }
};

// One executor with everything it depends on. The executor and the automation refer back to
// members of the same rig, and the QObject member rules out copying or moving it, so a rig has to
// stay where it was built.
struct ExecutorRig {
  explicit ExecutorRig(Text text, std::optional<std::int64_t> caret = std::nullopt) : field(std::move(text)) {
    if (caret) field.placeCaret(*caret);
  }

  // Runs one action to its end and returns its outcome. The task object is a local declared before
  // the running coroutine, so it is destroyed after it and whatever the callable holds lives as
  // long as the coroutine may need it.
  Outcome<Unit> run(A action, std::optional<VoiceCommandArgs> args = std::nullopt) {
    const ActionTask task = executor.execute(action, std::move(args));
    Running<Outcome<Unit>> running(task());
    // The only pause is the format toggles' settle time.
    for (int step = 0; step < 100 && !running.done(); ++step) scheduler.advance(10ms);
    // A hundred steps of 10 ms give an action one second of fake time. Throwing here turns an
    // action that never finishes into a clear test error instead of reading a result that does not
    // exist.
    if (!running.done()) throw std::logic_error("the action did not finish on the fake clock");
    return running.result();
  }

  // The keys pressed, in order: "Ctrl+Shift+Right", "Backspace x3".
  std::vector<std::string> keys() const {
    std::vector<std::string> out;
    for (const Host::Call& call : host.calls) {
      // Reads and text writes are recorded in the same call list, so everything but the two key
      // methods is skipped.
      if (call.method != "simulateKeyPress" && call.method != "simulateKeyPressBatch") continue;
      const ChannelMap* map = call.arguments.map();
      std::string name;
      // Only Ctrl and Shift are spelled out, always in this order, so expected strings must use
      // "Ctrl+Shift+Right" and not the reverse. A press with another modifier would read like one
      // without it.
      if (uiruntime::ReadMapBool(map, "ctrl")) name += "Ctrl+";
      if (uiruntime::ReadMapBool(map, "shift")) name += "Shift+";
      name += keyName(uiruntime::ReadMapInt(map, "vkCode", 0));
      // A batch is one entry however many presses it stands for: 24 word-extends give
      // "Ctrl+Shift+Right x24", while two single presses of Enter give two entries.
      if (call.method == "simulateKeyPressBatch") name += " x" + std::to_string(uiruntime::ReadMapInt(map, "count", 1));
      out.push_back(name);
    }
    return out;
  }
  std::size_t writes() const {
    return host.callsOf("insertText").size() + host.callsOf("replaceSelection").size() +
           host.callsOf("setSelection").size() + host.callsOf("moveCaretTo").size();
  }

  // Names the virtual-key codes the tests meet. Codes of letters equal their uppercase ASCII
  // value, so 67 falls to the default case and becomes "C".
  static std::string keyName(int vk) {
    switch (vk) {
      case 8: return "Backspace";
      case 9: return "Tab";
      case 13: return "Enter";
      case 35: return "End";
      case 37: return "Left";
      case 39: return "Right";
      case 46: return "Delete";
      default: return std::string(1, static_cast<char>(vk));
    }
  }

  // Declaration order matters from here down: each member is built from those above it, and
  // destruction runs the other way. The host needs the field, the datasource needs the host, and
  // the executor comes last because it is given references to most of the others.
  FakeField field;
  Host host{field};
  std::shared_ptr<LocalTextDatasource> local = std::make_shared<LocalTextDatasource>(host.invoke());
  RecordedLogging logs;
  TextAutomation automation{[this] { return std::static_pointer_cast<TextDatasource>(local); }, logs.service};
  SystemWallClock clock;
  QObject streamContext;
  RecentEditLedger ledger{logs.service, clock, streamContext};
  TranscriptProcessor transcript{logs.service};
  FakeScheduler scheduler;
  ScriptedPlaceholderActions placeholders;
  RecordingScratchpad scratchpad;
  // Designated initialisers must follow the order in which the dependency struct declares its
  // fields, so a new dependency has to be inserted at its matching place.
  VoiceCommandActionExecutor executor{{.automation = automation,
                                       .scratchpad = scratchpad,
                                       .placeholders = placeholders,
                                       .ledger = ledger,
                                       .transcript = transcript,
                                       .scheduler = scheduler,
                                       .logging = logs.service}};
};

// Builds arguments with only the text set; the range fields stay absent, which is a different case
// from blank ones.
VoiceCommandArgs phrase(const char32_t* text) { return VoiceCommandArgs({.text = Text(text)}); }
VoiceCommandArgs phrases(const char32_t* start, const char32_t* end) {
  return VoiceCommandArgs({.start = Text(start), .end = Text(end)});
}

// Maps success to an empty string, so comparing with "" asserts success and a mismatch prints the
// failure's own message.
std::string failureOf(const Outcome<Unit>& outcome) { return outcome.ok() ? "" : toUtf8(outcome.failure().message()); }

// A missing or blank argument is a success, not a failure, and must be noticed before the host is
// asked anything, even for a read. A range lacking one of its two phrases counts as well.
TEST(VoiceCommandActionExecutorTest, ActionsWithNothingToDoSucceedWithoutTouchingTheField) {
  const std::vector<std::pair<A, std::optional<VoiceCommandArgs>>> rows = {
      {A::insertMacro, std::nullopt},
      {A::insertPunctuation, std::nullopt},
      {A::insertTab, std::nullopt},
      {A::insertShiftTab, std::nullopt},
      {A::flowMode, std::nullopt},
      {A::endFlow, std::nullopt},
      {A::cancelFlow, std::nullopt},
      {A::contextualEditMode, std::nullopt},
      {A::selectText, std::nullopt},
      {A::selectText, phrase(U"   ")},
      {A::selectRange, phrases(U"one", U" ")},
      {A::goToText, std::nullopt},
      {A::capitalizeText, phrase(U"")},
      {A::copyText, std::nullopt},
      {A::copyRange, VoiceCommandArgs({.start = Text(U"one")})},
      {A::deleteLastOccurrence, phrase(U" ")},
      // An empty ledger: nothing was dictated to take back.
      {A::deleteLastDictatedWord, std::nullopt},
  };
  for (const auto& [action, args] : rows) {
    ExecutorRig rig(U"one two three");
    const Outcome<Unit> outcome = rig.run(action, args);
    EXPECT_TRUE(outcome.ok()) << memberName(action) << ": " << failureOf(outcome);
    // The streamed text is evaluated only when the expectation fails, so front() is never called
    // on an empty list.
    EXPECT_TRUE(rig.host.calls.empty()) << memberName(action) << " called " << rig.host.calls.front().method;
  }
}

// The caps switch is made by execute() itself and not by the task it returns.
TEST(VoiceCommandActionExecutorTest, CapsModeIsSetWhenTheTaskIsBuilt) {
  ExecutorRig rig(U"");
  // The returned task is deliberately not started: if the switch moved into the task's body, the
  // next line would fail.
  const ActionTask on = rig.executor.execute(A::capsOn);
  EXPECT_TRUE(rig.transcript.allCaps());
  const ActionTask off = rig.executor.execute(A::capsOff);
  EXPECT_FALSE(rig.transcript.allCaps());
  EXPECT_TRUE(rig.host.calls.empty());
}

// One action on a field: what the field holds afterwards, where its
// selection is, the keys pressed, the failure, if any, and the line break
// it typed, which the commit's transcript takes.
struct FieldRow {
  // Shown through SCOPED_TRACE, so a failing row can be told from the others.
  const char* name;
  const char32_t* text;
  // Position before the action. A row that also sets selectedBefore has this replaced by that
  // selection.
  std::int64_t caret;
  A action;
  std::optional<VoiceCommandArgs> args{};
  // Decides the route: rows on a text pattern expect the field to be moved or edited directly,
  // while the same caret move on a browser surface expects keys.
  Surface surface = Surface::textPattern;
  std::optional<std::pair<std::int64_t, std::int64_t>> selectedBefore{};
  // Expectations.
  const char32_t* after = nullptr;  // null: unchanged
  // Also the way to state that nothing moved: rows that expect a failure repeat the starting caret
  // here, as {13, 13} does for a phrase that is not found.
  std::pair<std::int64_t, std::int64_t> selection{-1, -1};  // -1: not checked
  // Empty means that no key may be pressed, not that keys go unchecked. Rows whose action name
  // begins with "delete" are the exception, as their keys are not compared.
  std::vector<std::string> keys{};
  // The exact message; empty means that the action must succeed.
  std::string failure{};
  const char32_t* typedBreak = nullptr;  // null: none
};

// Each row runs alone on a new rig and gets the same set of checks, so a row also states what must
// not happen: no unexpected key, no changed text, no reported break.
TEST(VoiceCommandActionExecutorTest, ActionsOnAField) {
  // Offsets can be checked by counting. In "Chest clear. Heart regular" the full stop ends at 12
  // and the space at 13, so the next line starts at 13. In "A. B. C" the hint 4 lies in the second
  // sentence, so the target is 6; from the stale caret 0 it would have been 3. In "one two three
  // four five" the range from "two" to "four" runs from 4 to 18, both phrases included.
  const std::vector<FieldRow> rows = {
      // Caret and line moves.
      {"caret to start", U"one two", 4, A::moveCaretStart, {}, Surface::textPattern, {}, nullptr, {0, 0}},
      {"caret to end", U"one two", 0, A::moveCaretEnd, {}, Surface::textPattern, {}, nullptr, {7, 7}},
      {"line end stops before the break", U"ab\ncd", 0, A::moveCaretLineEnd, {}, Surface::textPattern, {}, nullptr,
       {2, 2}},
      {"line start after the break", U"ab\ncd", 5, A::moveCaretLineStart, {}, Surface::textPattern, {}, nullptr,
       {3, 3}},
      {"next line past the full stop and space", U"Chest clear. Heart regular", 0, A::moveCaretNextLine, {},
       Surface::textPattern, {}, nullptr, {13, 13}},
      {"next line at the end opens a line", U"Chest clear. Heart regular", 26, A::moveCaretNextLine, {},
       Surface::textPattern, {}, U"Chest clear. Heart regular\n", {27, 27}, {}, {}, U"\n"},
      {"next line after a colon, its break and spaces", U"Plan:\n  Rest", 0, A::moveCaretNextLine, {},
       Surface::textPattern, {}, nullptr, {8, 8}},
      {"next line from the hint of a stale caret", U"A. B. C", 0, A::moveCaretNextLine,
       VoiceCommandArgs({.preInsertionCaretPosition = 4}), Surface::textPattern, {}, nullptr, {6, 6}},
      {"newline text with CR LF", U"ab", 2, A::insertNewline, VoiceCommandArgs({.replacementText = Text(U"\r\n\r\n")}),
       Surface::textPattern, {}, U"ab\n\n", {-1, -1}, {}, {}, U"\n\n"},
      // Selections.
      {"select a phrase", U"one two three", 13, A::selectText, phrase(U"two"), Surface::textPattern, {}, nullptr,
       {4, 7}},
      {"select a phrase not in the field", U"one two three", 13, A::selectText, phrase(U"dose"), Surface::textPattern,
       {}, nullptr, {13, 13}, {}, "Could not find \"dose\""},
      {"select a range", U"one two three four five", 0, A::selectRange, phrases(U"two", U"four"),
       Surface::textPattern, {}, nullptr, {4, 18}},
      {"range whose end stands only before its start", U"one two three", 0, A::selectRange, phrases(U"two", U"one"),
       Surface::textPattern, {}, nullptr, {0, 0}, {}, "Could not find \"one\""},
      {"select that", U"hello world", 11, A::selectLastWord, {}, Surface::textPattern, {}, nullptr, {6, 11}},
      {"previous sentence from inside it", U"One. Two three. Four.", 6, A::selectPreviousSentence, {},
       Surface::textPattern, {}, nullptr, {5, 15}},
      {"next sentence from inside it", U"One. Two three. Four.", 6, A::selectNextSentence, {}, Surface::textPattern,
       {}, nullptr, {5, 15}},
      {"previous sentence from its start", U"One. Two three. Four.", 5, A::selectPreviousSentence, {},
       Surface::textPattern, {}, nullptr, {0, 4}},
      {"no previous sentence on a plain field", U"One.", 0, A::selectPreviousSentence, {}, Surface::textPattern, {},
       nullptr, {0, 0}, {}, "No previous sentence found"},
      {"next word", U"hello world", 5, A::selectNextWord, {}, Surface::textPattern, {}, nullptr, {6, 11}},
      {"previous word", U"hello world", 5, A::selectPreviousWord, {}, Surface::textPattern, {}, nullptr, {0, 5}},
      {"next word at a browser field's end", U"hello", 5, A::selectNextWord, {}, Surface::browser, {}, nullptr, {5, 5},
       {}, "No next word found"},
      {"unselect that", U"hello world", 0, A::clearSelection, {}, Surface::textPattern, {{0, 5}}, nullptr, {5, 5}},
      // Deletions.
      {"delete that", U"hello world", 0, A::deleteSelection, {}, Surface::textPattern, {{0, 6}}, U"world"},
      {"delete last sentence", U"One. Two. ", 10, A::deleteLastSentence, {}, Surface::textPattern, {}, U"One. "},
      {"delete last word takes its space and mark", U"hello world.", 12, A::deleteLastWord, {}, Surface::textPattern,
       {}, U"hello"},
      {"delete next word takes what stands before it", U"hello world", 5, A::deleteNextWord, {},
       Surface::textPattern, {}, U"hello"},
      {"delete line: the last line with the break before it", U"abc\ndef", 7, A::deleteCurrentLine, {},
       Surface::textPattern, {}, U"abc"},
      {"delete line: the first line with its break", U"abc\ndef", 0, A::deleteCurrentLine, {}, Surface::textPattern,
       {}, U"def"},
      {"delete line at a line's start keeps the line above", U"abc\ndef", 4, A::deleteCurrentLine, {},
       Surface::textPattern, {}, U"abc"},
      {"delete line after a colon", U"BP: 120.", 8, A::deleteCurrentLine, {}, Surface::textPattern, {}, U"BP: "},
      {"delete paragraph with the blank line after it", U"p1 a\np1 b\n\np2", 0, A::deleteCurrentParagraph, {},
       Surface::textPattern, {}, U"p2"},
      {"delete the last paragraph", U"p1 a\np1 b\n\np2", 13, A::deleteCurrentParagraph, {}, Surface::textPattern, {},
       U"p1 a\np1 b\n"},
      {"delete a phrase with its space and mark", U"the cat, sat", 12, A::deleteLastOccurrence, phrase(U"cat"),
       Surface::textPattern, {}, U"the sat"},
      {"delete a phrase only inside words", U"the cat, sat", 12, A::deleteLastOccurrence, phrase(U"at"),
       Surface::textPattern, {}, nullptr, {12, 12}, {}, "\"at\" only found inside a larger word"},
      {"delete never takes a sound-alike", U"hypotension noted", 17, A::deleteLastOccurrence,
       phrase(U"hypertension"), Surface::textPattern, {}, nullptr, {17, 17}, {}, "Could not find \"hypertension\""},
      // Phrases.
      {"go to the nearer occurrence", U"knee one knee", 13, A::goToText, phrase(U"knee"), Surface::textPattern, {},
       nullptr, {9, 9}},
      {"go to a phrase not in the field", U"knee one", 3, A::goToText, phrase(U"hip"), Surface::textPattern, {},
       nullptr, {3, 3}, {}, "Could not find \"hip\""},
      {"capitalise a phrase and keep the caret", U"the left knee was", 17, A::capitalizeText, phrase(U"left knee"),
       Surface::textPattern, {}, U"the LEFT KNEE was", {17, 17}},
      // Keys.
      {"copy a collapsed selection", U"hello", 5, A::copySelection},
      {"copy the selection", U"hello", 0, A::copySelection, {}, Surface::textPattern, {{0, 5}}, nullptr, {0, 5},
       {"Ctrl+C"}},
      {"copy a phrase", U"left knee", 0, A::copyText, phrase(U"knee"), Surface::textPattern, {}, nullptr, {5, 9},
       {"Ctrl+C"}},
      {"copy a range whose start is missing", U"left knee", 0, A::copyRange, phrases(U"hip", U"knee"),
       Surface::textPattern, {}, nullptr, {0, 0}, {}, "Could not find \"hip\""},
      // A blank phrase selects nothing, and what is selected is copied.
      {"copy a range with a blank phrase", U"left knee", 0, A::copyRange, phrases(U"left", U"  "),
       Surface::textPattern, {{5, 9}}, nullptr, {5, 9}, {"Ctrl+C"}},
      {"paste", U"", 0, A::pasteClipboard, {}, Surface::textPattern, {}, nullptr, {-1, -1}, {"Ctrl+V"}},
      {"undo", U"", 0, A::undo, {}, Surface::textPattern, {}, nullptr, {-1, -1}, {"Ctrl+Z"}},
      {"press tab", U"", 0, A::pressTab, {}, Surface::textPattern, {}, nullptr, {-1, -1}, {"Tab"}},
      {"caret to end on a browser surface", U"hello", 0, A::moveCaretEnd, {}, Surface::browser, {}, nullptr, {0, 0},
       {"Ctrl+End"}},
      {"next line on a browser surface", U"hello", 0, A::moveCaretNextLine, {}, Surface::browser, {}, nullptr,
       {0, 0}, {"End", "Enter"}, {}, U"\n"},
      {"bold without the text pattern", U"hello", 0, A::boldText, {}, Surface::valuePattern, {}, nullptr, {-1, -1},
       {}, "Bold is not supported in this text field"},
      {"no field", U"", 0, A::goToText, phrase(U"knee"), Surface::none, {}, nullptr, {-1, -1}, {},
       "No focused text input"},
  };
  for (const FieldRow& row : rows) {
    SCOPED_TRACE(row.name);
    ExecutorRig rig(row.text, row.caret);
    rig.host.surface = row.surface;
    // Comes after the rig's constructor has placed the caret, so the selection is what the action
    // finds.
    if (row.selectedBefore) rig.field.select(row.selectedBefore->first, row.selectedBefore->second);
    const Outcome<Unit> outcome = rig.run(row.action, row.args);
    EXPECT_EQ(failureOf(outcome), row.failure);
    EXPECT_EQ(rig.field.text(), Text(row.after ? row.after : row.text));
    // Taken for every row, so an action that types no break must leave nothing behind for the
    // commit to pick up. CR LF pairs are reported as plain line feeds: two pairs give two.
    EXPECT_EQ(rig.executor.takeTypedBreak(), row.typedBreak ? std::optional(Text(row.typedBreak)) : std::nullopt);
    // A negative start skips both ends, used where the row is about text, keys or the message
    // alone.
    if (row.selection.first >= 0) {
      EXPECT_EQ(rig.field.selectionStart(), row.selection.first);
      EXPECT_EQ(rig.field.selectionEnd(), row.selection.second);
    }
    // The deletions' own keys are the range deletion's business.
    if (!memberName(row.action).starts_with("delete")) {
      // For a caret move on a text pattern this proves that the field was moved directly, since
      // "caret to end" expects no key there and Ctrl+End in a browser.
      EXPECT_EQ(rig.keys(), row.keys);
    }
  }
}

// A text-pattern surface that answers one read with an empty text: the
// other read (whole after an empty window, a window after an empty whole
// read) is taken.
TEST(VoiceCommandActionExecutorTest, AnEmptyReadIsReadAgainTheOtherWay) {
  // The reply is well formed in every other way: it names a text field with a text pattern and a
  // caret at 0. Only the empty text can therefore prompt the second read.
  const Host::Fault empty{.reply = ChannelValue(ChannelMap{{"text", ChannelValue("")},
                                                           {"caretPosition", ChannelValue(std::int32_t{0})},
                                                           {"selectionStart", ChannelValue(std::int32_t{0})},
                                                           {"selectionEnd", ChannelValue(std::int32_t{0})},
                                                           {"isTextField", ChannelValue(true)},
                                                           {"supportsTextPattern", ChannelValue(true)}})};
  for (const auto& [action, args] : std::vector<std::pair<A, std::optional<VoiceCommandArgs>>>{
           {A::selectLastWord, std::nullopt}, {A::selectText, phrase(U"world")}}) {
    ExecutorRig rig(U"hello world");
    // Queued once, so the next read gets the field's real content. Both actions must then end on
    // "world", from 6 to 11, which they could not find in the empty answer.
    rig.host.fail("getFocusedTextInfo", empty);
    EXPECT_TRUE(rig.run(action, args).ok()) << memberName(action);
    EXPECT_EQ(rig.field.selectionStart(), 6) << memberName(action);
    EXPECT_EQ(rig.field.selectionEnd(), 11) << memberName(action);
  }
}

// Bold is one key chord that reports nothing about its effect, so the action compares the font
// weight read before it with the one read after it. An unchanged weight is a failure; a missing
// read on either side leaves nothing to compare and counts as success.
TEST(VoiceCommandActionExecutorTest, FormatTogglesAreJudgedByTheAttributeReadBack) {
  // Builds a scripted attribute read that holds a font weight and nothing else.
  const auto weight = [](std::int32_t value) {
    return Host::Fault{.reply = ChannelValue(ChannelMap{{"fontWeight", ChannelValue(value)}})};
  };
  struct Row {
    const char* name;
    Host::Fault before;
    Host::Fault after;
    std::string failure;
    std::vector<std::string> errors;
  };
  const std::vector<Row> rows = {
      {"400 to 700 is done", weight(400), weight(700), "", {}},
      {"400 to 400 is unsupported", weight(400), weight(400), "Bold is not supported in this text field", {}},
      // An empty read gives no map: nothing to judge by.
      {"empty reads are no maps", Host::Fault{.reply = ChannelValue(ChannelMap{})},
       Host::Fault{.reply = ChannelValue(ChannelMap{})}, "", {}},
      {"a read that throws is no map, written once", Host::Fault{.codecError = true}, weight(700), "",
       {"Failed to read format attributes"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ExecutorRig rig(U"hello", 0);
    rig.field.select(0, 5);
    // The two faults are used up in order: the first answers the read before the chord, the second
    // the read after it. Swapping these lines would swap the meaning of each row.
    rig.host.fail("getSelectionFormatAttributes", row.before);
    rig.host.fail("getSelectionFormatAttributes", row.after);
    EXPECT_EQ(failureOf(rig.run(A::boldText)), row.failure);
    // The chord is pressed either way and not undone.
    EXPECT_EQ(rig.keys(), std::vector<std::string>{"Ctrl+B"});
    // The whole list of severe messages is compared, so rows with no expected errors also require
    // that none were written, and the throwing read must be logged exactly once.
    EXPECT_EQ(rig.logs.messages("TextAutomation", LogLevel::severe), row.errors);
  }
}

// "Delete line" names the caret it found the line from: one just after a
// terminator stands on the clause the terminator ends.
TEST(VoiceCommandActionExecutorTest, DeleteLineLogsTheCaretItFoundTheLineFrom) {
  // The text is 8 long and its full stop stands at 7. A caret at 8 is moved back to 7, into the
  // clause "120.", which starts after the colon and space at 4; the deleted range is thus 4 to 8.
  ExecutorRig rig(U"BP: 120.", 8);
  ASSERT_TRUE(rig.run(A::deleteCurrentLine).ok());
  EXPECT_EQ(rig.field.text(), U"BP: ");
  std::vector<std::string> found;
  // Other fine messages share this logger, so only the lines of interest are kept. Comparing the
  // full list then also shows that the line is written once.
  for (const std::string& line : rig.logs.messages("VoiceCommandAction", LogLevel::fine)) {
    if (line.starts_with("Delete line")) found.push_back(line);
  }
  EXPECT_EQ(found, std::vector<std::string>{"Delete line: caret=7, range=4-8"});
}

// A phrase found in the field is written with its kind and place, the
// words as shapes.
TEST(VoiceCommandActionExecutorTest, AFoundPhraseIsWrittenAsItsShapeKindAndPlace) {
  // The logged lines give lengths in place of words, so what was dictated does not reach the log
  // while a match can still be followed.
  struct Row {
    const char* name;
    Text text;
    A action;
    VoiceCommandArgs args;
    std::vector<std::string> lines;
  };
  const std::vector<Row> rows = {
      {"exact", U"knee one knee", A::goToText, phrase(U"knee"),
       {"findClosestOccurrence: \u20394 chars\u203a \u2192 \u20394 chars\u203a (exact) at 9-13"}},
      {"by its words", U"knee one knee", A::goToText, phrase(U"knee,  one"),
       {"findClosestOccurrence: \u203910 chars\u203a \u2192 \u20398 chars\u203a (phonetic) at 0-8"}},
      {"a range", U"one two three four five", A::selectRange, phrases(U"two", U"four"),
       {"findClosestOccurrence: \u20393 chars\u203a \u2192 \u20393 chars\u203a (exact) at 4-7",
        "findOccurrenceAfter(7): \u20394 chars\u203a \u2192 \u20394 chars\u203a (exact)"}},
  };
  for (const Row& row : rows) {
    // The caret stands at the end of the text, which makes the second "knee", 9 to 13, the closest
    // one.
    ExecutorRig rig(row.text, static_cast<std::int64_t>(row.text.size()));
    ASSERT_TRUE(rig.run(row.action, row.args).ok()) << row.name;
    std::vector<std::string> found;
    for (const std::string& line : rig.logs.messages("VoiceCommandAction", LogLevel::fine)) {
      if (line.starts_with("findClosestOccurrence") || line.starts_with("findOccurrenceAfter")) found.push_back(line);
    }
    EXPECT_EQ(found, row.lines) << row.name;
  }
}

// Two ways for a write to fail are kept apart: a plain refusal means nothing was typed and keys
// may replace it, while an unverified write may have worked and must be reported instead.
TEST(VoiceCommandActionExecutorTest, NewlineFallsBackToEnterPerBreakButNeverRetypesAnUnconfirmedWrite) {
  {
    ExecutorRig rig(U"ab", 2);
    // The host answers false to the insert, so the action falls back to keys: two CR LF pairs are
    // two breaks and give two presses of Enter, not four.
    rig.host.falseReply("insertText");
    EXPECT_TRUE(rig.run(A::insertNewline, VoiceCommandArgs({.replacementText = Text(U"\r\n\r\n")})).ok());
    EXPECT_EQ(rig.keys(), (std::vector<std::string>{"Enter", "Enter"}));
  }
  {
    ExecutorRig rig(U"ab", 2);
    // The text may have landed: pressing Enter as well would break the
    // line twice.
    rig.host.platformError("insertText", "TEXT_WRITE_UNVERIFIED");
    const Outcome<Unit> outcome = rig.run(A::insertNewline);
    // Has to be an ASSERT, because the next line reads the failure, which exists only when the
    // outcome is not ok.
    ASSERT_FALSE(outcome.ok());
    // Checks the failure's type and not its message, since the type is what lets a caller tell an
    // uncertain write from a refused one.
    EXPECT_TRUE(dynamic_cast<const TextWriteUnverifiedFailure*>(&outcome.failure()) != nullptr);
    EXPECT_TRUE(rig.keys().empty());
  }
}

// The text has no line break at all, so sentence ends are the only borders to find.
TEST(VoiceCommandActionExecutorTest, ProseMirrorLinesEndAtFinishedSentences) {
  struct Row {
    const char* name;
    std::int64_t caret;
    A action;
    std::int64_t target;
  };
  // "First one." ends at 10 and "Second" starts at 11. The line end therefore stops before the
  // space and the line start after it.
  for (const Row& row : {Row{"line end inside the first sentence", 3, A::moveCaretLineEnd, 10},
                         Row{"line start inside the second sentence", 15, A::moveCaretLineStart, 11}}) {
    SCOPED_TRACE(row.name);
    ExecutorRig rig(U"First one. Second one.", row.caret);
    // The element's class names the editor.
    rig.host.focusKey = "atspi:fake|type:1|class:ProseMirror editor|name:field";
    EXPECT_TRUE(rig.run(row.action).ok());
    EXPECT_EQ(rig.field.caret(), row.target);
  }
}

// Covers the walk that extends the selection by words in batches of up to 24 and reads the field
// back to look for a sentence end.
TEST(VoiceCommandActionExecutorTest, TheBrowserSentenceWalk) {
  // The programmatic selection is refused, so the editor's own word-extends
  // run.
  const auto browser = [](const char32_t* text) {
    // Held by pointer because a rig cannot be moved out of the function once it has been
    // configured.
    auto rig = std::make_unique<ExecutorRig>(text, 0);
    rig->host.surface = Surface::browser;
    rig->host.selectionSnaps = true;
    return rig;
  };
  // Makes a fault that reports the batch as pressed and then changes the field as the given
  // function says, which stands in for how an editor reacts to those keys.
  const auto batchThat = [](std::function<void(FakeField&)> does) {
    return Host::Fault{.reply = ChannelValue(true), .after = std::move(does)};
  };
  {
    SCOPED_TRACE("a boundary in the first batch is shrunk back to");
    auto rig = browser(U"One two. Three four more");
    // The batch overshoots to 19, after "four". The sentence with its trailing space ends at 9, so
    // the selection is shrunk by 10 presses of Shift+Left.
    rig->host.fail("simulateKeyPressBatch", batchThat([](FakeField& f) { f.select(0, 19); }));
    EXPECT_TRUE(rig->run(A::selectNextSentence).ok());
    EXPECT_EQ(rig->keys(), (std::vector<std::string>{"Ctrl+Shift+Right x24", "Shift+Left x10"}));
  }
  {
    SCOPED_TRACE("the walk stops at 200 word-extends");
    auto rig = browser(U"a a a a a a a a a a a a a a a a a a a a a a a a a a a a a a a a a a a a a a a");
    // Batch n ends just after the n-th word, at 2n - 1, that is 1, 3 and so on up to 17. The
    // selection grows each time but never contains a sentence end, so only the limit can stop the
    // walk.
    for (std::int64_t n = 1; n <= 9; ++n) {
      rig->host.fail("simulateKeyPressBatch", batchThat([n](FakeField& f) { f.select(0, 2 * n - 1); }));
    }
    EXPECT_TRUE(rig->run(A::selectNextSentence).ok());
    // Eight full batches make 192 word-extends, which leaves 8 of the 200 for the last one.
    std::vector<std::string> expected(8, "Ctrl+Shift+Right x24");
    expected.push_back("Ctrl+Shift+Right x8");
    EXPECT_EQ(rig->keys(), expected);
  }
  {
    SCOPED_TRACE("an editor that drops Shift gives way to the programmatic outcome");
    auto rig = browser(U"One two. Three four more");
    // The caret lands at 8 with nothing selected, as if Shift had not been held, so there is no
    // selection to walk on with.
    rig->host.fail("simulateKeyPressBatch", batchThat([](FakeField& f) { f.placeCaret(8); }));
    const Outcome<Unit> outcome = rig->run(A::selectNextSentence);
    ASSERT_FALSE(outcome.ok());
    // The message must be the one from the refused programmatic selection, not one about keys.
    // Only a part of it is matched, so the rest of the wording is not fixed here.
    EXPECT_NE(failureOf(outcome).find("block-boundary snap"), std::string::npos) << failureOf(outcome);
  }
}

// Plain Right presses carry the caret over marks and spaces first, so that the word-extend starts
// at the word and does not select what stands before it.
TEST(VoiceCommandActionExecutorTest, TheBrowserWordKeysSkipMarksFirst) {
  struct Row {
    const char* name;
    const char32_t* text;
    std::vector<std::string> keys;
  };
  // ",  word" has three characters to pass and needs three presses. "!!!!!!!word" has seven, but
  // the skipping gives up after five and extends from there.
  for (const Row& row : {Row{"a comma and two spaces", U",  word", {"Right", "Right", "Right", "Ctrl+Shift+Right"}},
                         Row{"at most five", U"!!!!!!!word",
                             {"Right", "Right", "Right", "Right", "Right", "Ctrl+Shift+Right"}}}) {
    SCOPED_TRACE(row.name);
    ExecutorRig rig(row.text, 0);
    rig.host.surface = Surface::browser;
    EXPECT_TRUE(rig.run(A::selectNextWord).ok());
    EXPECT_EQ(rig.keys(), row.keys);
  }
}

// An editor may accept the chord yet select nothing. The action must see that no selection came of
// it and select the word by offsets instead.
TEST(VoiceCommandActionExecutorTest, AWordExtendTakenAsAPlainMoveFallsBackToTheProgrammaticWord) {
  ExecutorRig rig(U"hello world", 5);
  rig.host.surface = Surface::browser;
  // Ctrl+Shift+Right moves the caret like Ctrl+Right.
  rig.host.fail("simulateKeyPress", Host::Fault{.reply = ChannelValue(true)});
  // This second fault answers the word-extend, after the one above has answered the plain Right
  // over the space at 5. It leaves a bare caret at 11.
  rig.host.fail("simulateKeyPress",
                Host::Fault{.reply = ChannelValue(true), .after = [](FakeField& f) { f.placeCaret(11); }});
  // The hint keeps the origin at 5, from which the next word is "world", 6 to 11. From 11, where
  // the press left the caret, there would be no next word.
  EXPECT_TRUE(rig.run(A::selectNextWord, VoiceCommandArgs({.preInsertionCaretPosition = 5})).ok());
  EXPECT_EQ(rig.field.selectionStart(), 6);
  EXPECT_EQ(rig.field.selectionEnd(), 11);
}

// The two turns touch at 8, and the second one owns the space before "Three", so removing it whole
// leaves "One two." without a trailing space.
TEST(VoiceCommandActionExecutorTest, DictatedTurnsAreTakenBackNewestFirst) {
  ExecutorRig rig(U"One two. Three four.");
  rig.ledger.recordTurnRange(1, 0, 8, Text(U"One two."));
  rig.ledger.recordTurnRange(2, 8, 20, Text(U" Three four."));

  EXPECT_TRUE(rig.run(A::deleteLastDictatedWord).ok());
  EXPECT_EQ(rig.field.text(), U"One two. Three");
  // The removed text includes the space before the word and the mark after it.
  EXPECT_EQ(rig.executor.takeLastRemovedDictatedWord(), std::optional<Text>(U" four."));
  // Taking the word clears it, so one removal cannot be handed out twice.
  EXPECT_EQ(rig.executor.takeLastRemovedDictatedWord(), std::nullopt);
  // The word's deletion keeps the turn.
  EXPECT_EQ(rig.ledger.turnRanges().size(), 2u);

  // The turn has shrunk with its word: it now covers " Three", 8 to 14, and exactly that goes.
  // This is why the ledger must follow the deletion and not keep the old end of 20.
  EXPECT_TRUE(rig.run(A::deleteLastUtterance).ok());
  EXPECT_EQ(rig.field.text(), U"One two.");
  EXPECT_EQ(rig.ledger.turnRanges().size(), 1u);
}

// Sealing a turn (its final matched what was typed) or reconciling it ends
// its reconcile, not the user's right to take it back: "delete last word"
// and "scratch that" find the newest turn either way, newest first, and a
// "scratch that" with nothing left succeeds without reading the field.
TEST(VoiceCommandActionExecutorTest, ScratchThatTakesBackTurnsWhoseReconcileIsOver) {
  ExecutorRig rig(U"One two. Three four.");
  TurnBookkeeping turns(rig.ledger, rig.logs.service);
  rig.ledger.recordTurnRange(1, 0, 8, Text(U"One two."));
  rig.ledger.recordTurnRange(2, 8, 20, Text(U" Three four."));
  turns.release(1);
  turns.sealTurn(2);
  // Both turns have left the list of open ranges, so the deletions that follow have to find them
  // by another record in the ledger.
  EXPECT_TRUE(rig.ledger.turnRanges().empty());

  EXPECT_TRUE(rig.run(A::deleteLastDictatedWord).ok());
  EXPECT_EQ(rig.field.text(), U"One two. Three");
  EXPECT_TRUE(rig.run(A::deleteLastUtterance).ok());
  EXPECT_EQ(rig.field.text(), U"One two.");
  EXPECT_TRUE(rig.run(A::deleteLastUtterance).ok());
  EXPECT_EQ(rig.field.text(), U"");

  // Drops the calls of the earlier runs, so that the check below speaks only of the last command.
  rig.host.calls.clear();
  EXPECT_TRUE(rig.run(A::deleteLastUtterance).ok());
  EXPECT_TRUE(rig.host.calls.empty());
}

// A turn dictated before an older one in the field: taking it back moves
// the older one's range with the text, so that the next "scratch that"
// finds it where it now stands.
TEST(VoiceCommandActionExecutorTest, ScratchThatMovesTheTurnsAfterIt) {
  // The newer turn fills 0 to 12 and the older one 12 to 20. Once the first 12 characters are
  // gone, the older range must read 0 to 8, or the second command would look past the end of the
  // text.
  ExecutorRig rig(U"Three four. One two.", 0);
  rig.ledger.recordTurnRange(1, 12, 20, Text(U"One two."));
  rig.ledger.recordTurnRange(2, 0, 12, Text(U"Three four. "));
  EXPECT_TRUE(rig.run(A::deleteLastUtterance).ok());
  EXPECT_EQ(rig.field.text(), U"One two.");
  EXPECT_TRUE(rig.run(A::deleteLastUtterance).ok());
  EXPECT_EQ(rig.field.text(), U"");
}

// The newest turn's text is gone from the field: nothing is deleted, the
// command succeeds, and the turn is forgotten so that the next "scratch
// that" reaches the turn before it.
TEST(VoiceCommandActionExecutorTest, ScratchThatOverATurnNoLongerInTheFieldForgetsIt) {
  // The field is 8 long, while the second turn claims 30 to 40 and its words occur nowhere in it.
  // It is the newest, so it would block the first turn for good if it were not dropped.
  ExecutorRig rig(U"One two.");
  rig.ledger.recordTurnRange(1, 0, 8, Text(U"One two."));
  rig.ledger.recordTurnRange(2, 30, 40, Text(U" Gone text"));
  EXPECT_TRUE(rig.run(A::deleteLastUtterance).ok());
  EXPECT_EQ(rig.field.text(), U"One two.");
  EXPECT_TRUE(rig.run(A::deleteLastUtterance).ok());
  EXPECT_EQ(rig.field.text(), U"");
}

// The turn may be forgotten only after its text is really gone. With the selection refused, the
// deletion fails, the field is unchanged and the record has to survive.
TEST(VoiceCommandActionExecutorTest, AFailedScratchThatKeepsTheTurn) {
  ExecutorRig rig(U"One two.");
  rig.ledger.recordTurnRange(1, 0, 8, Text(U"One two."));
  rig.host.selectionSnaps = true;
  EXPECT_FALSE(rig.run(A::deleteLastUtterance).ok());
  EXPECT_EQ(rig.field.text(), U"One two.");
  // Still there to be repeated.
  EXPECT_EQ(rig.ledger.turnRanges().size(), 1u);
}

// The macro's edges come from the placeholder collaborator and not from a search of the field, so
// the executor only has to move the caret to the offset it is given.
TEST(VoiceCommandActionExecutorTest, TrackedMacroAndPlaceholders) {
  {
    ExecutorRig rig(U"before MACRO after", 0);
    // "MACRO" covers 7 to 12. The end is visited first, so each of the two commands has to move
    // the caret.
    rig.placeholders.start = 7;
    rig.placeholders.end = 12;
    EXPECT_TRUE(rig.run(A::macroEnd).ok());
    EXPECT_EQ(rig.field.caret(), 12);
    EXPECT_TRUE(rig.run(A::macroStart).ok());
    EXPECT_EQ(rig.field.caret(), 7);
  }
  {
    ExecutorRig rig(U"text", 2);
    // With no tracked macro the command succeeds and leaves the caret alone; the check on
    // moveCaretTo also rules out a move to the place where it already stands.
    EXPECT_TRUE(rig.run(A::macroStart).ok());
    EXPECT_EQ(rig.field.caret(), 2);
    EXPECT_TRUE(rig.host.callsOf("moveCaretTo").empty());
  }
  {
    ExecutorRig rig(U"text");
    EXPECT_TRUE(rig.run(A::acceptAllPlaceholders).ok());
    rig.placeholders.acceptFailure = "no macro";
    // The collaborator's message is passed on word for word, unlike the scratchpad's, which gets a
    // prefix.
    EXPECT_EQ(failureOf(rig.run(A::acceptAllPlaceholders)), "no macro");
  }
}

// Opening has its own method while the other three go through handle(), yet all must arrive in the
// order spoken.
TEST(VoiceCommandActionExecutorTest, ScratchpadCommands) {
  ExecutorRig rig(U"");
  for (A action : {A::scratchpadOpen, A::scratchpadTransfer, A::scratchpadClear, A::scratchpadClose}) {
    EXPECT_TRUE(rig.run(action).ok()) << memberName(action);
  }
  EXPECT_EQ(rig.scratchpad.heard, (std::vector<std::string>{"open", "transfer", "clear", "close"}));
  // From here the scratchpad throws. The executor has to catch that and return a failure which
  // names the command and keeps the exception's text, so one broken window does not end the
  // session's command handling with an exception.
  rig.scratchpad.throws = true;
  EXPECT_EQ(failureOf(rig.run(A::scratchpadOpen)), "Scratchpad open failed: pad gone");
  EXPECT_EQ(failureOf(rig.run(A::scratchpadClose)), "Scratchpad close failed: pad gone");
}

}  // namespace
}  // namespace app::test
