// The text writes on the test desktop: the program's own
// automation (libatspi, the window manager's properties, XTest, the X
// clipboard) answering the channel's calls, into gtk_field's entry and text
// view. What lands is read back from GTK itself and must be exactly the
// expected text; the user's clipboard is as before. Runs on the xcb
// platform, as the host does.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>

#include <algorithm>
#include <atomic>

#include "runner/tests/integration/chromium_page.h"
#include "runner/tests/integration/desktop_automation.h"
#include "runner/tests/integration/test_desktop.h"
#include "runner/tests/integration/x_display.h"
#include "runner/text_automation/clipboard_qt.h"
#include "runner/text_automation/x11/xtest_keyboard.h"
#include "runner/text_automation/x11/xtest_sent_keys.h"
#include "uiruntime/tests/support/event_wait.h"

namespace runner::testing {
namespace {

using uiruntime::ChannelMap;
using uiruntime::ChannelValue;
using uiruntime::MethodResult;
using uiruntime::testing::waitUntil;
using text_automation::QtClipboardStore;
using text_automation::XTestKeyboard;
using text_automation::XTestSentKeys;

constexpr int kVirtualKeyC = 0x43;
constexpr int kVirtualKeyV = 0x56;

class WriteOnXClipboard : public ::testing::Test {
 protected:
  // One desktop for the suite: a window manager started right after
  // another one ended may find it still there and give up.
  // And one automation: libatspi is set up once per process.
  static void SetUpTestSuite() {
    desktop = new TestDesktop;
    automation = new DesktopAutomation;
  }
  static void TearDownTestSuite() {
    delete automation;
    delete desktop;
  }

  void SetUp() override {
    ASSERT_TRUE(desktop->ready()) << desktop->problem();
    ASSERT_TRUE(field.waitReady()) << field.errors().toStdString();
    std::optional<std::uint32_t> window;
    ASSERT_TRUE(waitUntil([&] { return (window = display.findWindow(field.title())).has_value(); }, kDesktopDeadline));
  // A window manager started after another's may leave a new window
    // behind: it is asked to the front until it is there.
    ASSERT_TRUE(waitUntil(
        [&] { return TestDesktop::activeWindow() == window || (field.present() && false); }, kDesktopDeadline));
    QGuiApplication::clipboard()->setText(QStringLiteral("the user's copy"));
  }

  std::optional<MethodResult> call(const char* method, ChannelValue argument) {
    return automation->call(method, std::move(argument));
  }

