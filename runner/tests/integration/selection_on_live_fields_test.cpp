// The selection methods on real fields: gtk_field's entry and text view,
// and Chromium's textarea and contenteditable, on the test desktop, reached
// through libatspi as the program reaches them; what lands is asked of
// gtk_field itself or read back by the read methods.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

#include "runner/tests/integration/chromium_page.h"
#include "runner/tests/integration/desktop_automation.h"
#include "runner/tests/integration/test_desktop.h"
#include "uiruntime/channel/method_result.h"
#include "uiruntime/tests/support/event_wait.h"

namespace runner::testing {
namespace {

using uiruntime::ChannelMap;
using uiruntime::ChannelValue;
using uiruntime::MethodResult;

// One call's answer, an error of the test's own when none came.
MethodResult call(DesktopAutomation& automation, const std::string& method, ChannelValue argument) {
  return automation.call(method, std::move(argument)).value_or(MethodResult::error("TEST", "no answer"));
}

// The focused field appears once its program has registered it.
bool waitForFocusedText(DesktopAutomation& automation) {
  return automation
      .callUntil("setSelection", ChannelMap{{"start", 0}, {"end", 0}},
                 [](const MethodResult& result) { return result.isSuccess(); })
      .has_value();
}

// One test desktop for the process.
class SelectionOnLiveFields : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { desktop_ = new TestDesktop; }
  static void TearDownTestSuite() {
    delete desktop_;
    desktop_ = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(desktop_->ready()) << desktop_->problem(); }
  static TestDesktop* desktop_;
  DesktopAutomation automation_;
};
TestDesktop* SelectionOnLiveFields::desktop_ = nullptr;

const ChannelValue* entry(const MethodResult& result, const char* key) {
  const ChannelMap* map = result.value().map();
  return map ? map->find(key) : nullptr;
}

TEST_F(SelectionOnLiveFields, SelectionMethodsOnTheGtkEntryAndTextView) {
  GtkField field("selection target", "the quick brown fox", "one {{a}} two\n3. {{dose}} end\nthree");
  ASSERT_TRUE(field.waitReady()) << field.errors().toStdString();
  DesktopAutomation& automation = automation_;
  ASSERT_TRUE(waitForFocusedText(automation)) << automation.logText();

  // The entry: a range with its expected text, then a caret.
  EXPECT_EQ(call(automation, "setSelection", ChannelMap{{"start", 4}, {"end", 9}, {"expectedText", "quick"}}),
            MethodResult::success(true));
  EXPECT_EQ(field.caret(GtkPart::Entry), 9);
  EXPECT_EQ(call(automation, "setSelection", ChannelMap{{"start", 16}, {"end", 16}}), MethodResult::success(true));
  EXPECT_EQ(field.caret(GtkPart::Entry), 16);
  const MethodResult by_text =
      call(automation, "setSelectionByText", ChannelMap{{"text", "brown"}, {"start", 10}, {"targetStart", 10},
                                                       {"targetEnd", 15}, {"windowBefore", 64}, {"windowAfter", 64}});
  ASSERT_TRUE(by_text.isSuccess());
  EXPECT_EQ(*entry(by_text, "selected"), ChannelValue(true)) << describe(by_text);
  EXPECT_EQ(field.caret(GtkPart::Entry), 15);

  // The text view: placeholders forward from the start, the list marker
  // left out.
  ASSERT_TRUE(field.focus(GtkPart::View));
  ASSERT_TRUE(field.select(GtkPart::View, 0, 0));
  ASSERT_TRUE(uiruntime::testing::waitUntil(
      [&] {
        const MethodResult result = call(automation, "setSelection", ChannelMap{{"start", 0}, {"end", 0}});
        return result.isSuccess() && field.caret(GtkPart::View) == 0;
      },
      kDesktopDeadline));
  MethodResult first = call(automation, "selectNearestPlaceholder", ChannelMap{{"windowAfterChars", 4096}});
  ASSERT_TRUE(first.value().map()) << describe(first);
  EXPECT_EQ(*entry(first, "nativeSelectedText"), ChannelValue("{{a}}"));
  EXPECT_EQ(field.caret(GtkPart::View), 9);
  MethodResult second = call(automation, "selectNearestPlaceholder", ChannelMap{{"windowAfterChars", 4096}});
  ASSERT_TRUE(second.value().map()) << describe(second);
  EXPECT_EQ(*entry(second, "nativeSelectedText"), ChannelValue("{{dose}}"));
  EXPECT_EQ(field.caret(GtkPart::View), 25);

  // A range the field does not hold is not selected; field text stays out
  // of the log.
  EXPECT_EQ(call(automation, "setSelection", ChannelMap{{"start", 500}, {"end", 505}, {"expectedText", "zebra"}}),
            MethodResult::error("UNSUPPORTED", "Focused element does not support selection via UI Automation"));
  for (const std::string& line : automation.log().lines()) {
    EXPECT_EQ(line.find("brown"), std::string::npos) << line;
    EXPECT_EQ(line.find("dose}}"), std::string::npos) << line;
  }
  EXPECT_EQ(field.text(GtkPart::Entry), "the quick brown fox");
  EXPECT_EQ(field.text(GtkPart::View), "one {{a}} two\n3. {{dose}} end\nthree");
}

// A Qt Quick TextArea has no editable text, and Qt 6.4's accessible text
// sets no selection (its setter does nothing): the caret methods land
// exactly, and every range method is refused with Qt's selection left where
// it was, never answered as selected. Each row is read back from Qt itself.
struct QtSelectionRow {
  const char* name;
  // Put in place through Qt first, when given.
  std::optional<std::pair<int, int>> before;
  const char* method;
  ChannelMap argument;
  // The whole answer, or (when `key` is set) the answer's entry of that
  // name.
  MethodResult answer;
  const char* key;
  std::pair<int, int> selection;
};

TEST_F(SelectionOnLiveFields, EverySelectionAndCaretMethodOnAQtTextArea) {
  // "5 mg" three times, at 5, 16 and 27.
  const std::string text = "take 5 mg, then 5 mg, then 5 mg {{dose}}\n{{route}} end";
  QtTextArea area("selection qt target", text);
  ASSERT_TRUE(area.waitReady()) << area.errors().toStdString();
  ASSERT_TRUE(TestDesktop::activateWindow(area.title()));
  ASSERT_TRUE(area.focus());
  ASSERT_TRUE(waitForFocusedText(automation_)) << automation_.logText();
  auto byText = [](int start) {
    return ChannelMap{{"text", "5 mg"},        {"start", start},         {"targetStart", start},
                      {"targetEnd", start + 4}, {"windowBefore", 64}, {"windowAfter", 64}};
  };
  const MethodResult refused =
      MethodResult::error("UNSUPPORTED", "Focused element does not support selection via UI Automation");
  const MethodResult not_selected = MethodResult::success(false);
  const QtSelectionRow rows[] = {
      {"the caret moved", {}, "moveCaretTo", ChannelMap{{"position", 10}}, MethodResult::success(true), nullptr,
       {10, 10}},
      {"a range with its text", {}, "setSelection", ChannelMap{{"start", 5}, {"end", 9}, {"expectedText", "5 mg"}},
       refused, nullptr, {10, 10}},
      {"the second occurrence", {}, "setSelectionByText", byText(16), not_selected, "selected", {10, 10}},
      {"the first occurrence", {}, "setSelectionByText", byText(5), not_selected, "selected", {10, 10}},
      {"the third occurrence", {}, "setSelectionByText", byText(27), not_selected, "selected", {10, 10}},
      {"the next placeholder", {}, "selectNearestPlaceholder", ChannelMap{{"windowAfterChars", 4096}},
       MethodResult::success(), nullptr, {10, 10}},
      {"a caret by offsets", {}, "setSelection", ChannelMap{{"start", 0}, {"end", 0}}, MethodResult::success(true),
       nullptr, {0, 0}},
      {"a selection collapsed onto its end", std::pair{11, 15}, "collapseSelectionToEnd", ChannelMap{},
       MethodResult::success(true), nullptr, {15, 15}},
      {"a caret already collapsed", {}, "collapseSelectionToEnd", ChannelMap{}, MethodResult::success(true), nullptr,
       {15, 15}},
  };
  for (const QtSelectionRow& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.before) {
      ASSERT_TRUE(area.select(row.before->first, row.before->second));
      ASSERT_EQ(area.selection(), row.before);
    }
    const MethodResult answer = call(automation_, row.method, row.argument);
    if (row.key == nullptr) {
      EXPECT_EQ(answer, row.answer) << automation_.logText();
    } else {
      const ChannelValue* value = entry(answer, row.key);
      ASSERT_NE(value, nullptr) << describe(answer);
      EXPECT_EQ(*value, row.answer.value()) << describe(answer);
    }
    EXPECT_EQ(area.selection(), row.selection);
  }
  EXPECT_EQ(area.text(), text);
}

