// The test desktop itself: the accessibility bus switched on, a window
// manager that activates new windows, and gtk_field's protocol reporting
// what GTK holds.
#include <gtest/gtest.h>

#include "runner/tests/integration/test_desktop.h"
#include "runner/tests/integration/x_display.h"
#include "uiruntime/tests/support/event_wait.h"

namespace runner::testing {
namespace {

TEST(TestDesktopOnTestDesktop, GtkFieldComesUpActiveAndReportsItsText) {
  TestDesktop desktop;
  ASSERT_TRUE(desktop.ready()) << desktop.problem();
  EXPECT_EQ(TestDesktop::accessibilityEnabled(), true);

  GtkField field("gtk_field harness", "entry \xC3\xA9", "line one\nline two");
  ASSERT_TRUE(field.waitReady()) << field.errors().toStdString();
  XDisplay display;
  ASSERT_TRUE(display.connected());
  std::optional<std::uint32_t> window;
  ASSERT_TRUE(uiruntime::testing::waitUntil(
      [&] { return (window = display.findWindow(field.title())).has_value(); }, kDesktopDeadline));
  EXPECT_TRUE(uiruntime::testing::waitUntil([&] { return TestDesktop::activeWindow() == window; }, kDesktopDeadline));

  EXPECT_EQ(field.text(GtkPart::Entry), "entry \xC3\xA9");
  EXPECT_EQ(field.text(GtkPart::View), "line one\nline two");
  ASSERT_TRUE(field.setText(GtkPart::View, "a\n\nb "));
  EXPECT_EQ(field.text(GtkPart::View), "a\n\nb ");
  ASSERT_TRUE(field.focus(GtkPart::View));
  ASSERT_TRUE(field.select(GtkPart::View, 1, 3));
  EXPECT_EQ(field.caret(GtkPart::View), 3);
}

}  // namespace
}  // namespace runner::testing
