// The overlay's pad editor over the state the desktop program feeds: the
// pushed text put in without an echo, the user's typing sent 30 ms after
// the last change with the base it was typed on, the spurious-clear guard,
// the Ctrl shortcuts, the focus requests and follow, and the notices'
// once-per-opening reports; on the fake clock, without a window.
#include "app/overlay/pad/pad_editor_model.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/overlay/view/overlay_control_handler.h"
#include "app/tests/core/fakes/fake_scheduler.h"
#include "uiruntime/tests/support/event_wait.h"

namespace app {
namespace {

using namespace std::chrono_literals;
using uiruntime::ChannelMap;
using uiruntime::ChannelValue;

// The TextArea as the model sees it: changes are reported back to the
// model, as the QML editor's change handlers do.
class FakeEditor final : public PadEditorSurface {
 public:
  PadEditorModel* model = nullptr;
  QString value;
  int start = 0;
  int end = 0;
  bool focused = false;
  int writes = 0;
  int repaints = 0;

  QString text() const override { return value; }
  int selectionStart() const override { return start; }
  int selectionEnd() const override { return end; }
  void setValue(const QString& text, int from, int to) override {
    ++writes;
    value = text;
    start = from;
    end = to;
    model->editorChanged();
  }
  bool hasFocus() const override { return focused; }
  void takeFocus() override {
    focused = true;
    model->focusChanged(true);
  }
  void giveUpFocus() override {
    focused = false;
    model->focusChanged(false);
  }
  // Drawn over what the editor holds now, as the panel's painter does.
  void repaintFormatting() override {
    ++repaints;
    drawn = model->formattingOver(value);
  }
  std::vector<std::int32_t> drawn;
  // The user types at the caret.
  void type(const QString& letters) {
    value.insert(end, letters);
    start = end = end + static_cast<int>(letters.size());
    model->editorChanged();
  }
};

class PadEditorTest : public ::testing::Test {
 protected:
  PadEditorTest() {
    state.setActions([this](std::string method, ChannelValue arguments)
                         -> QCoro::Task<std::optional<uiruntime::MethodResult>> {
      sent.push_back(method + " " + uiruntime::describe(arguments));
      co_return uiruntime::MethodResult::success();
    });
    state.listen([this] { model.stateChanged(); });
    editor.model = &model;
    model.attach(&editor);
  }
  void relay(std::string method, ChannelValue arguments = ChannelMap{}) {
    handler.handle(uiruntime::MethodCall{std::move(method), std::move(arguments)});
  }
  void openPad(bool ehr = false) {
    relay("setFlowState", ChannelMap{{"flowState", "recording"}, {"headerLabel", "Scratchpad"}, {"ehrScratchpad", ehr},
                                     {"noFieldNoticeSeen", true}, {"resizeHintSeen", true}});
  }
  void push(const std::string& text, std::int64_t start, std::int64_t end, std::int64_t revision) {
    relay("updateTranscript", ChannelMap{{"text", text},
                                         {"selectionStart", start},
                                         {"selectionEnd", end},
                                         {"bufferRevision", revision}});
  }
  void advance(std::chrono::milliseconds by) {
    clock.advance(by);
    uiruntime::testing::drainEvents();
  }
  std::vector<std::string> sentNamed(const std::string& method) const {
    std::vector<std::string> out;
    for (const std::string& line : sent) {
      if (line.rfind(method + " ", 0) == 0) out.push_back(line);
    }
    return out;
  }

