// The paste's real parts on the test desktop: the host's clipboard store
// over the X clipboard (the test runs on the xcb platform, as the host does)
// and its XTest keyboard, into gtk_field. The text
// lands, the store sees the field fetch it, and the user's clipboard (owned
// by another program, with its own formats) is what a later paste gives.
#include <gtest/gtest.h>

#include <algorithm>

#include "runner/tests/integration/test_desktop.h"
#include "runner/tests/integration/x_display.h"
#include "runner/text_automation/clipboard_qt.h"
#include "runner/text_automation/x11/xtest_keyboard.h"
#include "runner/text_automation/x11/xtest_sent_keys.h"
#include "uiruntime/tests/support/event_wait.h"

namespace runner::testing {
namespace {

using text_automation::QtClipboardStore;
using text_automation::XTestKeyboard;
using uiruntime::testing::waitUntil;

constexpr int kVirtualKeyC = 0x43;
constexpr int kVirtualKeyV = 0x56;

TEST(PasteOnXClipboard, TheFieldGetsThePasteAndTheUsersCopyComesBack) {
  TestDesktop desktop;
  ASSERT_TRUE(desktop.ready()) << desktop.problem();
  GtkField field("paste target", "user words", "");
  ASSERT_TRUE(field.waitReady()) << field.errors().toStdString();
  XDisplay display;
  std::optional<std::uint32_t> window;
  ASSERT_TRUE(waitUntil([&] { return (window = display.findWindow(field.title())).has_value(); }, kDesktopDeadline));
  ASSERT_TRUE(waitUntil([&] { return TestDesktop::activeWindow() == window; }, kDesktopDeadline));

  XTestKeyboard keys;
  ASSERT_TRUE(keys.connected());
  QtClipboardStore store;
  ASSERT_TRUE(store.available());
  // The user copies "user" in the field: GTK owns the clipboard.
  ASSERT_TRUE(field.select(GtkPart::Entry, 0, 4));
  ASSERT_TRUE(keys.pressChord({kVirtualKeyC, true, false, false}));
  std::optional<text_automation::ClipboardSnapshot> before;
  ASSERT_TRUE(waitUntil(
      [&] {
        before = store.read();
        return before && std::any_of(before->formats.begin(), before->formats.end(), [](const auto& format) {
                 return format.first.rfind("text/plain", 0) == 0 &&
                        format.second == std::vector<std::uint8_t>{'u', 's', 'e', 'r'};
               });
      },
      kDesktopDeadline));

  auto fetched = std::make_shared<std::atomic<bool>>(false);
  ASSERT_TRUE(field.select(GtkPart::Entry, 10, 10));
  ASSERT_TRUE(store.publishText(" dictated", fetched));
  ASSERT_TRUE(keys.pressChord({kVirtualKeyV, true, false, false}));
  ASSERT_TRUE(waitUntil([&] { return fetched->load(); }, kDesktopDeadline)) << "the field never asked for the paste";
  ASSERT_TRUE(waitUntil([&] { return field.text(GtkPart::Entry) == "user words dictated"; }, kDesktopDeadline))
      << field.text(GtkPart::Entry).value_or("?");

  ASSERT_TRUE(store.restore(*before));
  // The next paste is the user's copy again.
  ASSERT_TRUE(field.focus(GtkPart::View));
  ASSERT_TRUE(keys.pressChord({kVirtualKeyV, true, false, false}));
  EXPECT_TRUE(waitUntil([&] { return field.text(GtkPart::View) == "user"; }, kDesktopDeadline))
      << field.text(GtkPart::View).value_or("?");
  // Every key the keyboard sent was noted as the program's own.
  EXPECT_GT(text_automation::XTestSentKeys::instance().pending(), 0U);
}

}  // namespace
}  // namespace runner::testing
