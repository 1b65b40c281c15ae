// The MEDITECH text target over a bridge to a scripted speech-interface
// field: the
// operations built from control, text, range and write, the control cache's
// lifetime, the range's bad input, the selection-read accounting and the
// field-navigation interception.
#include "app/targets/meditech/meditech_text_datasource.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/injection/datasources/local_text_datasource.h"
#include "app/scratchpad/pad/buffer_text_datasource.h"
#include "app/tests/core/fakes/fake_scheduler.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "app/targets/meditech/remote_meditech_bridge.h"
#include "app/tests/targets/fakes/scripted_meditech_field.h"
#include "uiruntime/tests/support/event_wait.h"

namespace app {
namespace {

using uiruntime::ChannelMap;
using uiruntime::ChannelValue;
using uiruntime::MethodResult;
using uiruntime::testing::awaitTask;

std::string controlOf(const test::ScriptedChannel::Call& call) {
  return *call.arguments.map()->find("controlId")->string();
}

class Account : public MeditechSelectionAccount {
 public:
  int selectionFailureStreak() const override { return streak; }
  void setSelectionFailureStreak(int value) override { streak = value; }
  std::optional<std::string> lastControlMismatch() const override { return mismatch; }
  void setLastControlMismatch(std::optional<std::string> pair) override { mismatch = std::move(pair); }
  bool linkUp() const override { return link; }
  std::optional<std::string> routeSummary() const override { return route; }

  int streak = 0;
  std::optional<std::string> mismatch;
  bool link = true;
  std::optional<std::string> route = "meditechBridge/tab";
};

class MeditechTextDatasourceTest : public ::testing::Test {
 protected:
  MeditechTextDatasourceTest() {
    const BufferTextDatasourceDeps deps{.ehrTarget = {}, .clipboard = {}, .logging = logging.service};
    companion = std::make_shared<BufferTextDatasource>(deps);
    // The extension names the field before the datasource exists: its
    // connect is not an interception resend.
    world.reportFocus(true, "ctl-1");
    datasource = std::make_unique<MeditechTextDatasource>(world.bridge, field, companion, tasks, &logging.service,
                                                          &account);
  }

  std::vector<std::string> diagLines() const { return logging.messages("MeditechDiag", LogLevel::info); }