  static TestDesktop* desktop;
  GtkField field{"write target", "Dear , thanks", "line one\nline two"};
  XDisplay display;
  static DesktopAutomation* automation;
};

TestDesktop* WriteOnXClipboard::desktop = nullptr;
DesktopAutomation* WriteOnXClipboard::automation = nullptr;

// The paste's own parts: the clipboard store over the X clipboard and the
// XTest keyboard. The field fetches the paste (the store sees it), and the
// user's copy, owned by another program with its own formats, is what a
// later paste gives.
TEST_F(WriteOnXClipboard, TheFieldGetsThePasteAndTheUsersCopyComesBack) {
  XTestKeyboard keys;
  ASSERT_TRUE(keys.connected());
  QtClipboardStore store;
  ASSERT_TRUE(store.available());
  // The user copies "Dear" in the field: GTK owns the clipboard.
  ASSERT_TRUE(field.select(GtkPart::Entry, 0, 4));
  ASSERT_TRUE(keys.pressChord({kVirtualKeyC, true, false, false}));
  std::optional<text_automation::ClipboardSnapshot> before;
  ASSERT_TRUE(waitUntil(
      [&] {
        before = store.read();
        return before && std::any_of(before->formats.begin(), before->formats.end(), [](const auto& format) {
                 return format.first.rfind("text/plain", 0) == 0 &&
                        format.second == std::vector<std::uint8_t>{'D', 'e', 'a', 'r'};
               });
      },
      kDesktopDeadline));

  auto fetched = std::make_shared<std::atomic<bool>>(false);
  ASSERT_TRUE(field.select(GtkPart::Entry, 13, 13));
  ASSERT_TRUE(store.publishText(" dictated", fetched));
  ASSERT_TRUE(keys.pressChord({kVirtualKeyV, true, false, false}));
  ASSERT_TRUE(waitUntil([&] { return fetched->load(); }, kDesktopDeadline)) << "the field never asked for the paste";
  ASSERT_TRUE(waitUntil([&] { return field.text(GtkPart::Entry) == "Dear , thanks dictated"; }, kDesktopDeadline))
      << field.text(GtkPart::Entry).value_or("?");

  ASSERT_TRUE(store.restore(*before));
  ASSERT_TRUE(field.focus(GtkPart::View));
  ASSERT_TRUE(field.select(GtkPart::View, 0, 0));
  ASSERT_TRUE(keys.pressChord({kVirtualKeyV, true, false, false}));
  EXPECT_TRUE(waitUntil([&] { return field.text(GtkPart::View) == "Dearline one\nline two"; }, kDesktopDeadline))
      << field.text(GtkPart::View).value_or("?");
  // Every key the keyboard sent was noted as the program's own.
  EXPECT_GT(XTestSentKeys::instance().pending(), 0U);
}

// The user holds Ctrl (a press-and-hold hotkey's) while the program types
// and presses keys: the text comes as typed and Backspace deletes the
// selection. With the user's Ctrl on them, the letters were shortcuts and
// Backspace deleted only the word before the caret.
TEST_F(WriteOnXClipboard, KeysSentWhileTheUserHoldsCtrlCarryNoCtrl) {
  constexpr int kVirtualKeyControl = 0x11;
  constexpr int kVirtualKeyBackspace = 0x08;
  XTestKeyboard keys;
  XTestKeyboard user;
  ASSERT_TRUE(keys.connected());
  ASSERT_TRUE(user.connected());
  ASSERT_TRUE(field.focus(GtkPart::View));
  ASSERT_TRUE(field.select(GtkPart::View, 5, 8));
  ASSERT_TRUE(user.sendVirtualKey(kVirtualKeyControl, true));
  ASSERT_TRUE(keys.typeText(U"two."));
  EXPECT_TRUE(waitUntil([&] { return field.text(GtkPart::View) == "line two.\nline two"; }, kDesktopDeadline))
      << field.text(GtkPart::View).value_or("?");
  ASSERT_TRUE(field.select(GtkPart::View, 0, 9));
  ASSERT_TRUE(keys.pressChord({kVirtualKeyBackspace, false, false, false}));
  EXPECT_TRUE(waitUntil([&] { return field.text(GtkPart::View) == "\nline two"; }, kDesktopDeadline))
      << field.text(GtkPart::View).value_or("?");
  ASSERT_TRUE(user.sendVirtualKey(kVirtualKeyControl, false));
}

// The field takes the paste when it reads the clipboard, which may be just
// after the call answers: each text is waited for.
TEST_F(WriteOnXClipboard, EntryAndTextViewGetExactlyTheText) {
  ASSERT_TRUE(field.select(GtkPart::Entry, 5, 5));
  EXPECT_EQ(call("insertText", ChannelMap{{"text", "Dr Lee"}}), MethodResult::success(true));
  EXPECT_TRUE(waitUntil([&] { return field.text(GtkPart::Entry) == "Dear Dr Lee, thanks"; }, kDesktopDeadline))
      << field.text(GtkPart::Entry).value_or("?");

  ASSERT_TRUE(field.select(GtkPart::Entry, 0, 4));
  EXPECT_EQ(call("replaceSelection", ChannelMap{{"text", "Hello"}}), MethodResult::success(true));
  EXPECT_TRUE(waitUntil([&] { return field.text(GtkPart::Entry) == "Hello Dr Lee, thanks"; }, kDesktopDeadline))
      << field.text(GtkPart::Entry).value_or("?");

  ASSERT_TRUE(field.focus(GtkPart::View));
  ASSERT_TRUE(field.select(GtkPart::View, 8, 8));
  // Two lines and a trailing break.
  EXPECT_EQ(call("insertText", ChannelMap{{"text", "\nnew line\n"}}), MethodResult::success(true));
  EXPECT_TRUE(waitUntil([&] { return field.text(GtkPart::View) == "line one\nnew line\n\nline two"; }, kDesktopDeadline))
      << field.text(GtkPart::View).value_or("?");

  ASSERT_TRUE(field.select(GtkPart::View, 4, 8));
  EXPECT_EQ(call("applyShortPunctuationKeys", ChannelMap{{"text", "."}}), MethodResult::success(true));
  EXPECT_TRUE(waitUntil([&] { return field.text(GtkPart::View) == "line.\nnew line\n\nline two"; }, kDesktopDeadline))
      << field.text(GtkPart::View).value_or("?");

  ASSERT_TRUE(field.select(GtkPart::View, 0, 0));
  EXPECT_EQ(call("sendKeys", ChannelMap{{"text", "A "}}), MethodResult::success(true));
  EXPECT_TRUE(waitUntil([&] { return field.text(GtkPart::View) == "A line.\nnew line\n\nline two"; }, kDesktopDeadline))
      << field.text(GtkPart::View).value_or("?");

  EXPECT_EQ(call("simulateKeyPress", ChannelMap{{"vkCode", std::int32_t{0x23}}, {"ctrl", true}}),
            MethodResult::success(true));
  const int end = 26;
  EXPECT_TRUE(waitUntil([&] { return field.caret(GtkPart::View) == end; }, kDesktopDeadline));

  // Text beyond ASCII lands whole: its end is not cut by the bytes its
  // characters take.
  EXPECT_EQ(call("insertText", ChannelMap{{"text", " \u2014 2\u00b0C."}}), MethodResult::success(true));
  EXPECT_TRUE(waitUntil(
      [&] { return field.text(GtkPart::View) == "A line.\nnew line\n\nline two \u2014 2\u00b0C."; }, kDesktopDeadline))
      << field.text(GtkPart::View).value_or("?");

  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("the user's copy"));
  for (const std::string& line : automation->log().lines()) {
    EXPECT_EQ(line.find("Dr Lee"), std::string::npos) << line;
    EXPECT_EQ(line.find("new line"), std::string::npos) << line;
  }
}

// A Qt Quick TextArea offers no editable text: the text is pasted, lands
// exactly, and the user's clipboard is as before.
TEST_F(WriteOnXClipboard, QtTextAreaGetsThePasteAndTheClipboardComesBack) {
  QtTextArea area("write qt target", "ab");
  ASSERT_TRUE(area.waitReady()) << area.errors().toStdString();
  ASSERT_TRUE(area.focus());
  ASSERT_TRUE(area.select(1, 1));
  // The area is on the bus a moment after its window shows.
  const auto answer = automation->callUntil("insertText", ChannelMap{{"text", "one\ntwo"}},
                                            [](const MethodResult& result) { return result.isSuccess(); });
  EXPECT_EQ(answer, MethodResult::success(true)) << automation->logText();
  EXPECT_EQ(area.text(), "aone\ntwob");
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("the user's copy"));
}