  test::FakeScheduler clock;
  OverlayStateService state{clock, [this] { return clock.now(); }};
  OverlayControlHandler handler{state, {}};
  std::vector<std::string> sent;
  QString clipboard;
  FakeEditor editor;
  PadEditorModel model{{.state = state,
                        .scheduler = clock,
                        .writeClipboard = [this](const QString& text) { clipboard = text; },
                        .readClipboard = [this] { return clipboard; },
                        .log = {}}};
};

std::string edit(const std::string& text, int start, int end, int revision, const std::string& base) {
  return "scratchpadEdit " + uiruntime::describe(ChannelMap{{"text", text},
                                                            {"selectionStart", std::int64_t{start}},
                                                            {"selectionEnd", std::int64_t{end}},
                                                            {"baseRevision", std::int64_t{revision}},
                                                            {"baseText", base}});
}

TEST_F(PadEditorTest, TypingIsSentOnce30MsAfterTheLastKeyWithTheBaseItWasTypedOn) {
  openPad();
  push("BP", 2, 2, 7);
  EXPECT_EQ(editor.value, "BP");
  sent.clear();
  editor.type(" ");
  advance(10ms);
  editor.type("1");
  advance(10ms);
  editor.type("2");
  advance(29ms);
  EXPECT_TRUE(sentNamed("scratchpadEdit").empty());
  advance(1ms);
  EXPECT_EQ(sentNamed("scratchpadEdit"), (std::vector<std::string>{edit("BP 12", 5, 5, 7, "BP")}));
  // A later letter: the same revision, the first edit's text as base.
  editor.type("0");
  advance(30ms);
  EXPECT_EQ(sentNamed("scratchpadEdit").back(), edit("BP 120", 6, 6, 7, "BP 12"));
}

TEST_F(PadEditorTest, APushedUpdateIsWrittenOnlyWhenItDiffersAndFlushesAWaitingEditFirst) {
  openPad();
  push("abc", 3, 3, 1);
  const int writes = editor.writes;
  // The same value again, and a value the editor already shows.
  push("abc", 3, 3, 1);
  editor.type("d");
  advance(30ms);
  push("abcd", 4, 4, 1);
  EXPECT_EQ(editor.writes, writes);
  sent.clear();
  editor.type("e");
  push("Xabcd", 5, 5, 2);
  EXPECT_EQ(sent, (std::vector<std::string>{edit("abcde", 5, 5, 1, "abcd")}));
  EXPECT_EQ(editor.value, "Xabcd");
  EXPECT_FALSE(model.editPending());
  advance(100ms);
  EXPECT_EQ(sent.size(), 1u);
}

TEST_F(PadEditorTest, AnEmptiedEditorRightAfterAnUpdateGetsItsTextBackUnlessTheUserEmptiedIt) {
  openPad();
  push("chart text", 10, 10, 3);
  sent.clear();
  advance(100ms);
  editor.start = editor.end = 0;
  editor.value.clear();
  model.editorChanged();
  EXPECT_EQ(editor.value, "chart text");
  advance(100ms);
  EXPECT_TRUE(sent.empty());

  // After 150 ms an emptied editor is a deletion.
  editor.value.clear();
  editor.start = editor.end = 0;
  model.editorChanged();
  advance(30ms);
  EXPECT_EQ(sentNamed("scratchpadEdit"), (std::vector<std::string>{edit("", 0, 0, 3, "chart text")}));

  // Ctrl+A and Delete while dictation pushes: the user's clear is kept.
  push("new text", 8, 8, 4);
  sent.clear();
  advance(20ms);
  EXPECT_TRUE(model.keyPressed(Qt::Key_A, Qt::ControlModifier, false));
  EXPECT_FALSE(model.keyPressed(Qt::Key_Delete, Qt::NoModifier, false));
  editor.value.clear();
  editor.start = editor.end = 0;
  model.editorChanged();
  EXPECT_EQ(editor.value, "");
  advance(30ms);
  EXPECT_EQ(sentNamed("scratchpadEdit"), (std::vector<std::string>{edit("", 0, 0, 4, "new text")}));
}

TEST_F(PadEditorTest, TheCtrlShortcutsCopyCutPasteAndSelectAll) {
  openPad();
  push("keep this", 5, 9, 2);
  EXPECT_TRUE(model.keyPressed(Qt::Key_C, Qt::ControlModifier, false));
  EXPECT_EQ(clipboard, "this");
  EXPECT_TRUE(model.keyPressed(Qt::Key_X, Qt::ControlModifier, false));
  EXPECT_EQ(editor.value, "keep ");
  EXPECT_EQ(editor.end, 5);
  // Nothing selected: the clipboard stays.
  clipboard = "old";
  EXPECT_TRUE(model.keyPressed(Qt::Key_X, Qt::ControlModifier, false));
  EXPECT_EQ(clipboard, "old");
  EXPECT_TRUE(model.keyPressed(Qt::Key_V, Qt::ControlModifier, false));
  EXPECT_EQ(editor.value, "keep old");
  EXPECT_EQ(editor.end, 8);
  // Other modifiers and repeats are the editor's own.
  EXPECT_FALSE(model.keyPressed(Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier, false));
  EXPECT_FALSE(model.keyPressed(Qt::Key_A, Qt::ControlModifier, true));
  EXPECT_EQ(editor.start, 8);
  EXPECT_TRUE(model.keyPressed(Qt::Key_A, Qt::ControlModifier, false));
  EXPECT_EQ(editor.start, 0);
  EXPECT_EQ(editor.end, 8);
  advance(30ms);
  EXPECT_EQ(sentNamed("scratchpadEdit").back(), edit("keep old", 0, 8, 2, "keep this"));
  // During a transfer Ctrl+A selects nothing.
  relay("setScratchpadTransferring", ChannelMap{{"active", true}});
  editor.start = editor.end = 3;
  EXPECT_TRUE(model.keyPressed(Qt::Key_A, Qt::ControlModifier, false));
  EXPECT_EQ(editor.start, 3);
}

// Ctrl+V replaces the selection, or inserts at a collapsed caret, and
// leaves the caret after the pasted text; a selection without a place
// (negative offsets) pastes at the end.
TEST_F(PadEditorTest, CtrlVPastesOverTheSelectionOrAtTheEnd) {
  struct Row {
    const char* name;
    int start;
    int end;
    const char* after;
    int caret;
  };
  const Row rows[] = {
      {"over a selection", 5, 9, "keep that", 9},
      {"at a collapsed caret", 4, 4, "keepthat this", 8},
      {"a reversed selection", 9, 5, "keep that", 9},
      {"past the end", 5, 40, "keep that", 9},
      {"no place", -1, -1, "keep thisthat", 13},
  };
  openPad();
  push("keep this", 0, 0, 1);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    editor.value = "keep this";
    editor.start = row.start;
    editor.end = row.end;
    clipboard = "that";
    EXPECT_TRUE(model.keyPressed(Qt::Key_V, Qt::ControlModifier, false));
    EXPECT_EQ(editor.value.toStdString(), row.after);
    EXPECT_EQ(editor.start, row.caret);
    EXPECT_EQ(editor.end, row.caret);
  }
}

TEST_F(PadEditorTest, FocusIsAskedForAndPulledByASelectionNotByACaretMoveInAPlainPad) {
  openPad();
  push("BP {{value}}", 12, 12, 1);
  EXPECT_FALSE(editor.focused);
  push("BP {{value}}", 3, 12, 2);
  EXPECT_TRUE(editor.focused);
  advance(0ms);
  EXPECT_EQ(sentNamed("requestKeyboardFocus").size(), 1u);
  editor.giveUpFocus();
  advance(0ms);
  EXPECT_EQ(sentNamed("releaseKeyboardFocus").size(), 1u);
  push("BP {{value}}", 5, 5, 3);
  EXPECT_FALSE(editor.focused);
  // An EHR pad pulls the focus at its first state.
  relay("setFlowState", ChannelMap{{"flowState", "inactive"}, {"headerLabel", "Scratchpad"}});
  openPad(true);
  push("field", 5, 5, 4);
  EXPECT_TRUE(editor.focused);
  // In step while the editor shows the pushed value.
  EXPECT_TRUE(model.editingInStep());
  editor.type("s");
  EXPECT_FALSE(model.editingInStep());
  // A transfer takes the focus away.
  relay("setScratchpadTransferring", ChannelMap{{"active", true}});
  EXPECT_FALSE(editor.focused);
}

TEST_F(PadEditorTest, EachUnseenNoticeIsReportedOncePerOpeningAndNeverAgain) {
  relay("setFlowState", ChannelMap{{"flowState", "recording"}, {"headerLabel", "Scratchpad"}});
  EXPECT_TRUE(model.noFieldNoticeShown());
  EXPECT_TRUE(model.resizeHintShown());
  advance(0ms);
  push("a", 1, 1, 1);
  advance(0ms);
  EXPECT_EQ(sentNamed("scratchpadTipSeen"),
            (std::vector<std::string>{
                "scratchpadTipSeen {\"uiElementKey\": \"ovelin_dareduziv_scratchpad_no_field_notice_v1\"}",
                "scratchpadTipSeen {\"uiElementKey\": \"ovelin_dareduziv_scratchpad_resize_hint_v2\"}"}));
  // Shown for the rest of this opening, not at the next.
  EXPECT_TRUE(model.noFieldNoticeShown());
  relay("setFlowState", ChannelMap{{"flowState", "inactive"}, {"headerLabel", "Scratchpad"}});
  EXPECT_FALSE(model.noFieldNoticeShown());
  relay("setFlowState", ChannelMap{{"flowState", "recording"}, {"headerLabel", "Scratchpad"}});
  advance(0ms);
  EXPECT_FALSE(model.noFieldNoticeShown());
  EXPECT_FALSE(model.resizeHintShown());
  EXPECT_EQ(sentNamed("scratchpadTipSeen").size(), 2u);
}

// A pad opened over a selected field (the spoken "open scratchpad" over a
// text view holding "Chest clear") says nothing about no field being
// selected, and leaves that notice unseen for an opening with no field.
TEST_F(PadEditorTest, ThePadOpenedOverAFieldShowsNoNoFieldNoticeAndLeavesItUnseen) {
  relay("setFlowState", ChannelMap{{"flowState", "recording"}, {"headerLabel", "Scratchpad"},
                                   {"openedOverField", true}});
  EXPECT_FALSE(model.noFieldNoticeShown());
  EXPECT_TRUE(model.resizeHintShown());
  advance(0ms);
  push("Chest clear", 11, 11, 1);
  advance(0ms);
  EXPECT_EQ(sentNamed("scratchpadTipSeen"),
            std::vector<std::string>{
                "scratchpadTipSeen {\"uiElementKey\": \"ovelin_dareduziv_scratchpad_resize_hint_v2\"}"});
  relay("setFlowState", ChannelMap{{"flowState", "inactive"}, {"headerLabel", "Scratchpad"}});
  // The next opening with no field selected shows it.
  relay("setFlowState", ChannelMap{{"flowState", "recording"}, {"headerLabel", "Scratchpad"}});
  EXPECT_TRUE(model.noFieldNoticeShown());
  advance(0ms);
  push("a", 1, 1, 2);
  advance(0ms);
  EXPECT_EQ(sentNamed("scratchpadTipSeen").size(), 2u);
}

TEST_F(PadEditorTest, OffsetsCrossTheQmlEdgeInCodePointsWithoutSplittingAPair) {
  openPad();
  // "a🩺b": the buffer's caret 2 (after the emoji) is UTF-16 unit 3.
  push("a\xF0\x9F\xA9\xBA" "b", 2, 2, 1);
  EXPECT_EQ(editor.start, 3);
  editor.type("c");
  advance(30ms);
  EXPECT_EQ(sentNamed("scratchpadEdit").back(), edit("a\xF0\x9F\xA9\xBA" "cb", 3, 3, 1, "a\xF0\x9F\xA9\xBA" "b"));
  // A selection end inside the pair goes to the pair's start.
  editor.start = 0;
  editor.end = 2;
  model.editorChanged();
  advance(30ms);
  EXPECT_EQ(sentNamed("scratchpadEdit").back(),
            edit("a\xF0\x9F\xA9\xBA" "cb", 0, 1, 1, "a\xF0\x9F\xA9\xBA" "cb"));
}

TEST_F(PadEditorTest, PushedFormattingFollowsTheEditorsTextInUtf16Units) {
  using Styles = std::vector<std::int32_t>;
  openPad();
  const auto pushStyled = [this](const std::string& text, ChannelValue runs) {
    relay("updateTranscript", ChannelMap{{"text", text},
                                         {"selectionStart", std::int64_t{0}},
                                         {"selectionEnd", std::int64_t{0}},
                                         {"bufferRevision", std::int64_t{1}},
                                         {"formatRuns", std::move(runs)}});
  };
  const auto run = [](std::int64_t start, std::int64_t end, std::int64_t style) {
    return ChannelValue(ChannelMap{{"start", start}, {"end", end}, {"style", style}});
  };
  // "ab 🩺d": the emoji is two units of the editor, both bold. Drawn
  // first over the editor's old (empty) text, then over the pushed one,
  // which keeps every style.
  pushStyled("ab \xF0\x9F\xA9\xBA" "d", uiruntime::ChannelList{run(3, 5, 1)});
  EXPECT_EQ(editor.repaints, 1);
  EXPECT_TRUE(editor.drawn.empty());
  EXPECT_EQ(model.formattingOver(editor.value), (Styles{0, 0, 0, 1, 1, 1}));
  // A letter typed after a bold one is bold.
  editor.start = editor.end = static_cast<int>(editor.value.size());
  editor.type("e");
  EXPECT_EQ(model.formattingOver(editor.value), (Styles{0, 0, 0, 1, 1, 1, 1}));
  // The same runs pushed again are not taken over anew: nothing to redraw.
  advance(30ms);
  const int repaints = editor.repaints;
  relay("setErrorMessage", ChannelMap{{"message", ""}});
  EXPECT_EQ(editor.repaints, repaints);
  // Italic underlined runs over a new text, then none: the pad is plain.
  pushStyled("xy", uiruntime::ChannelList{run(1, 2, 6)});
  EXPECT_EQ(model.formattingOver(editor.value), (Styles{0, 6}));
  pushStyled("xy", uiruntime::ChannelList{});
  EXPECT_TRUE(model.formattingOver(editor.value).empty());
  // Closing the pad forgets its formatting.
  pushStyled("xy", uiruntime::ChannelList{run(0, 2, 8)});
  relay("setFlowState", ChannelMap{{"flowState", "inactive"}, {"headerLabel", ""}});
  EXPECT_TRUE(model.formattingOver("xy").empty());
}

}  // namespace
}  // namespace app