  test::RecordedLogging logging;
  test::ScriptedMeditechFieldWorld world;
  test::ScriptedMeditechField& field = world.field;
  Account account;
  DetachedTasks tasks;
  std::shared_ptr<BufferTextDatasource> companion;
  std::unique_ptr<MeditechTextDatasource> datasource;
};

TEST_F(MeditechTextDatasourceTest, TheSelectionIsTheRangesSliceOrdered) {
  struct Row {
    ChannelValue point;
    ChannelValue extent;
    std::optional<Text> selected;
  };
  const std::vector<Row> rows = {
      {ChannelValue(std::int64_t{2}), ChannelValue(std::int64_t{3}), U"cde"},
      {ChannelValue(std::int32_t{2}), ChannelValue(std::int32_t{3}), U"cde"},
      // Past the end of the text: nothing selected.
      {ChannelValue(std::int64_t{5}), ChannelValue(std::int64_t{3}), U""},
      {ChannelValue(std::int64_t{9}), ChannelValue(std::int64_t{0}), U""},
      {ChannelValue(std::int64_t{1}), ChannelValue(std::int64_t{0}), U""},
      // A backward range is turned round; one reaching before the text is cut.
      {ChannelValue(std::int64_t{5}), ChannelValue(std::int64_t{-3}), U"cde"},
      {ChannelValue(std::int64_t{2}), ChannelValue(std::int64_t{-9}), U"ab"},
      // Not integers: no range, no selection read.
      {ChannelValue(2.0), ChannelValue(std::int64_t{3}), std::nullopt},
      {ChannelValue(std::int64_t{2}), ChannelValue("3"), std::nullopt},
      {ChannelValue(), ChannelValue(std::int64_t{3}), std::nullopt},
  };
  for (const Row& row : rows) {
    field.scripted["meditechGetRange"].push_back(
        MethodResult::success(ChannelValue(ChannelMap{{"point", row.point}, {"extent", row.extent}})));
    const std::optional<FocusedSelectionInfo> info = *awaitTask(datasource->getFocusedSelectionInfo());
    ASSERT_EQ(info.has_value(), row.selected.has_value()) << toUtf8(row.selected.value_or(U"none"));
    if (!info) continue;
    EXPECT_EQ((*info)->selectedText, *row.selected);
    EXPECT_EQ((*info)->focusKey, U"meditech:ctl-1");
    EXPECT_TRUE((*info)->textPattern && (*info)->canReplaceSelection && (*info)->isTextField);
  }
}

TEST_F(MeditechTextDatasourceTest, AFocusOrConnectionReportDropsTheCachedControl) {
  // Without the drop, the write after the user clicked another field goes
  // into the one they left.
  const std::vector<std::function<void()>> reports = {
      [this] { world.reportFocus(true, "ctl-2"); },
      [this] { world.reportFocus(false, std::nullopt); },
      [this] { world.reportConnection(true); },
      [this] { world.reportConnection(false); },
  };
  for (std::size_t i = 0; i < reports.size(); ++i) {
    field.control = "ctl-1";
    world.reportFocus(true, "ctl-1");
    EXPECT_TRUE(*awaitTask(datasource->moveCaretTo(1)));
    ASSERT_EQ(datasource->cachedControlId(), "ctl-1");
    field.control = "ctl-2";
    reports[i]();
    EXPECT_FALSE(datasource->cachedControlId().has_value()) << i;
    field.calls.clear();
    EXPECT_TRUE(*awaitTask(datasource->replaceSelection(U"x"))) << i;
    const auto writes = field.callsOf("meditechWrite");
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(controlOf(writes[0]), "ctl-2") << i;
  }
}

TEST_F(MeditechTextDatasourceTest, WritesGoOverTheRangeAndNeedOne) {
  field.point = 2;
  field.extent = 3;
  EXPECT_TRUE(*awaitTask(datasource->insertText(U"XY")));
  EXPECT_EQ(field.text, U"abXYf");
  EXPECT_TRUE(*awaitTask(datasource->replaceSelection(U"Z")));
  EXPECT_EQ(field.text, U"abXYZf");
  // A backward range is written over ordered.
  field.point = 5;
  field.extent = -3;
  EXPECT_TRUE(*awaitTask(datasource->insertText(U"-")));
  EXPECT_EQ(field.text, U"ab-f");
  field.text = U"abXYZf";

  // No range: dictation must not land at the start of the note.
  field.point.reset();
  field.calls.clear();
  EXPECT_FALSE(*awaitTask(datasource->insertText(U"lost")));
  EXPECT_FALSE(*awaitTask(datasource->replaceSelection(U"lost")));
  EXPECT_FALSE(*awaitTask(datasource->collapseSelectionToEnd()));
  EXPECT_TRUE(field.callsOf("meditechWrite").empty());
  EXPECT_TRUE(field.callsOf("meditechSetRange").empty());
  EXPECT_EQ(field.text, U"abXYZf");
}

TEST_F(MeditechTextDatasourceTest, CaretAndSelectionCallsSetTheRange) {
  field.point = 4;
  field.extent = 2;
  EXPECT_TRUE(*awaitTask(datasource->collapseSelectionToEnd()));
  EXPECT_EQ(field.point, 6);
  EXPECT_EQ(field.extent, 0);
  // From 5 back to 1: a backward range, anchored where the selection began.
  EXPECT_TRUE(*awaitTask(datasource->setSelection(5, 1, U"ignored")));
  EXPECT_EQ(field.point, 5);
  EXPECT_EQ(field.extent, -4);
  EXPECT_TRUE(*awaitTask(datasource->setSelection(1, 5, std::nullopt)));
  EXPECT_EQ(field.point, 1);
  EXPECT_EQ(field.extent, 4);
  EXPECT_TRUE(*awaitTask(datasource->moveCaretTo(3)));
  EXPECT_EQ(field.point, 3);
  EXPECT_EQ(field.extent, 0);
}

TEST_F(MeditechTextDatasourceTest, WithoutAControlNothingIsCalledBeyondTheControlQuestion) {
  const std::vector<std::optional<MethodResult>> answers = {
      MethodResult::success(ChannelValue("")),
      MethodResult::success(ChannelValue(std::int64_t{7})),
      MethodResult::error("PlatformException", "extension gone"),
      std::nullopt,
  };
  for (const std::optional<MethodResult>& answer : answers) {
    field.calls.clear();
    for (int i = 0; i < 9; ++i) field.scripted["meditechGetCurrentControl"].push_back(answer);
    EXPECT_FALSE(*awaitTask(datasource->insertText(U"x")));
    EXPECT_FALSE(*awaitTask(datasource->replaceSelection(U"x")));
    EXPECT_FALSE(*awaitTask(datasource->setSelection(0, 1, std::nullopt)));
    EXPECT_FALSE(*awaitTask(datasource->moveCaretTo(0)));
    EXPECT_FALSE(*awaitTask(datasource->collapseSelectionToEnd()));
    EXPECT_FALSE((*awaitTask(datasource->getFocusedSelectionInfo())).has_value());
    EXPECT_FALSE((*awaitTask(datasource->readFocusedSnapshot(FocusedTextReadRequest()))).has_value());
    EXPECT_FALSE((*awaitTask(datasource->selectNearestPlaceholder(true, 1, 0, 0))).has_value());
    EXPECT_FALSE((*awaitTask(datasource->setSelectionByText({.text = U"a"})))->selected);
    EXPECT_EQ(field.calls.size(), field.callsOf("meditechGetCurrentControl").size());
    field.scripted.clear();
  }
}

TEST_F(MeditechTextDatasourceTest, ASpeechCallThatThrowsIsANo) {
  field.point = 1;
  field.throwing = {"meditechWrite", "meditechSetRange"};
  EXPECT_FALSE(*awaitTask(datasource->insertText(U"x")));
  EXPECT_FALSE(*awaitTask(datasource->moveCaretTo(0)));
  field.throwing = {"meditechGetRange"};
  EXPECT_FALSE((*awaitTask(datasource->getFocusedSelectionInfo())).has_value());
  field.throwing = {"meditechGetCurrentControl"};
  world.reportFocus(true, "ctl-1");
  EXPECT_FALSE((*awaitTask(datasource->readFocusedSnapshot(FocusedTextReadRequest()))).has_value());
  EXPECT_EQ(field.text, U"abcdef");
}

TEST_F(MeditechTextDatasourceTest, SnapshotsAskForTheControlEvenWhenOneIsCached) {
  field.point = 2;
  field.extent = 1;
  EXPECT_TRUE(*awaitTask(datasource->moveCaretTo(2)));
  ASSERT_EQ(datasource->cachedControlId(), "ctl-1");
  // The extension moved on without a report reaching us.
  field.control = "ctl-9";
  field.extent = 2;
  const std::optional<FocusedTextRead> read = *awaitTask(datasource->readFocusedSnapshot(FocusedTextReadRequest()));
  ASSERT_TRUE(read && (*read)->info);
  EXPECT_EQ((*(*read)->info)->focusKey, U"meditech:ctl-9");
  EXPECT_EQ((*(*read)->info)->text, U"abcdef");
  EXPECT_EQ((*(*read)->info)->caret, 2);
  EXPECT_EQ((*(*read)->info)->selectionEnd, 4);
  EXPECT_EQ((*read)->capability, FocusedTextCapabilityMode::textPattern);
  EXPECT_FALSE((*read)->widened);
  EXPECT_EQ(datasource->cachedControlId(), "ctl-9");
}

// The desktop's foreground samples are the local datasource's; a MEDITECH
// field's datasource has none and asks its companion for none.
TEST_F(MeditechTextDatasourceTest, ForegroundSamplesAreNoneAndNotAskedOfTheCompanion) {
  std::vector<std::string> asked;
  auto local = std::make_shared<LocalTextDatasource>(
      [&asked](std::string method, ChannelValue) -> QCoro::Task<std::optional<MethodResult>> {
        asked.push_back(method);
        co_return MethodResult::success(ChannelValue(ChannelMap{{"chrome", std::int64_t{4}}}));
      });
  MeditechTextDatasource overLocal(world.bridge, field, local, tasks, &logging.service, &account);
  EXPECT_TRUE((*awaitTask(overLocal.collectForegroundAppSamples())).empty());
  EXPECT_TRUE(asked.empty());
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

TEST_F(MeditechTextDatasourceTest, SelectionByTextSearchesFromTheTarget) {
  field.text = U"the cat sat on the mat";
  struct Row {
    SelectionByTextQuery query;
    bool selected;
    std::int64_t point;
  };
  const std::vector<Row> rows = {
      {{.text = U"the", .start = 0}, true, 0},
      {{.text = U"the", .start = 0, .targetStart = 3}, true, 15},
      {{.text = U"the", .start = 16}, false, 0},
      {{.text = U"mat", .start = 22}, false, 0},
      {{.text = U"the", .start = -4}, true, 0},
      // An empty text is found where the search starts.
      {{.text = U"", .start = 4}, true, 4},
  };
  for (const Row& row : rows) {
    field.point = 0;
    field.extent = 0;
    field.calls.clear();
    const SelectionByTextResult result = *awaitTask(datasource->setSelectionByText(row.query));
    EXPECT_EQ(result->selected, row.selected) << toUtf8(row.query.text) << "@" << row.query.start;
    if (!row.selected) {
      EXPECT_EQ(result->strategy, SelectionByTextStrategy::none);
      EXPECT_TRUE(field.callsOf("meditechSetRange").empty());
      continue;
    }
    EXPECT_EQ(result->strategy, SelectionByTextStrategy::browserFindText);
    EXPECT_TRUE(result->exactTextVerified);
    EXPECT_EQ(field.point, row.point);
    EXPECT_EQ(field.extent, static_cast<std::int64_t>(row.query.text.size()));
  }

  // A search start past the end of the field (the note was shortened since
  // the start was taken) fails the operation; nothing is selected.
  for (const SelectionByTextQuery& past :
       {SelectionByTextQuery{.text = U"mat", .start = 500}, SelectionByTextQuery{.text = U"mat", .targetStart = 23}}) {
    field.calls.clear();
    const std::optional<std::string> failure = awaitTask(failureOf(datasource->setSelectionByText(past)));
    ASSERT_TRUE(failure.has_value());
    EXPECT_NE(failure->find("past the end"), std::string::npos) << *failure;
    EXPECT_TRUE(field.callsOf("meditechSetRange").empty());
  }
}

TEST_F(MeditechTextDatasourceTest, APlaceholderIsOnlyReportedWhenItWasSelected) {
  field.text = U"A {{x}} B [y] C";
  field.point = 8;
  const std::optional<FocusedTextInfo> next = *awaitTask(datasource->selectNearestPlaceholder(true, 1, 0, 0));
  ASSERT_TRUE(next.has_value());
  EXPECT_EQ((*next)->selectionStart, 10);
  EXPECT_EQ((*next)->selectionEnd, 13);
  EXPECT_EQ((*next)->nativeSelectedText, U"[y]");
  EXPECT_EQ(field.point, 10);
  EXPECT_EQ(field.extent, 3);

  // A refused range leaves the blank unselected: none, so the words are not
  // typed where the caret was.
  field.point = 0;
  field.scripted["meditechSetRange"].push_back(MethodResult::success(ChannelValue(false)));
  EXPECT_FALSE((*awaitTask(datasource->selectNearestPlaceholder(true, 1, 0, 0))).has_value());
  // Without a range the search starts at 0.
  field.point.reset();
  const std::optional<FocusedTextInfo> first = *awaitTask(datasource->selectNearestPlaceholder(true, 1, 0, 0));
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ((*first)->nativeSelectedText, U"{{x}}");

  // The search starts at the range's point: with {{b}} selected backwards
  // (point at its end) the next blank is {{c}}, not {{b}} again.
  field.text = U"{{a}} {{b}} {{c}}";
  field.point = 11;
  field.extent = -5;
  const std::optional<FocusedTextInfo> after = *awaitTask(datasource->selectNearestPlaceholder(true, 1, 0, 0));
  ASSERT_TRUE(after.has_value());
  EXPECT_EQ((*after)->nativeSelectedText, U"{{c}}");
}

TEST_F(MeditechTextDatasourceTest, FailedSelectionReadsAreLoggedAtTheFirstAndEveryTenth) {
  field.point.reset();
  for (int i = 0; i < 20; ++i) EXPECT_FALSE((*awaitTask(datasource->getFocusedSelectionInfo())).has_value());
  const std::vector<std::string> lines = diagLines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0],
            "MEDITECH selection read failed (#1 in a row): control=ctl-1, extension reports=ctl-1, link up \u2014 "
            "reads as no editable focus; route: meditechBridge/tab");
  EXPECT_EQ(lines[1],
            "MEDITECH selection read failed (#10 in a row): control=ctl-1 (cached), extension reports=ctl-1, link "
            "up \u2014 reads as no editable focus");
  EXPECT_NE(lines[2].find("(#20 in a row)"), std::string::npos);
  EXPECT_EQ(account.streak, 20);

