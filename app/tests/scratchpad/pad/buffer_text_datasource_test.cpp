// The pad's text buffer: overlay edits applied directly or re-applied next
// to what dictation wrote since their base, the undo history and key
// batches, the keys and the clipboard, placeholders, the macro-mode
// routing and the publications passive learning listens to.
#include "app/scratchpad/pad/buffer_text_datasource.h"

#include <memory>
#include <tuple>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/dictation/text_field_seams.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "uiruntime/tests/support/event_wait.h"

namespace app {
namespace {

using uiruntime::testing::awaitTask;

constexpr int kA = 0x41;
constexpr int kC = 0x43;
constexpr int kV = 0x56;
constexpr int kX = 0x58;

// A target that only takes the two switches, writing where they went.
class SwitchTarget final : public TextDatasource {
 public:
  SwitchTarget(std::string name, std::vector<std::string>& calls) : name_(std::move(name)), calls_(calls) {}
  std::string_view typeName() const override { return "SwitchTarget"; }
  QCoro::Task<bool> setMacroMode(bool active) override {
    calls_.push_back(name_ + (active ? " macro on" : " macro off"));
    co_return true;
  }
  QCoro::Task<bool> setTabInterceptActive(bool active) override {
    calls_.push_back(name_ + (active ? " tab on" : " tab off"));
    co_return true;
  }
  QCoro::Task<bool> simulateKeyPress(int, bool, bool, bool) override { co_return false; }
  QCoro::Task<bool> simulateKeyPressBatch(int, int, bool, bool, bool) override { co_return false; }
  QCoro::Task<bool> tabNavigate(bool) override { co_return false; }
  QCoro::Task<std::optional<FocusedTextInfo>> getFocusedTextInfo(std::optional<std::int64_t>,
                                                                 std::optional<std::int64_t>, bool) override {
    co_return std::nullopt;
  }
  QCoro::Task<bool> setSelection(std::int64_t, std::int64_t, std::optional<Text>) override { co_return false; }
  QCoro::Task<SelectionByTextResult> setSelectionByText(SelectionByTextQuery) override { co_return {}; }
  QCoro::Task<std::optional<FocusedTextInfo>> selectNearestPlaceholder(bool, int, int, int) override {
    co_return std::nullopt;
  }
  QCoro::Task<std::optional<FocusedSelectionInfo>> getFocusedSelectionInfo() override { co_return std::nullopt; }
  QCoro::Task<bool> replaceSelection(Text) override { co_return false; }
  QCoro::Task<std::optional<FocusedTextRead>> readFocusedSnapshot(FocusedTextReadRequest) override {
    co_return std::nullopt;
  }
  QCoro::Task<bool> moveCaretTo(std::int64_t) override { co_return false; }
  QCoro::Task<bool> collapseSelectionToEnd() override { co_return false; }
  QCoro::Task<bool> applyShortPunctuationKeys(Text) override { co_return false; }
  QCoro::Task<bool> saveFocusedWindow() override { co_return false; }
  QCoro::Task<bool> restoreFocusedWindow() override { co_return false; }
  QCoro::Task<bool> insertText(Text) override { co_return false; }
  QCoro::Task<bool> setDareduzivMode(bool, bool, bool, bool, std::optional<int>) override { co_return false; }
  QCoro::Task<std::optional<FormatAttributes>> getSelectionFormatAttributes() override { co_return std::nullopt; }
  QCoro::Task<bool> sendKeys(Text) override { co_return false; }

 private:
  std::string name_;
  std::vector<std::string>& calls_;
};

class BufferTest : public ::testing::Test {
 protected:
  BufferTest() {
    buffer.listenChanged([this] { ++changes; });
    buffer.listenTextChanges([this](const PadTextChange& change) { published.push_back(change); });
  }

  // Sets the text as dictation would (one undoable step) and forgets the
  // publications it made.
  void dictate(const Text& text) {
    ASSERT_TRUE(*awaitTask(buffer.insertText(text)));
    published.clear();
    changes = 0;
  }
  bool press(int key, bool ctrl = false, bool shift = false) {
    return *awaitTask(buffer.simulateKeyPress(key, false, ctrl, shift));
  }
  std::vector<std::string> lines(LogLevel level) const { return logging.messages("BufferTextDatasource", level); }

