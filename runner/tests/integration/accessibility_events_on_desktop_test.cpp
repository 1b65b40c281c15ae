// libatspi on the automation thread delivers other programs' events there:
// focus and text changes of gtk_field reach the listeners.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "runner/tests/fakes/captured_log.h"
#include "runner/tests/integration/test_desktop.h"
#include "runner/text_automation/atspi/atspi_accessibility.h"
#include "runner/text_automation/automation_thread.h"
#include "uiruntime/tests/support/event_wait.h"

namespace runner::testing {
namespace {

using namespace text_automation;

struct Seen {
  std::mutex mutex;
  std::vector<std::string> focused_names;
  int inserted = 0;
  std::vector<Subscription> subscriptions;
};

TEST(AccessibilityEventsOnTestDesktop, FocusAndTextChangesArriveOnTheAutomationThread) {
  TestDesktop desktop;
  ASSERT_TRUE(desktop.ready()) << desktop.problem();
  GtkField field("gtk_field events", "", "");
  ASSERT_TRUE(field.waitReady()) << field.errors().toStdString();

  CapturedLog log;
  auto accessibility = std::make_shared<AtspiAccessibility>(log.log());
  AutomationThread thread(accessibility);
  thread.start();
  auto seen = std::make_shared<Seen>();
  std::atomic<bool> subscribed{false};
  AtspiAccessibility* tree = accessibility.get();
  thread.post([&, seen, tree] {
    seen->subscriptions.push_back(tree->onFocus([seen = seen.get(), tree](const Element& element) {
      const std::string name = tree->name(element).value_or(std::string());
      std::lock_guard lock(seen->mutex);
      seen->focused_names.push_back(name);
    }));
    seen->subscriptions.push_back(tree->onTextChanged([seen = seen.get()](const Element&, const TextChange& change) {
      std::lock_guard lock(seen->mutex);
      if (change.kind == TextChangeKind::Inserted) seen->inserted += change.length;
    }));
    subscribed = true;
  });
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return subscribed.load(); }, kDesktopDeadline));

  // Focus moves back and forth until the listener has seen the view take it
  // (the program may register a moment after its window shows).
  const auto saw = [&](const std::string& name) {
    std::lock_guard lock(seen->mutex);
    return std::find(seen->focused_names.begin(), seen->focused_names.end(), name) != seen->focused_names.end();
  };
  EXPECT_TRUE(uiruntime::testing::waitUntil(
      [&] {
        field.focus(GtkPart::Entry);
        field.focus(GtkPart::View);
        return saw("View field");
      },
      kDesktopDeadline));
  ASSERT_TRUE(field.setText(GtkPart::View, "four"));
  EXPECT_TRUE(uiruntime::testing::waitUntil(
      [&] {
        std::lock_guard lock(seen->mutex);
        return seen->inserted >= 4;
      },
      kDesktopDeadline));
  // The listeners go on the thread they were made on, before it ends.
  std::atomic<bool> unsubscribed{false};
  thread.post([&, seen] {
    seen->subscriptions.clear();
    unsubscribed = true;
  });
  EXPECT_TRUE(uiruntime::testing::waitUntil([&] { return unsubscribed.load(); }, kDesktopDeadline));
  EXPECT_TRUE(thread.stop());
}

}  // namespace
}  // namespace runner::testing