  field.point = 1;
  EXPECT_TRUE((*awaitTask(datasource->getFocusedSelectionInfo())).has_value());
  EXPECT_EQ(diagLines().back(), "MEDITECH selection read recovered after 20 failure(s), control=ctl-1");
  EXPECT_EQ(account.streak, 0);
}

TEST_F(MeditechTextDatasourceTest, TheSameCachedControlMismatchIsLoggedOnce) {
  field.point = 1;
  // The extension reports ctl-7 but answers ctl-1: the fresh read has
  // nothing to compare, the cached ones do.
  world.reportFocus(true, "ctl-7");
  EXPECT_TRUE((*awaitTask(datasource->getFocusedSelectionInfo())).has_value());
  EXPECT_TRUE((*awaitTask(datasource->getFocusedSelectionInfo())).has_value());
  EXPECT_TRUE((*awaitTask(datasource->getFocusedSelectionInfo())).has_value());
  const std::vector<std::string> lines = diagLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "MEDITECH selection read used cached control ctl-1 but the extension last reported ctl-7");
  // Agreeing again forgets it, so a new mismatch is logged anew.
  world.reportFocus(true, "ctl-1");
  EXPECT_TRUE((*awaitTask(datasource->getFocusedSelectionInfo())).has_value());
  EXPECT_TRUE((*awaitTask(datasource->getFocusedSelectionInfo())).has_value());
  world.reportFocus(true, "ctl-7");
  EXPECT_TRUE((*awaitTask(datasource->getFocusedSelectionInfo())).has_value());
  EXPECT_TRUE((*awaitTask(datasource->getFocusedSelectionInfo())).has_value());
  EXPECT_EQ(diagLines().size(), 2u);
}