// The field's selection as the read methods see it, in document offsets.
std::optional<std::pair<int, int>> readSelection(DesktopAutomation& automation) {
  const MethodResult info = call(
      automation, "getFocusedTextInfo", ChannelMap{{"windowBeforeChars", 4096}, {"windowAfterChars", 4096}});
  const ChannelValue* start = entry(info, "selectionStart");
  const ChannelValue* end = entry(info, "selectionEnd");
  if (!start || !end || !start->get<std::int32_t>() || !end->get<std::int32_t>()) return std::nullopt;
  return std::make_pair(*start->get<std::int32_t>(), *end->get<std::int32_t>());
}

TEST_F(SelectionOnLiveFields, SelectionMethodsInChromiumFields) {
  DesktopAutomation& automation = automation_;
  {
    ChromiumPage page("t", "<!doctype html><title>t</title><textarea autofocus>alpha beta gamma beta</textarea>");
    ASSERT_TRUE(page.waitReady()) << page.problem();
    ASSERT_TRUE(waitForFocusedText(automation)) << automation.logText();
    EXPECT_EQ(call(automation, "setSelection", ChannelMap{{"start", 17}, {"end", 21}, {"expectedText", "beta"}}),
              MethodResult::success(true));
    EXPECT_EQ(readSelection(automation), std::make_pair(17, 21));
    const MethodResult by_text = call(
        automation, "setSelectionByText", ChannelMap{{"text", "beta"}, {"start", 6}, {"targetStart", 6}, {"targetEnd", 10},
                                         {"windowBefore", 64}, {"windowAfter", 64}});
    EXPECT_EQ(*entry(by_text, "selected"), ChannelValue(true)) << describe(by_text);
    EXPECT_EQ(readSelection(automation), std::make_pair(6, 10));
  }
  {
    ChromiumPage page(
        "e",
        "<!doctype html><title>e</title><body onload=\"document.getElementById('e').focus()\">"
        "<div id=e contenteditable=true><p>Dose: {{dose}}</p><p>Route: {{route}}</p></div>");
    ASSERT_TRUE(page.waitReady()) << page.problem();
    ASSERT_TRUE(waitForFocusedText(automation)) << automation.logText();
    MethodResult first = call(automation, "selectNearestPlaceholder", ChannelMap{{"windowAfterChars", 4096}});
    ASSERT_TRUE(first.value().map()) << describe(first);
    EXPECT_EQ(*entry(first, "nativeSelectedText"), ChannelValue("{{dose}}"));
    EXPECT_EQ(readSelection(automation), std::make_pair(6, 14));
    MethodResult second = call(automation, "selectNearestPlaceholder", ChannelMap{{"windowAfterChars", 4096}});
    ASSERT_TRUE(second.value().map()) << describe(second);
    EXPECT_EQ(*entry(second, "nativeSelectedText"), ChannelValue("{{route}}"));
    EXPECT_EQ(readSelection(automation), std::make_pair(22, 31));
  }
}

}  // namespace
}  // namespace runner::testing