// The Chromium fields: a textarea and a contenteditable editor whose lines
// are blocks. Each row puts the field's text and selection in place through
// DevTools, waits until the automation reads the same, makes one call and
// reads the DOM back: exactly the expected text, whichever route the
// browser side took, and the user's clipboard as before.
enum class ChromiumField { Textarea, Editor };

constexpr char kChromiumWritePage[] = R"(<!doctype html><html><head><meta charset="utf-8"><title>Write page</title>
<script>
// The field's text as its lines show: a block ends a line unless the text
// already ends one (a block's trailing <br> is the browser's placeholder);
// the editor's no-break spaces are the spaces it keeps visible.
function editorText(e) {
  let text = '';
  const walk = (node) => {
    for (const child of node.childNodes) {
      if (child.nodeType === Node.TEXT_NODE) { text += child.data.replace(/\u00a0/g, ' '); continue; }
      if (child.nodeName === 'BR') { text += '\n'; continue; }
      const block = getComputedStyle(child).display !== 'inline';
      if (block && text !== '' && !text.endsWith('\n')) text += '\n';
      walk(child);
      if (block && !text.endsWith('\n')) text += '\n';
    }
  };
  walk(e);
  return text.endsWith('\n') ? text.slice(0, -1) : text;
}
// The editor holds `value` one block a line, the selection over
// [start, end) in the same characters.
function seedEditor(e, value, start, end) {
  e.replaceChildren();
  const lines = [];
  let at = 0;
  for (const line of value.split('\n')) {
    const block = document.createElement('div');
    block.appendChild(line === '' ? document.createElement('br') : document.createTextNode(line));
    e.appendChild(block);
    lines.push({block, at, length: line.length});
    at += line.length + 1;
  }
  const pointAt = (offset) => {
    const line = lines.find((l) => offset <= l.at + l.length);
    return line.length === 0 ? [line.block, 0] : [line.block.firstChild, offset - line.at];
  };
  e.focus();
  const range = document.createRange();
  range.setStart(...pointAt(start));
  range.setEnd(...pointAt(end));
  getSelection().removeAllRanges();
  getSelection().addRange(range);
}
function seed(kind, value, start, end) {
  if (kind === 'area') {
    const a = document.getElementById('area');
    a.value = value; a.focus(); a.setSelectionRange(start, end);
  } else {
    seedEditor(document.getElementById('editor'), value, start, end);
  }
  return 1;
}
function fieldText(kind) {
  return kind === 'area' ? document.getElementById('area').value : editorText(document.getElementById('editor'));
}
// Nothing follows the collapsed caret.
function caretAtEnd(kind) {
  if (kind === 'area') {
    const a = document.getElementById('area');
    return a.selectionStart === a.value.length && a.selectionEnd === a.value.length;
  }
  const e = document.getElementById('editor');
  const s = getSelection();
  if (!s.isCollapsed || !e.contains(s.focusNode)) return false;
  const rest = document.createRange();
  rest.setStart(s.focusNode, s.focusOffset);
  rest.setEnd(e, e.childNodes.length);
  return rest.toString() === '';
}
</script></head>
<body><textarea id="area" rows="8" cols="60"></textarea>
<div id="editor" contenteditable="true" style="min-height: 8em"></div>
</body></html>)";