TEST_F(MeditechTextDatasourceTest, TheSwitchesAndKeysReachTheInterceptionAndAConnectResendsThem) {
  field.interceptAnswer = false;
  EXPECT_TRUE(*awaitTask(datasource->setMacroMode(true)));
  ASSERT_EQ(field.intercepts.size(), 1u);
  EXPECT_TRUE(field.intercepts[0].armed);
  EXPECT_EQ(field.intercepts[0].keys, FieldNavigationKeys());
  EXPECT_TRUE(*awaitTask(datasource->setTabInterceptActive(true)));
  EXPECT_TRUE(*awaitTask(datasource->setMacroMode(false)));
  EXPECT_TRUE(field.intercepts.back().armed);
  const FieldNavigationKeys keys({.next = FieldNavigationKey({.virtualKeyCode = 0x75}),
                                  .previous = FieldNavigationKey({.virtualKeyCode = 0x74})});
  EXPECT_FALSE(*awaitTask(datasource->setFieldNavigationKeys(keys)));
  EXPECT_EQ(datasource->fieldNavigationKeys(), keys);
  const std::size_t sent = field.intercepts.size();
  world.reportConnection(true);
  ASSERT_EQ(field.intercepts.size(), sent + 1);
  EXPECT_EQ(field.intercepts.back().keys, keys);
  EXPECT_TRUE(field.intercepts.back().armed);
}

