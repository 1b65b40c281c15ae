// The read methods against gtk_field on the test desktop: what the focused
// GTK entry and text view hold, read over the accessibility bus by the
// automation thread, equals what GTK reports itself.
#include <gtest/gtest.h>

#include "runner/tests/integration/desktop_automation.h"
#include "runner/tests/integration/test_desktop.h"
#include "uiruntime/channel/channel_value.h"

namespace runner::testing {
namespace {

using uiruntime::ChannelMap;
using uiruntime::ChannelValue;
using uiruntime::MethodResult;

std::optional<std::string> stringAt(const MethodResult& result, std::string_view key) {
  const ChannelMap* map = result.value().map();
  const ChannelValue* value = map != nullptr ? map->find(key) : nullptr;
  if (value == nullptr || value->string() == nullptr) return std::nullopt;
  return *value->string();
}

std::optional<std::int32_t> intAt(const MethodResult& result, std::string_view key) {
  const ChannelMap* map = result.value().map();
  const ChannelValue* value = map != nullptr ? map->find(key) : nullptr;
  if (value == nullptr || value->get<std::int32_t>() == nullptr) return std::nullopt;
  return *value->get<std::int32_t>();
}

class TextReadsOnTestDesktop : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(desktop_.ready()) << desktop_.problem(); }
  TestDesktop desktop_;
};

const ChannelMap kWindow{{"windowBeforeChars", std::int32_t{4096}}, {"windowAfterChars", std::int32_t{4096}}};

TEST_F(TextReadsOnTestDesktop, GtkEntryAndTextViewReadBackExactly) {
  const std::string entry = "Patient seen today \xE2\x80\x94 stable";
  const std::string view = "History:\nno allergies\n\nPlan: review";
  GtkField field("gtk_field reads", entry, view);
  ASSERT_TRUE(field.waitReady()) << field.errors().toStdString();
  ASSERT_TRUE(field.select(GtkPart::Entry, 8, 12));
  DesktopAutomation automation;

  const auto entry_info = automation.callUntil("getFocusedTextInfo", kWindow, [&](const MethodResult& result) {
    return stringAt(result, "text") == entry && intAt(result, "selectionEnd") == 12;
  });
  ASSERT_TRUE(entry_info);
  ASSERT_EQ(stringAt(*entry_info, "text"), field.text(GtkPart::Entry)) << automation.logText();
  EXPECT_EQ(intAt(*entry_info, "selectionStart"), 8);
  EXPECT_EQ(intAt(*entry_info, "caretPosition"), 12);
  EXPECT_EQ(stringAt(*entry_info, "nativeSelectedText"), "seen");
  EXPECT_EQ(stringAt(*entry_info, "focusKey")->rfind("atspi:", 0), 0u);
  const auto selection = automation.call("getFocusedSelectionInfo");
  ASSERT_TRUE(selection);
  EXPECT_EQ(stringAt(*selection, "nativeSelectedText"), "seen");

  ASSERT_TRUE(field.focus(GtkPart::View));
  ASSERT_TRUE(field.select(GtkPart::View, 9, 11));
  const auto view_info = automation.callUntil("getFocusedTextInfo", kWindow, [&](const MethodResult& result) {
    return stringAt(result, "text") == view && intAt(result, "selectionEnd") == 11;
  });
  ASSERT_TRUE(view_info);
  EXPECT_EQ(stringAt(*view_info, "text"), field.text(GtkPart::View));
  EXPECT_EQ(intAt(*view_info, "selectionStart"), 9);
  EXPECT_EQ(stringAt(*view_info, "nativeSelectedText"), "no");
  // The log describes the field, never quotes it.
  EXPECT_FALSE(automation.log().contains("allergies"));
}

TEST_F(TextReadsOnTestDesktop, ALongTextViewIsReadAsAWindowAroundTheCaret) {
  std::string view;
  for (int i = 0; i < 500; ++i) view += "line " + std::to_string(1000 + i) + " of the note\n";
  GtkField field("gtk_field long", "", view, GtkPart::View);
  ASSERT_TRUE(field.waitReady()) << field.errors().toStdString();
  ASSERT_TRUE(field.focus(GtkPart::View));
  ASSERT_TRUE(field.select(GtkPart::View, 6000, 6000));
  DesktopAutomation automation;
  const ChannelMap small{{"windowBeforeChars", std::int32_t{4096}}, {"windowAfterChars", std::int32_t{10}}};
  const auto info = automation.callUntil("getFocusedTextInfo", small, [&](const MethodResult& result) {
    return intAt(result, "caretPosition") == 6000;
  });
  ASSERT_TRUE(info);
  ASSERT_EQ(intAt(*info, "caretPosition"), 6000) << automation.logText();
  EXPECT_EQ(intAt(*info, "textSliceStartOffset"), 6000 - 4096);
  EXPECT_TRUE(stringAt(*info, "text") == view.substr(6000 - 4096, 4096 + 4096));
}

}  // namespace
}  // namespace runner::testing
