// The remote session's own text target over a scripted session field: the
// wire form of its calls, selection by text (the target range before any
// search), blanks, the widening read and the failure answers.
#include "app/targets/citrix/remote_field_text_datasource.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/tests/targets/fakes/scripted_session_field.h"
#include "uiruntime/tests/support/event_wait.h"

namespace app {
namespace {

using uiruntime::ChannelMap;
using uiruntime::ChannelValue;
using uiruntime::MethodResult;
using uiruntime::testing::awaitTask;

using test::integerArgument;

class RemoteFieldTest : public ::testing::Test {
 protected:
  test::ScriptedSessionField session;
  RemoteFieldTextDatasource datasource{session};
};

TEST_F(RemoteFieldTest, ACommitOfBothBlankMarksGoesAsAMacro) {
  struct Row {
    Text text;
    const char* method;
  };
  const std::vector<Row> rows = {
      {U"plain words", "commitText"},
      {U"opens {{ but never closes", "commitText"},
      {U"closes }} only", "commitText"},
      {U"BP {{systolic}} over", "insertMacro"},
      {U"}} reversed {{", "insertMacro"},
  };
  for (const Row& row : rows) {
    session.calls.clear();
    EXPECT_TRUE(*awaitTask(datasource.insertText(row.text)));
    ASSERT_EQ(session.calls.size(), 1u);
    EXPECT_EQ(session.calls[0].method, row.method) << toUtf8(row.text);
    EXPECT_EQ(session.calls[0].arguments, ChannelValue(ChannelMap{{"text", ChannelValue(toUtf8(row.text))}}));
  }
}

TEST_F(RemoteFieldTest, SelectionByTextTakesTheTargetRangeBeforeAnyOccurrence) {
  session.text = U"the cat sat on the mat";
  struct Row {
    SelectionByTextQuery query;
    bool selected;
    std::int64_t start;
    std::string detail;
    bool expectedTextSent;
  };
  const std::vector<Row> rows = {
      // The repeated word where the caller last saw it, not the first one.
      {{.text = U"the", .start = 0, .targetStart = 15, .targetEnd = 18}, true, 15, "remote_target_offsets", true},
      {{.text = U"the", .start = 0, .targetStart = 18, .targetEnd = 15}, true, 15, "remote_target_offsets", true},
      // The text moved by two: the occurrence nearest the target.
      {{.text = U"the", .start = 0, .targetStart = 17, .targetEnd = 20}, true, 15, "remote_substring", false},
      {{.text = U"the", .start = 0, .targetStart = 2, .targetEnd = 5}, true, 0, "remote_substring", false},
      // No target: a plain search from the start, which never goes back.
      {{.text = U"cat", .start = 12}, false, 0, "remote_substring_not_found", false},
      {{.text = U"the", .start = 1}, true, 15, "remote_substring", false},
      {{.text = U"mat", .start = 22}, false, 0, "remote_substring_not_found", false},
      {{.text = U"dog", .start = 0, .targetStart = 3, .targetEnd = 6}, false, 0, "remote_substring_not_found", false},
      // An empty text is found where the search starts.
      {{.text = U"", .start = 4}, true, 4, "remote_substring", false},
  };
  for (const Row& row : rows) {
    session.selectionStart = session.selectionEnd = 0;
    session.calls.clear();
    const SelectionByTextResult result = *awaitTask(datasource.setSelectionByText(row.query));
    const std::string label = toUtf8(row.query.text) + "@" + std::to_string(row.query.targetStart.value_or(-1));
    EXPECT_EQ(result->selected, row.selected) << label;
    EXPECT_EQ(result->detail, toText(row.detail)) << label;
    const auto selections = session.callsOf("setSelection");
    if (!row.selected) {
      EXPECT_EQ(result->strategy, SelectionByTextStrategy::none);
      EXPECT_TRUE(selections.empty()) << label;
      continue;
    }
    EXPECT_EQ(result->strategy, SelectionByTextStrategy::remoteSubstring);
    EXPECT_TRUE(result->exactTextVerified);
    EXPECT_EQ(session.selectionStart, row.start) << label;
    EXPECT_EQ(session.selected(), row.query.text) << label;
    ASSERT_EQ(selections.size(), 1u) << label;
    EXPECT_EQ(selections[0].arguments.map()->find("expectedText") != nullptr, row.expectedTextSent) << label;
  }
}

// The failure a task ended with, or the empty text when it ended well.
QCoro::Task<std::string> failureOf(QCoro::Task<SelectionByTextResult> task) {
  try {
    co_await std::move(task);
  } catch (const std::exception& error) {
    co_return std::string(error.what());
  }
  co_return std::string();
}

TEST_F(RemoteFieldTest, ASearchStartPastTheEndFailsTheSelection) {
  // The note was shortened since the start was taken.
  session.text = U"the cat sat on the mat";
  const std::optional<std::string> failure =
      awaitTask(failureOf(datasource.setSelectionByText({.text = U"mat", .start = 500})));
  ASSERT_TRUE(failure.has_value());
  EXPECT_NE(failure->find("past the end"), std::string::npos) << *failure;
  EXPECT_TRUE(session.callsOf("setSelection").empty());
}

TEST_F(RemoteFieldTest, SelectionByTextSaysWhyItFailed) {
  session.text = U"abc abc";
  session.scripted["getFocusInfo"].push_back(MethodResult::error("COMM_FAILED", "no session"));
  EXPECT_EQ((*awaitTask(datasource.setSelectionByText({.text = U"abc"})))->detail, U"remote_focus_missing");
  session.scripted["getFocusInfo"].push_back(MethodResult::success(ChannelValue("not a map")));
  EXPECT_EQ((*awaitTask(datasource.setSelectionByText({.text = U"abc"})))->detail, U"remote_focus_missing");
  session.refuseSelection = true;
  const SelectionByTextResult refused = *awaitTask(datasource.setSelectionByText({.text = U"abc", .start = 1}));
  EXPECT_FALSE(refused->selected);
  EXPECT_FALSE(refused->exactTextVerified);
  EXPECT_EQ(refused->detail, U"remote_set_selection_failed");
  EXPECT_EQ(integerArgument(session.callsOf("setSelection").back(), "start"), 4);
}

TEST_F(RemoteFieldTest, ABlankIsSelectedWithItsTextExpected) {
  session.text = U"A {{x}} B [y] C";
  session.selectionStart = session.selectionEnd = 8;
  const std::optional<FocusedTextInfo> blank = *awaitTask(datasource.selectNearestPlaceholder(true, 3, 40, 30));
  ASSERT_TRUE(blank.has_value());
  EXPECT_EQ((*blank)->nativeSelectedText, U"[y]");
  EXPECT_EQ(session.selected(), U"[y]");
  ASSERT_EQ(session.calls.size(), 2u);
  EXPECT_EQ(session.calls[0].arguments, ChannelValue(ChannelMap{{"windowBeforeChars", ChannelValue(std::int32_t{30})},
                                                                {"windowAfterChars", ChannelValue(std::int32_t{40})},
                                                                {"preferLocalWindow", ChannelValue(true)}}));
  EXPECT_EQ(session.calls[1].arguments, ChannelValue(ChannelMap{{"start", ChannelValue(std::int32_t{10})},
                                                                {"end", ChannelValue(std::int32_t{13})},
                                                                {"expectedText", ChannelValue("[y]")}}));

  // A windowed read that fails is tried once more without windows; a
  // refused selection is no blank.
  session.calls.clear();
  session.scripted["getFocusInfo"].push_back(std::nullopt);
  session.refuseSelection = true;
  EXPECT_FALSE((*awaitTask(datasource.selectNearestPlaceholder(false, 3, 40, 30))).has_value());
  ASSERT_EQ(session.callsOf("getFocusInfo").size(), 2u);
  EXPECT_TRUE(session.callsOf("getFocusInfo")[1].arguments.isNull());
  EXPECT_EQ(session.callsOf("setSelection").size(), 1u);
}

TEST_F(RemoteFieldTest, TheTargetWindowWidensUntilItCoversTheRange) {
  session.text = Text(20000, U'x');
  session.selectionStart = session.selectionEnd = 5000;
  FocusedTextReadRequestFields request;
  request.kind = FocusedTextReadKind::targetWindow;
  request.targetStart = 0;
  request.targetEnd = 100;
  const std::optional<FocusedTextRead> read = *awaitTask(datasource.readFocusedSnapshot(FocusedTextReadRequest(request)));
  ASSERT_TRUE(read && (*read)->info);
  std::vector<std::int64_t> sizes;
  for (const auto& call : session.callsOf("getFocusInfo")) {
    EXPECT_EQ(integerArgument(call, "windowAfterChars"), integerArgument(call, "windowBeforeChars"));
    EXPECT_EQ(call.arguments.map()->find("preferLocalWindow"), nullptr);
    sizes.push_back(integerArgument(call, "windowBeforeChars"));
  }
  EXPECT_EQ(sizes, (std::vector<std::int64_t>{512, 1024, 2048, 4096, 8192}));
  EXPECT_TRUE((*read)->widened);
  EXPECT_EQ((*read)->windowBeforeUsed, 8192);
  EXPECT_EQ((*(*read)->info)->textSliceStartOffset, 0);

  // The largest window is the last, covered or not.
  session.calls.clear();
  session.selectionStart = session.selectionEnd = 15000;
  EXPECT_TRUE((*awaitTask(datasource.readFocusedSnapshot(FocusedTextReadRequest(request)))).has_value());
  EXPECT_EQ(session.callsOf("getFocusInfo").size(), 5u);

  // A field read whole ends the loop at once.
  session.calls.clear();
  session.text = U"short field";
  session.selectionStart = session.selectionEnd = 0;
  const std::optional<FocusedTextRead> whole = *awaitTask(datasource.readFocusedSnapshot(FocusedTextReadRequest(request)));
  ASSERT_TRUE(whole.has_value());
  EXPECT_FALSE((*whole)->widened);
  EXPECT_EQ(session.callsOf("getFocusInfo").size(), 1u);
  EXPECT_EQ((*whole)->capability, FocusedTextCapabilityMode::textPattern);
}

TEST(WideningWindowTest, SizesStartAtTheRangeAndContextWithinTheBounds) {
  struct Row {
    std::optional<std::int64_t> start, end;
    std::int64_t context, minimum, maximum;
    std::int64_t first;
    std::optional<std::int64_t> second;
  };
  const std::vector<Row> rows = {
      {0, 100, 256, 512, 8192, 512, 1024},
      {0, 1000, 256, 512, 8192, 1256, 2512},
      {std::nullopt, std::nullopt, 256, 512, 8192, 512, 1024},
      // A reversed range counts as empty; a huge one is bounded.
      {100, 0, 256, 512, 8192, 512, 1024},
      {0, 4000000, 256, 512, 8192, 8192, std::nullopt},
      {0, 100, 256, 512, 700, 512, 700},
  };
  for (const Row& row : rows) {
    FocusedTextReadRequestFields fields;
    fields.targetStart = row.start;
    fields.targetEnd = row.end;
    fields.contextChars = row.context;
    fields.minWindowChars = row.minimum;
    fields.maxWindowChars = row.maximum;
    const WideningWindow window = WideningWindow::of(FocusedTextReadRequest(fields));
    EXPECT_EQ(window.first, row.first);
    EXPECT_EQ(window.after(window.first), row.second);
  }
}

TEST_F(RemoteFieldTest, SnapshotsAndSelectionReadTheFocusedField) {
  session.text = U"hello world";
  session.selectionStart = 6;
  session.selectionEnd = 11;
  const std::optional<FocusedSelectionInfo> selection = *awaitTask(datasource.getFocusedSelectionInfo());
  ASSERT_TRUE(selection.has_value());
  EXPECT_EQ((*selection)->selectedText, U"world");
  EXPECT_EQ((*selection)->focusKey, U"uia:session-field");
  EXPECT_FALSE((*selection)->browserTextPattern);
  // The field's own selected text is preferred.
  session.scripted["getFocusInfo"].push_back(MethodResult::success(ChannelValue(
      ChannelMap{{"text", ChannelValue("abc")}, {"nativeSelectedText", ChannelValue("native")},
                 {"supportsWin32Edit", ChannelValue(true)}})));
  FocusedTextReadRequestFields request;
  request.kind = FocusedTextReadKind::selectionOnly;
  const std::optional<FocusedTextRead> selectionRead =
      *awaitTask(datasource.readFocusedSnapshot(FocusedTextReadRequest(request)));
  ASSERT_TRUE(selectionRead.has_value());
  EXPECT_FALSE((*selectionRead)->info.has_value());
  EXPECT_EQ((*selectionRead)->capability, FocusedTextCapabilityMode::win32Edit);

  session.calls.clear();
  request.kind = FocusedTextReadKind::caretWindow;
  request.windowBeforeChars = 3;
  request.preferLocalWindow = true;
  const std::optional<FocusedTextRead> caret = *awaitTask(datasource.readFocusedSnapshot(FocusedTextReadRequest(request)));
  ASSERT_TRUE(caret && (*caret)->info);
  EXPECT_EQ(session.calls[0].arguments, ChannelValue(ChannelMap{{"windowBeforeChars", ChannelValue(std::int32_t{3})},
                                                                {"windowAfterChars", ChannelValue(std::int32_t{0})},
                                                                {"preferLocalWindow", ChannelValue(true)}}));
  EXPECT_EQ((*(*caret)->info)->text, U"lo world");
  EXPECT_EQ((*caret)->windowAfterUsed, 0);
}

TEST_F(RemoteFieldTest, EditsAndKeysGoAsTheBridgeReadsThem) {
  session.text = U"abc";
  session.selectionStart = 1;
  session.selectionEnd = 2;
  EXPECT_TRUE(*awaitTask(datasource.applyShortPunctuationKeys(U".")));
  EXPECT_EQ(session.text, U"a.c");
  EXPECT_TRUE(*awaitTask(datasource.collapseSelectionToEnd()));
  EXPECT_EQ(session.selectionStart, 2);
  session.calls.clear();
  EXPECT_TRUE(*awaitTask(datasource.moveCaretTo(0)));
  EXPECT_TRUE(*awaitTask(datasource.tabNavigate(false)));
  EXPECT_TRUE(*awaitTask(datasource.simulateKeyPress(13, true, false, true)));
  EXPECT_TRUE(*awaitTask(datasource.simulateKeyPressBatch(8, 3, true, false, false)));
  EXPECT_TRUE(*awaitTask(datasource.simulateKeyPressBatch(8, 0, false, false, false)));
  EXPECT_FALSE(*awaitTask(datasource.setTabInterceptActive(true)));
  ASSERT_EQ(session.calls.size(), 4u);
  EXPECT_EQ(session.calls[0].arguments,
            ChannelValue(ChannelMap{{"start", ChannelValue(std::int32_t{0})}, {"end", ChannelValue(std::int32_t{0})}}));
  EXPECT_EQ(session.calls[1].arguments, ChannelValue(ChannelMap{{"direction", ChannelValue("previous")}}));
  EXPECT_EQ(session.calls[2].arguments, ChannelValue(ChannelMap{{"vkCode", ChannelValue(std::int32_t{13})},
                                                                {"ctrl", ChannelValue(false)},
                                                                {"shift", ChannelValue(true)},
                                                                {"alt", ChannelValue(true)}}));
  // A repeated key never holds Alt.
  EXPECT_EQ(*session.calls[3].arguments.map()->find("alt"), ChannelValue(false));
  EXPECT_EQ(integerArgument(session.calls[3], "count"), 3);

  // A refused first step sends nothing more; a bridge that never becomes
  // ready is false without a call.
  session.calls.clear();
  session.scripted["commitText"].push_back(MethodResult::error("COMM_FAILED", "gone"));
  EXPECT_FALSE(*awaitTask(datasource.applyShortPunctuationKeys(U",")));
  EXPECT_EQ(session.calls.size(), 1u);
  session.ready = false;
  session.calls.clear();
  EXPECT_FALSE(*awaitTask(datasource.insertText(U"x")));
  EXPECT_FALSE((*awaitTask(datasource.getFocusedSelectionInfo())).has_value());
  EXPECT_TRUE(session.calls.empty());
}

}  // namespace
}  // namespace app