TEST(MeditechWireTest, TheLocalBridgeSendsTheInterceptMapTheDesktopProgramReads) {
  test::ScriptedMeditechFieldWorld world;
  const std::unique_ptr<FieldNavigationBridge> navigation = world.bridge.fieldNavigationBridge();
  DetachedTasks tasks;
  MeditechTextDatasource datasource(world.bridge, *navigation, nullptr, tasks);
  world.field.scripted["meditechSetFieldNavigationIntercept"].push_back(MethodResult::success(ChannelValue(true)));
  EXPECT_TRUE(*awaitTask(datasource.setMacroMode(true)));
  ASSERT_EQ(world.field.calls.size(), 1u);
  EXPECT_EQ(world.field.calls[0].method, "meditechSetFieldNavigationIntercept");
  EXPECT_TRUE(world.field.intercepts.empty());
  const auto chord = [](bool shift) {
    return ChannelValue(ChannelMap{{"vkCode", ChannelValue(std::int64_t{9})},
                                   {"code", ChannelValue("Tab")},
                                   {"ctrl", ChannelValue(false)},
                                   {"shift", ChannelValue(shift)},
                                   {"alt", ChannelValue(false)}});
  };
  EXPECT_EQ(world.field.calls[0].arguments,
            ChannelValue(ChannelMap{{"armed", ChannelValue(true)}, {"next", chord(false)}, {"previous", chord(true)}}));
}

