// The writes and the selections in the real program, called from its
// module's side, into gtk_field's entry and text view: what lands is asked
// of GTK itself.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "runner/tests/integration/automation_probe.h"
#include "runner/tests/integration/test_desktop.h"
#include "uiruntime/channel/channel_value.h"
#include "uiruntime/tests/support/event_wait.h"

namespace runner::testing {
namespace {

using uiruntime::ChannelMap;
using uiruntime::ChannelValue;
using uiruntime::MethodResult;

struct ProgramRow {
  const char* name;
  GtkPart part;
  // The field's selection before the call.
  int start;
  int end;
  const char* method;
  ChannelMap argument;
  // The answer, or (when `key` is set) the answer's entry of that name.
  ChannelValue answer;
  const char* key;
  const char* text;
  int caret;
};

const ChannelValue* entryOf(const MethodResult& result, const char* key) {
  const ChannelMap* map = result.value().map();
  return map != nullptr ? map->find(key) : nullptr;
}

TEST(WritesThroughTheProgramOnTestDesktop, TheGtkEntryAndTextViewGetExactlyWhatTheModuleAsked) {
  TestDesktop desktop;
  ASSERT_TRUE(desktop.ready()) << desktop.problem();
  GtkField field("gtk_field program writes", "Dear , thanks", "line one\nline two {{dose}}");
  ASSERT_TRUE(field.waitReady()) << field.errors().toStdString();
  AutomationProbe probe;
  ASSERT_TRUE(probe.waitConnected()) << probe.problem();
  ASSERT_TRUE(TestDesktop::activateWindow(field.title()));
  // The program registers on the bus and sees the field a moment after it
  // started.
  ASSERT_TRUE(uiruntime::testing::waitUntil(
      [&] {
        const auto answer = probe.call("setSelection", ChannelMap{{"start", 0}, {"end", 0}});
        return answer && *answer == MethodResult::success(true);
      },
      kDesktopDeadline));

  const ProgramRow rows[] = {
      {"one line into the entry", GtkPart::Entry, 5, 5, "insertText", ChannelMap{{"text", "Dr Lee"}}, true, nullptr,
       "Dear Dr Lee, thanks", 11},
      {"the entry's selection replaced", GtkPart::Entry, 0, 4, "replaceSelection", ChannelMap{{"text", "Hello"}}, true,
       nullptr, "Hello Dr Lee, thanks", 5},
      {"a range of the entry", GtkPart::Entry, 0, 0, "setSelection",
       ChannelMap{{"start", 6}, {"end", 8}, {"expectedText", "Dr"}}, true, nullptr, "Hello Dr Lee, thanks", 8},
      {"the entry's selection collapsed", GtkPart::Entry, 6, 8, "collapseSelectionToEnd", ChannelMap{}, true, nullptr,
       "Hello Dr Lee, thanks", 8},
      {"two lines and a trailing break into the view", GtkPart::View, 8, 8, "insertText",
       ChannelMap{{"text", "\nnew line\n"}}, true, nullptr, "line one\nnew line\n\nline two {{dose}}", 18},
      {"keys at the view's start", GtkPart::View, 0, 0, "sendKeys", ChannelMap{{"text", "A "}}, true, nullptr,
       "A line one\nnew line\n\nline two {{dose}}", 2},
      {"the view's text found", GtkPart::View, 0, 0, "setSelectionByText",
       ChannelMap{{"text", "new line"}, {"start", 11}, {"targetStart", 11}, {"targetEnd", 19}, {"windowBefore", 64},
                  {"windowAfter", 64}},
       true, "selected", "A line one\nnew line\n\nline two {{dose}}", 19},
      {"the view's placeholder", GtkPart::View, 0, 0, "selectNearestPlaceholder",
       ChannelMap{{"windowAfterChars", 4096}}, "{{dose}}", "nativeSelectedText",
       "A line one\nnew line\n\nline two {{dose}}", 38},
      {"the view's caret moved", GtkPart::View, 0, 0, "moveCaretTo", ChannelMap{{"position", 4}}, true, nullptr,
       "A line one\nnew line\n\nline two {{dose}}", 4},
  };
  for (const ProgramRow& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(field.focus(row.part));
    ASSERT_TRUE(field.select(row.part, row.start, row.end));
    const std::optional<MethodResult> answer = probe.call(row.method, row.argument);
    ASSERT_TRUE(answer);
    if (row.key == nullptr) {
      EXPECT_EQ(*answer, MethodResult::success(row.answer)) << describe(*answer);
    } else {
      const ChannelValue* value = entryOf(*answer, row.key);
      ASSERT_NE(value, nullptr) << describe(*answer);
      EXPECT_EQ(*value, row.answer) << describe(*answer);
    }
    // Keys reach the field when it handles them.
    std::optional<std::string> now;
    EXPECT_TRUE(uiruntime::testing::waitUntil([&] { return (now = field.text(row.part)) == row.text; },
                                              kDesktopDeadline))
        << now.value_or("?");
    EXPECT_TRUE(uiruntime::testing::waitUntil([&] { return field.caret(row.part) == row.caret; }, kDesktopDeadline))
        << field.caret(row.part).value_or(-1);
  }
  // The program's log describes the field, never quotes it.
  ASSERT_TRUE(probe.program()->waitForErr("[UIAutomation] Method called: moveCaretTo"));
  EXPECT_FALSE(probe.program()->err().contains("Dr Lee"));
  EXPECT_FALSE(probe.program()->err().contains("new line"));
}

}  // namespace
}  // namespace runner::testing