struct ChromiumWriteRow {
  const char* name;
  const char* before;
  int start;
  int end;
  const char* method;
  const char* text;
  const char* after;
};

const ChromiumWriteRow kChromiumWriteRows[] = {
    {"one line", "Dear , thanks", 5, 5, "insertText", "Dr Lee", "Dear Dr Lee, thanks"},
    {"two lines", "ab", 1, 1, "insertText", "one\ntwo", "aone\ntwob"},
    // A break at either end of the text is a break of the field's lines,
    // never an empty block of the editor's.
    {"a leading and a trailing break at a line's end", "line one\nline two", 8, 8, "insertText", "\nnew line\n",
     "line one\nnew line\n\nline two"},
    {"a leading and a trailing break inside a line", "line one", 4, 4, "insertText", "\nnew\n",
     "line\nnew\n one"},
    {"two lines and a trailing break inside a line", "line one", 4, 4, "insertText", " two\nthree\n",
     "line two\nthree\n one"},
    {"a trailing break at the end", "Plan:", 5, 5, "insertText", " review\n", "Plan: review\n"},
    {"the selection replaced", "Dear Dr Lee", 0, 4, "replaceSelection", "Hello", "Hello Dr Lee"},
    {"a replacement over two lines", "one\ntwo\nthree", 2, 5, "replaceSelection", "e, t", "one, two\nthree"},
    {"short punctuation over the selection", "Seen today now", 10, 14, "applyShortPunctuationKeys", ".",
     "Seen today."},
    {"keys at the caret", "line", 0, 0, "sendKeys", "A ", "A line"},
};

