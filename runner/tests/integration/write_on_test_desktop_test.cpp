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

TEST_F(WriteOnXClipboard, EntryAndTextViewGetExactlyTheText) {
  ASSERT_TRUE(field.select(GtkPart::Entry, 5, 5));
  EXPECT_EQ(call("insertText", ChannelMap{{"text", "Dr Lee"}}), MethodResult::success(true));
  EXPECT_EQ(field.text(GtkPart::Entry), "Dear Dr Lee, thanks");

  ASSERT_TRUE(field.select(GtkPart::Entry, 0, 4));
  EXPECT_EQ(call("replaceSelection", ChannelMap{{"text", "Hello"}}), MethodResult::success(true));
  EXPECT_EQ(field.text(GtkPart::Entry), "Hello Dr Lee, thanks");

  ASSERT_TRUE(field.focus(GtkPart::View));
  ASSERT_TRUE(field.select(GtkPart::View, 8, 8));
  // Two lines and a trailing break.
  EXPECT_EQ(call("insertText", ChannelMap{{"text", "\nnew line\n"}}), MethodResult::success(true));
  EXPECT_EQ(field.text(GtkPart::View), "line one\nnew line\n\nline two");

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

}  // namespace
}  // namespace runner::testing