  test::RecordedLogging logging;
  std::vector<std::string> switches;
  std::shared_ptr<TextDatasource> ehr = std::make_shared<SwitchTarget>("first", switches);
  std::optional<Text> clipboardText;
  bool clipboardFails = false;
  BufferTextDatasource buffer{{.ehrTarget = [this] { return ehr; },
                               .clipboard = {.write =
                                                 [this](const Text& text) {
                                                   if (clipboardFails) throw std::runtime_error("clipboard busy");
                                                   clipboardText = text;
                                                 },
                                             .read =
                                                 [this] {
                                                   if (clipboardFails) throw std::runtime_error("clipboard busy");
                                                   return clipboardText;
                                                 }},
                               .logging = logging.service}};
  int changes = 0;
  std::vector<PadTextChange> published;
};

TEST_F(BufferTest, EditsOnTheCurrentRevisionApplyDirectlyAndSendNothingBack) {
  dictate(U"BP");
  const std::int64_t revision = buffer.revision();
  buffer.applyPadEdit(U"BP ", 3, 3, revision, U"BP");
  buffer.applyPadEdit(U"BP 1", 4, 4, revision, U"BP ");
  buffer.applyPadEdit(U"BP 12", 5, 5, revision, U"BP 1");
  EXPECT_EQ(buffer.text(), U"BP 12");
  EXPECT_EQ(buffer.revision(), revision);
  EXPECT_EQ(changes, 0);
  ASSERT_EQ(published.size(), 3u);
  EXPECT_EQ(published.back(), (PadTextChange{.fromUser = true, .reset = false, .text = U"BP 12"}));
  EXPECT_EQ(buffer.caret(), 5);
  EXPECT_EQ(buffer.history().size(), 4u);
}

TEST_F(BufferTest, AnEditWhoseBaseRevisionMovedOnIsReappliedNextToWhatChangedSince) {
  struct Row {
    const char* name;
    Text buffer;
    Text base;
    Text edit;
    std::int64_t editCaret;
    Text merged;
    std::int64_t caret;
  };
  const Text run(300, U'n');
  const Row rows[] = {
      // Dictation wrote before the user's words: the typed digit lands
      // after the context it was typed in, the caret with it.
      {"dictated before", U"Vitals: Heart rate 7", U"Heart rate 7", U"Heart rate 72", 13, U"Vitals: Heart rate 72", 21},
      // Dictation appended: the edit sits where the base put it.
      {"dictated after", U"Heart rate 7 and BP", U"Heart rate 7", U"Heart rate 72", 13, U"Heart rate 72 and BP", 13},
      // A word replaced: its removed part found after the dictated start.
      {"replacement", U"Note. pulse slow", U"pulse slow", U"pulse fast", 10, U"Note. pulse fast", 16},
      // Two places whose first 300 characters of context agree: the one
      // whose context goes on agreeing wins, however far back it differs.
      {"long context", U"Q" + run + U".P" + run + U".", U"P" + run + U".", U"P" + run + U"X.", 302,
       U"Q" + run + U".P" + run + U"X.", 604},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    buffer.clear();
    dictate(row.buffer);
    const std::int64_t revision = buffer.revision();
    buffer.applyPadEdit(row.edit, row.editCaret, row.editCaret, revision - 5, row.base);
    EXPECT_EQ(buffer.text(), row.merged);
    EXPECT_EQ(buffer.selectionStart(), row.caret);
    EXPECT_EQ(buffer.caret(), row.caret);
    EXPECT_EQ(buffer.revision(), revision + 1);
    EXPECT_EQ(changes, 1);
    ASSERT_FALSE(published.empty());
    EXPECT_TRUE(published.front().fromUser);
    published.clear();
    changes = 0;
  }
  EXPECT_TRUE(lines(LogLevel::warning).empty());
}

TEST_F(BufferTest, AnEditThatNoLongerFitsIsDroppedAndTheBufferIsSentBack) {
  dictate(U"pulse fast");
  const std::int64_t revision = buffer.revision();
  // The removed word is gone from the buffer.
  buffer.applyPadEdit(U"pulse quick", 11, 11, revision - 1, U"pulse slow");
  EXPECT_EQ(buffer.text(), U"pulse fast");
  EXPECT_EQ(buffer.revision(), revision + 1);
  EXPECT_EQ(changes, 1);
  ASSERT_FALSE(lines(LogLevel::fine).empty());
  EXPECT_EQ(lines(LogLevel::fine).back(), "Dropped pad edit that no longer fits (baseRevision=" +
                                              std::to_string(revision - 1) +
                                              " currentRevision=" + std::to_string(revision) + ")");
  // No base text to compare with.
  buffer.applyPadEdit(U"x", 1, 1, revision - 1, std::nullopt);
  EXPECT_EQ(buffer.text(), U"pulse fast");
  EXPECT_EQ(buffer.revision(), revision + 2);
  EXPECT_EQ(lines(LogLevel::fine).back(), "Dropped pad edit that no longer fits (baseRevision=" +
                                              std::to_string(revision - 1) +
                                              " currentRevision=" + std::to_string(revision + 1) + ")");
  EXPECT_EQ(buffer.history().size(), 1u);
  // The typed letter fits two places equally well.
  for (const auto& [pad, base, edit] : {std::tuple<Text, Text, Text>{U"b aa aa", U"aa", U"aXa"},
                                        std::tuple<Text, Text, Text>{U"a-a-", U"qa-", U"qa-!"}}) {
    buffer.clear();
    dictate(pad);
    const std::int64_t current = buffer.revision();
    buffer.applyPadEdit(edit, 2, 2, current - 3, base);
    EXPECT_EQ(buffer.text(), pad);
    EXPECT_EQ(buffer.revision(), current + 1);
    ASSERT_FALSE(lines(LogLevel::fine).empty());
    EXPECT_EQ(lines(LogLevel::fine).back(), "Dropped pad edit that no longer fits (baseRevision=" +
                                                std::to_string(current - 3) +
                                                " currentRevision=" + std::to_string(current) + ")");
  }
  EXPECT_TRUE(lines(LogLevel::warning).empty());
}

TEST_F(BufferTest, AnEditOnTheSameTextOfAnOlderRevisionCarriesTheBuffersOwnSelection) {
  dictate(U"one three");
  ASSERT_TRUE(*awaitTask(buffer.setSelection(4, 9, std::nullopt)));
  // The overlay's edit was made before the selection moved.
  buffer.applyPadEdit(U"zero one three", 0, 0, buffer.revision() - 1, U"one three");
  EXPECT_EQ(buffer.text(), U"zero one three");
  EXPECT_EQ(buffer.selectionStart(), 9);
  EXPECT_EQ(buffer.selectionEnd(), 14);
  EXPECT_EQ(changes, 2);
}

TEST_F(BufferTest, AnEditsSelectionIsClampedAndAnEndBeforeItsStartCollapses) {
  buffer.applyPadEdit(U"abcdef", 4, 2, std::nullopt, std::nullopt);
  EXPECT_EQ(buffer.selectionStart(), 4);
  EXPECT_EQ(buffer.selectionEnd(), 4);
  buffer.applyPadEdit(U"abc", -3, 99, std::nullopt, std::nullopt);
  EXPECT_EQ(buffer.selectionStart(), 0);
  EXPECT_EQ(buffer.selectionEnd(), 3);
  EXPECT_EQ(buffer.caret(), 3);
}

TEST_F(BufferTest, AReAppliedEditOnALongRepetitivePadLandsWhereItWasTyped) {
  Text pad;
  while (pad.size() < 20000) pad += U"no change. ";
  dictate(pad);
  Text edit = pad;
  edit.insert(10000, U"X");
  // Dictation wrote at the start since the overlay's base: the repeats of
  // the sentence near the typed offset agree with it for thousands of
  // characters, and only the place the letter was typed at agrees on the
  // whole text (the 6 characters dictated before it).
  ASSERT_TRUE(*awaitTask(buffer.moveCaretTo(0)));
  ASSERT_TRUE(*awaitTask(buffer.insertText(U"Plan: ")));
  buffer.applyPadEdit(edit, 10001, 10001, buffer.revision() - 3, pad);
  Text expected = U"Plan: " + pad;
  expected.insert(10006, U"X");
  EXPECT_TRUE(buffer.text() == expected);
  EXPECT_EQ(buffer.caret(), 10007);
}

TEST_F(BufferTest, TheHistoryKeepsTheLastHundredStepsAndUndoRestoresEach) {
  for (int i = 0; i < 101; ++i) ASSERT_TRUE(*awaitTask(buffer.insertText(U"a")));
  EXPECT_EQ(buffer.history().size(), 100u);
  for (int i = 0; i < 100; ++i) buffer.undo();
  EXPECT_EQ(buffer.text(), U"a");
  EXPECT_EQ(buffer.caret(), 1);
  const std::int64_t revision = buffer.revision();
  buffer.undo();
  EXPECT_EQ(buffer.text(), U"a");
  EXPECT_EQ(buffer.revision(), revision);
  // Caret moves are no step.
  ASSERT_TRUE(*awaitTask(buffer.moveCaretTo(0)));
  EXPECT_TRUE(buffer.history().empty());
}

TEST_F(BufferTest, ABatchIsOneStepExceptABatchOfUndos) {
  dictate(U"first ");
  dictate(U"second");
  ASSERT_TRUE(*awaitTask(buffer.simulateKeyPressBatch(virtual_key::kBackspace, 5, false, false, false)));
  EXPECT_EQ(buffer.text(), U"first s");
  ASSERT_TRUE(press(virtual_key::kZ, true));
  EXPECT_EQ(buffer.text(), U"first second");
  ASSERT_TRUE(*awaitTask(buffer.simulateKeyPressBatch(virtual_key::kZ, 2, false, true, false)));
  EXPECT_EQ(buffer.text(), U"");
  // A batch that changes nothing records nothing; a count of 0 or less and
  // an unknown key press nothing.
  ASSERT_TRUE(*awaitTask(buffer.simulateKeyPressBatch(virtual_key::kLeft, 3, false, false, false)));
  EXPECT_TRUE(buffer.history().empty());
  dictate(U"kept");
  for (const int count : {0, -2}) {
    ASSERT_TRUE(*awaitTask(buffer.simulateKeyPressBatch(virtual_key::kBackspace, count, false, false, false)));
  }
  ASSERT_TRUE(*awaitTask(buffer.simulateKeyPressBatch(0x7B, 2, false, false, false)));
  EXPECT_EQ(buffer.text(), U"kept");
  EXPECT_EQ(buffer.history().size(), 1u);
}

TEST_F(BufferTest, KeysMoveEditAndSelectByLine) {
  struct Row {
    const char* name;
    Text text;
    std::int64_t caret;
    int key;
    bool ctrl;
    bool shift;
    Text after;
    std::int64_t start;
    std::int64_t end;
    std::int64_t caretAfter;
  };
  const Row rows[] = {
      {"Home at 0 before a feed", U"\nab", 0, virtual_key::kHome, false, false, U"\nab", 0, 0, 0},
      {"Home", U"ab\ncd", 4, virtual_key::kHome, false, false, U"ab\ncd", 3, 3, 3},
      {"Ctrl+Home", U"ab\ncd", 4, virtual_key::kHome, true, false, U"ab\ncd", 0, 0, 0},
      {"End", U"ab\ncd", 1, virtual_key::kEnd, false, false, U"ab\ncd", 2, 2, 2},
      {"Ctrl+End", U"ab\ncd", 1, virtual_key::kEnd, true, false, U"ab\ncd", 5, 5, 5},
      {"Left at 0", U"ab", 0, virtual_key::kLeft, false, false, U"ab", 0, 0, 0},
      {"Ctrl+Left", U"ab\ncd", 5, virtual_key::kLeft, true, false, U"ab\ncd", 3, 3, 3},
      {"Right at the end", U"ab", 2, virtual_key::kRight, false, false, U"ab", 2, 2, 2},
      {"Ctrl+Right", U"ab\ncd", 0, virtual_key::kRight, true, false, U"ab\ncd", 2, 2, 2},
      {"Shift+Left", U"abc", 2, virtual_key::kLeft, false, true, U"abc", 1, 2, 1},
      {"Shift+Home", U"abc", 2, virtual_key::kHome, false, true, U"abc", 0, 2, 0},
      {"Delete", U"abc", 1, virtual_key::kDelete, false, false, U"ac", 1, 1, 1},
      {"Delete at the end", U"abc", 3, virtual_key::kDelete, false, false, U"abc", 3, 3, 3},
      {"Backspace", U"abc", 1, virtual_key::kBackspace, false, false, U"bc", 0, 0, 0},
      {"Backspace at 0", U"abc", 0, virtual_key::kBackspace, false, false, U"abc", 0, 0, 0},
      {"Enter", U"ab", 1, virtual_key::kEnter, false, false, U"a\nb", 2, 2, 2},
      {"Tab does nothing", U"ab", 1, virtual_key::kTab, false, false, U"ab", 1, 1, 1},
      {"Ctrl+A", U"ab", 1, kA, true, false, U"ab", 0, 2, 2},
      {"Ctrl+Shift+Z does nothing", U"ab", 1, virtual_key::kZ, true, true, U"ab", 1, 1, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    buffer.loadText(row.text);
    ASSERT_TRUE(*awaitTask(buffer.moveCaretTo(row.caret)));
    EXPECT_TRUE(press(row.key, row.ctrl, row.shift));
    EXPECT_EQ(buffer.text(), row.after);
    EXPECT_EQ(buffer.selectionStart(), row.start);
    EXPECT_EQ(buffer.selectionEnd(), row.end);
    EXPECT_EQ(buffer.caret(), row.caretAfter);
  }
}

TEST_F(BufferTest, TheClipboardKeysCopyCutAndPastePlainText) {
  dictate(U"keep this");
  ASSERT_TRUE(*awaitTask(buffer.setSelection(5, 9, std::nullopt)));
  clipboardFails = true;
  EXPECT_FALSE(press(kX, true));
  EXPECT_EQ(buffer.text(), U"keep this");
  EXPECT_EQ(buffer.selectionStart(), 5);
  EXPECT_EQ(buffer.selectionEnd(), 9);
  EXPECT_EQ(lines(LogLevel::fine).back(), "Clipboard write failed (4 chars): clipboard busy");
  EXPECT_FALSE(press(kV, true));
  EXPECT_EQ(lines(LogLevel::fine).back(), "Clipboard read failed: clipboard busy");
  clipboardFails = false;

  EXPECT_TRUE(press(kX, true));
  EXPECT_EQ(clipboardText, U"this");
  EXPECT_EQ(buffer.text(), U"keep ");
  EXPECT_TRUE(press(kV, true));
  EXPECT_TRUE(press(kV, true));
  EXPECT_EQ(buffer.text(), U"keep thisthis");
  // Nothing selected: nothing copied, nothing cut.
  clipboardText = U"old";
  EXPECT_TRUE(press(kC, true));
  EXPECT_TRUE(press(kX, true));
  EXPECT_EQ(clipboardText, U"old");
  EXPECT_EQ(buffer.text(), U"keep thisthis");
  // No text and empty text paste nothing.
  for (const std::optional<Text>& held : {std::optional<Text>(), std::optional<Text>(Text())}) {
    clipboardText = held;
    EXPECT_TRUE(press(kV, true));
    EXPECT_EQ(buffer.text(), U"keep thisthis");
  }
  // A clipboard of more than a mebibyte is pasted whole.
  const Text large((std::size_t{1} << 20) + 1, U'a');
  clipboardText = large;
  EXPECT_TRUE(press(kV, true));
  EXPECT_EQ(buffer.text(), U"keep thisthis" + large);
  EXPECT_TRUE(lines(LogLevel::warning).empty());
}

TEST_F(BufferTest, PlaceholdersAreFoundForwardsAndBackwardsAndWrapAround) {
  dictate(U"BP {{value}} mmHg, pulse [rate], note {{x}}");
  ASSERT_TRUE(*awaitTask(buffer.moveCaretTo(0)));
  const auto next = [this](bool forward) {
    const std::optional<FocusedTextInfo> info = *awaitTask(buffer.selectNearestPlaceholder(forward, 1, 0, 0));
    return info ? toUtf8((*info)->nativeSelectedText.value_or(U"?")) : std::string("none");
  };
  EXPECT_EQ(next(true), "{{value}}");
  EXPECT_EQ(buffer.selectionStart(), 3);
  EXPECT_EQ(buffer.selectionEnd(), 12);
  EXPECT_EQ(next(true), "[rate]");
  EXPECT_EQ(next(true), "{{x}}");
  EXPECT_EQ(next(true), "{{value}}");
  EXPECT_EQ(next(false), "{{x}}");
  EXPECT_EQ(next(false), "[rate]");
  buffer.loadText(U"no fields {here");
  EXPECT_EQ(next(true), "none");
  EXPECT_EQ(buffer.caret(), 15);
}

TEST_F(BufferTest, AnOffSwitchReachesTheTargetTheOnSwitchReached) {
  EXPECT_TRUE(*awaitTask(buffer.setMacroMode(true)));
  EXPECT_TRUE(*awaitTask(buffer.setTabInterceptActive(true)));
  // The focus moved to another field's target; the first one lives on.
  const std::shared_ptr<TextDatasource> first = ehr;
  ehr = std::make_shared<SwitchTarget>("second", switches);
  EXPECT_TRUE(*awaitTask(buffer.setMacroMode(false)));
  EXPECT_TRUE(*awaitTask(buffer.setTabInterceptActive(false)));
  EXPECT_TRUE(*awaitTask(buffer.setMacroMode(false)));
  EXPECT_EQ(switches, (std::vector<std::string>{"first macro on", "first tab on", "first macro off", "first tab off",
                                                "second macro off"}));
  // A remembered target that is gone is forgotten: the current one gets
  // the switch.
  EXPECT_TRUE(*awaitTask(buffer.setTabInterceptActive(true)));
  ehr = std::make_shared<SwitchTarget>("third", switches);
  EXPECT_TRUE(*awaitTask(buffer.setTabInterceptActive(false)));
  EXPECT_EQ(switches.back(), "third tab off");
  ehr = nullptr;
  EXPECT_FALSE(*awaitTask(buffer.setMacroMode(true)));
}

TEST_F(BufferTest, ClearAndLoadAreResetsNotTheUsersTyping) {
  const std::int64_t revision = buffer.revision();
  buffer.clear();
  EXPECT_EQ(buffer.revision(), revision + 1);
  EXPECT_EQ(published, (std::vector<PadTextChange>{{.fromUser = false, .reset = true, .text = U""}}));
  const Text field(120, U'x');
  buffer.loadText(field);
  // A field's text copied in must not reach passive learning as typed.
  EXPECT_EQ(published.back(), (PadTextChange{.fromUser = false, .reset = true, .text = field}));
  EXPECT_EQ(buffer.caret(), 120);
  EXPECT_EQ(buffer.selectionStart(), 120);
  EXPECT_EQ(buffer.selectionEnd(), 120);
  EXPECT_EQ(buffer.historyGeneration(), 2);
  EXPECT_EQ(changes, 2);
  buffer.dispose();
  buffer.clear();
  EXPECT_EQ(published.size(), 2u);
  EXPECT_EQ(changes, 2);
}

TEST_F(BufferTest, SetCaretCollapsesTheSelectionAtTheClampedOffset) {
  dictate(U"HPI: cough");
  buffer.select(2, 6);
  changes = 0;
  for (const auto& [offset, expected] : std::vector<std::pair<std::int64_t, std::int64_t>>{{4, 4}, {-3, 0}, {99, 10}}) {
    EXPECT_TRUE(buffer.setCaret(offset));
    EXPECT_EQ(buffer.caret(), expected) << offset;
    EXPECT_EQ(buffer.selectionStart(), expected) << offset;
    EXPECT_EQ(buffer.selectionEnd(), expected) << offset;
  }
  EXPECT_EQ(changes, 3);
  // A caret move is no edit: nothing is published as typed text.
  EXPECT_TRUE(published.empty());
}

TEST_F(BufferTest, OffsetsStayOnCodePointsBothWays) {
  dictate(U"a\U0001FA7A b\U0002000B c");
  ASSERT_TRUE(*awaitTask(buffer.setSelection(1, 2, std::nullopt)));
  const std::optional<FocusedSelectionInfo> selected = *awaitTask(buffer.getFocusedSelectionInfo());
  ASSERT_TRUE(selected);
  EXPECT_EQ((*selected)->selectedText, U"\U0001FA7A");
  EXPECT_EQ(toUtf8((*selected)->focusKey), "buffer:overlay-dictation-surface");
  ASSERT_TRUE(*awaitTask(buffer.moveCaretTo(5)));
  EXPECT_TRUE(press(virtual_key::kBackspace));
  EXPECT_EQ(buffer.text(), U"a\U0001FA7A b c");
  // An overlay edit in code points, re-applied after a dictated start.
  const Text base = buffer.text();
  ASSERT_TRUE(*awaitTask(buffer.moveCaretTo(0)));
  ASSERT_TRUE(*awaitTask(buffer.insertText(U"\U0002000B")));
  buffer.applyPadEdit(U"a\U0001FA7A b! c", 5, 5, buffer.revision() - 2, base);
  EXPECT_EQ(buffer.text(), U"\U0002000Ba\U0001FA7A b! c");
  EXPECT_EQ(buffer.caret(), 6);
  const std::optional<FocusedTextInfo> info = *awaitTask(buffer.getFocusedTextInfo(std::nullopt, std::nullopt, false));
  ASSERT_TRUE(info);
  EXPECT_EQ((*info)->caret, 6);
  EXPECT_TRUE((*info)->isTextField);
}

TEST_F(BufferTest, ReadsAndTextSearchAnswerFromTheWholeText) {
  dictate(U"alpha beta alpha");
  SelectionByTextQuery query;
  query.text = U"alpha";
  query.start = 1;
  const SelectionByTextResult found = *awaitTask(buffer.setSelectionByText(query));
  EXPECT_TRUE(found->selected);
  EXPECT_TRUE(found->exactTextVerified);
  EXPECT_EQ(found->strategy, SelectionByTextStrategy::genericFindText);
  EXPECT_EQ(buffer.selectionStart(), 11);
  EXPECT_EQ(buffer.selectionEnd(), 16);
  query.text = U"gamma";
  const SelectionByTextResult missed = *awaitTask(buffer.setSelectionByText(query));
  EXPECT_FALSE(missed->selected);
  EXPECT_EQ(missed->strategy, SelectionByTextStrategy::genericFindText);
  EXPECT_EQ(buffer.selectionStart(), 11);

  FocusedTextReadRequestFields request;
  request.kind = FocusedTextReadKind::selectionOnly;
  const std::optional<FocusedTextRead> selectionOnly = *awaitTask(buffer.readFocusedSnapshot(FocusedTextReadRequest(request)));
  ASSERT_TRUE(selectionOnly);
  EXPECT_FALSE((*selectionOnly)->info);
  request.kind = FocusedTextReadKind::caretWindow;
  request.windowBeforeChars = 48;
  request.windowAfterChars = 12;
  const std::optional<FocusedTextRead> window = *awaitTask(buffer.readFocusedSnapshot(FocusedTextReadRequest(request)));
  ASSERT_TRUE(window && (*window)->info);
  EXPECT_EQ((*(*window)->info)->text, U"alpha beta alpha");
  EXPECT_EQ((*window)->windowBeforeUsed, 48);
  EXPECT_EQ((*window)->capability, FocusedTextCapabilityMode::textPattern);
  // Short punctuation replaces the selection first.
  ASSERT_TRUE(*awaitTask(buffer.applyShortPunctuationKeys(U".")));
  EXPECT_EQ(buffer.text(), U"alpha beta .");
}

}  // namespace
}  // namespace app