TEST(MeditechWireTest, TheInSessionBridgeHasNoInterception) {
  test::ScriptedMeditechField field;
  meditech::RemoteMeditechBridge bridge(field.invoke());
  const std::unique_ptr<FieldNavigationBridge> navigation = bridge.fieldNavigationBridge();
  DetachedTasks tasks;
  MeditechTextDatasource datasource(bridge, *navigation, nullptr, tasks);
  EXPECT_TRUE(*awaitTask(datasource.setMacroMode(true)));
  EXPECT_FALSE(*awaitTask(datasource.setFieldNavigationKeys(FieldNavigationKeys())));
  EXPECT_TRUE(field.intercepts.empty());
  EXPECT_TRUE(field.calls.empty());
}

TEST(MeditechWireTest, TheSpeechCallsCarryTheControlAndTheRange) {
  test::ScriptedMeditechField field;
  field.point = 1;
  field.extent = 2;
  meditech::RemoteMeditechBridge bridge(field.invoke());
  const std::unique_ptr<FieldNavigationBridge> navigation = bridge.fieldNavigationBridge();
  DetachedTasks tasks;
  MeditechTextDatasource datasource(bridge, *navigation, nullptr, tasks);
  EXPECT_TRUE(*awaitTask(datasource.replaceSelection(U"\u00e9")));
  ASSERT_EQ(field.calls.size(), 3u);
  EXPECT_EQ(field.calls[0].method, "meditechGetCurrentControl");
  EXPECT_EQ(field.calls[1].arguments, ChannelValue(ChannelMap{{"controlId", ChannelValue("ctl-1")}}));
  EXPECT_EQ(field.calls[2].arguments, ChannelValue(ChannelMap{{"controlId", ChannelValue("ctl-1")},
                                                              {"point", ChannelValue(std::int64_t{1})},
                                                              {"extent", ChannelValue(std::int64_t{2})},
                                                              {"text", ChannelValue("\xc3\xa9")}}));
  EXPECT_EQ(field.text, U"a\u00e9def");
}

}  // namespace
}  // namespace app