std::string jsString(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) {
    if (c == '\n') {
      quoted += "\\n";
    } else {
      if (c == '\'' || c == '\\') quoted += '\\';
      quoted += c;
    }
  }
  return quoted + "'";
}

std::optional<std::string> textAt(const MethodResult& result, const char* key) {
  const ChannelMap* map = result.value().map();
  const ChannelValue* value = map != nullptr ? map->find(key) : nullptr;
  return value != nullptr && value->string() != nullptr ? std::optional(*value->string()) : std::nullopt;
}

std::optional<std::int32_t> intAt(const MethodResult& result, const char* key) {
  const ChannelMap* map = result.value().map();
  const ChannelValue* value = map != nullptr ? map->find(key) : nullptr;
  return value != nullptr && value->get<std::int32_t>() != nullptr ? std::optional(*value->get<std::int32_t>())
                                                                   : std::nullopt;
}

void writeRowsInChromium(DesktopAutomation& automation, ChromiumField which) {
  const std::string kind = which == ChromiumField::Textarea ? "'area'" : "'editor'";
  ChromiumPage page("Write page", kChromiumWritePage);
  ASSERT_TRUE(page.waitReady()) << page.problem();
  ASSERT_TRUE(TestDesktop::activateWindow(page.windowTitle()));
  const ChannelMap window{{"windowBeforeChars", std::int32_t{4096}}, {"windowAfterChars", std::int32_t{4096}}};
  for (const ChromiumWriteRow& row : kChromiumWriteRows) {
    SCOPED_TRACE(row.name);
    ASSERT_EQ(page.evaluate("seed(" + kind + ", " + jsString(row.before) + ", " + std::to_string(row.start) + ", " +
                            std::to_string(row.end) + ")"),
              "1");
    ASSERT_EQ(page.evaluate("fieldText(" + kind + ")"), row.before);
    // The accessibility tree follows the DOM a moment later.
    ASSERT_TRUE(automation.callUntil("getFocusedTextInfo", window, [&](const MethodResult& result) {
      return textAt(result, "text") == row.before && intAt(result, "selectionStart") == row.start &&
             intAt(result, "selectionEnd") == row.end;
    })) << automation.logText();
    EXPECT_EQ(automation.call(row.method, ChannelMap{{"text", row.text}}), MethodResult::success(true))
        << automation.logText();
    std::optional<std::string> now;
    EXPECT_TRUE(waitUntil([&] { return (now = page.evaluate("fieldText(" + kind + ")")) == row.after; },
                          kDesktopDeadline))
        << now.value_or("?") << "\n" << page.evaluate("document.getElementById('editor').innerHTML").value_or("?")
        << "\n" << automation.logText();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("the user's copy"));
  }
  // Ctrl+End puts the caret after the last character.
  ASSERT_EQ(page.evaluate("seed(" + kind + ", 'first\\nlast', 0, 0)"), "1");
  EXPECT_EQ(automation.call("simulateKeyPress", ChannelMap{{"vkCode", std::int32_t{0x23}}, {"ctrl", true}}),
            MethodResult::success(true));
  EXPECT_TRUE(waitUntil([&] { return page.evaluate("caretAtEnd(" + kind + ")") == "true"; }, kDesktopDeadline));
  for (const std::string& line : automation.log().lines()) {
    EXPECT_EQ(line.find("Dr Lee"), std::string::npos) << line;
    EXPECT_EQ(line.find("new line"), std::string::npos) << line;
  }
}

TEST_F(WriteOnXClipboard, ChromiumTextareaGetsExactlyTheText) { writeRowsInChromium(*automation, ChromiumField::Textarea); }

TEST_F(WriteOnXClipboard, ChromiumContenteditableGetsExactlyTheText) {
  writeRowsInChromium(*automation, ChromiumField::Editor);
}

}  // namespace
}  // namespace runner::testing
