#include <array>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/account/account_screen_hooks.h"
#include "app/account/clinical_field_picker_listeners.h"
#include "app/core/time/detached_tasks.h"
#include "app/history/history_paging.h"

namespace {

using app::AccountSettingsTab;
using app::ScrollPositionMetrics;

TEST(HistoryPagingTest, AsksForTheNextPageWithin480PxOfTheEnd) {
  struct Case {
    std::optional<ScrollPositionMetrics> position;
    bool wants;
  };
  const std::array cases = {
      Case{ScrollPositionMetrics{1520, 2000}, true},   // exactly 480 before the end
      Case{ScrollPositionMetrics{1519, 2000}, false},  // 481 before
      Case{ScrollPositionMetrics{2000, 2000}, true},
      Case{ScrollPositionMetrics{0, 100}, true},  // a short list is inside the band at once
      Case{std::nullopt, false},                  // no attached position
  };
  for (const Case& c : cases) {
    EXPECT_EQ(app::historyWantsNextPage(c.position), c.wants) << (c.position ? c.position->offset : -1);
  }
}

TEST(HistoryPagingTest, EveryNotificationInTheBandAsksAndAFailureShowsTheSnackbarWhileMounted) {
  app::DetachedTasks tasks;
  int loads = 0;
  bool fail = false;
  bool mounted = true;
  std::vector<std::string> errors;
  app::HistoryPaging paging(
      [&]() -> QCoro::Task<> {
        ++loads;
        if (fail) throw std::runtime_error("server unavailable");
        co_return;
      },
      [&](const std::string& title, const std::string& message) { errors.push_back(title + ": " + message); },
      [&] { return mounted; }, tasks);

  paging.onScroll(ScrollPositionMetrics{1600, 2000});
  paging.onScroll(ScrollPositionMetrics{1700, 2000});
  paging.onScroll(ScrollPositionMetrics{100, 2000});
  EXPECT_EQ(loads, 2);
  EXPECT_TRUE(errors.empty());

  fail = true;
  paging.onScroll(ScrollPositionMetrics{1600, 2000});
  EXPECT_EQ(errors, std::vector<std::string>{"Could not load more history: server unavailable"});
  mounted = false;
  paging.onScroll(ScrollPositionMetrics{1600, 2000});
  EXPECT_EQ(errors.size(), 1u);
}

class FakePicker : public app::SpecialtyPickerPort {
 public:
  bool enabled() const override { return isEnabled; }
  bool mounted() const override { return true; }
  bool fieldFocused() const override { return focused; }
  QString fieldText() const override { return text; }
  bool optionsOpen() const override { return open; }
  void selectWholeText() override { calls.push_back("select all"); }
  void filterOptions(const QString& by) override { calls.push_back("filter " + by.toStdString()); }
  void openOptions() override {
    open = true;
    calls.push_back("open");
  }
  void closeOptions() override {
    open = false;
    calls.push_back("close");
  }
  void restoreSelectedSpecialtyText() override { calls.push_back("restore"); }
  bool optionChosenThisFrame() const override { return chosen; }
  bool pointerDownInOptions() const override { return false; }
  void afterFrame(std::function<void()> action) override { frameEnd.push_back(std::move(action)); }
  void endFrame() {
    auto actions = std::move(frameEnd);
    for (auto& action : actions) action();
  }

  bool isEnabled = true, focused = false, open = false, chosen = false;
  QString text = "Card";
  std::vector<std::string> calls;
  std::vector<std::function<void()>> frameEnd;
};

TEST(SpecialtyPickerListenersTest, FocusSelectsAndOpensBlurClosesAfterTheFrame) {
  FakePicker picker;
  app::SpecialtyPickerListeners listeners(picker);
  picker.focused = true;
  listeners.onFocusChanged();
  EXPECT_EQ(picker.calls, (std::vector<std::string>{"select all", "filter Card", "open"}));

  picker.calls.clear();
  picker.focused = false;
  listeners.onFocusChanged();
  EXPECT_TRUE(picker.calls.empty()) << "nothing before the frame ends";
  picker.endFrame();
  EXPECT_EQ(picker.calls, (std::vector<std::string>{"close", "restore"}));

  // An option chosen during that frame keeps the picker's own handling.
  picker.open = true;
  picker.chosen = true;
  picker.calls.clear();
  listeners.onFocusChanged();
  picker.endFrame();
  EXPECT_TRUE(picker.calls.empty());
}

TEST(SpecialtyPickerListenersTest, WritingTheChosenSpecialtyDoesNotReopenTheOptions) {
  FakePicker picker;
  app::SpecialtyPickerListeners listeners(picker);
  picker.focused = true;
  listeners.setSuppressTextEvents(true);
  picker.text = "Cardiology";
  listeners.onTextChanged();
  EXPECT_TRUE(picker.calls.empty());

  listeners.setSuppressTextEvents(false);
  picker.text = "Derm";
  listeners.onTextChanged();
  EXPECT_EQ(picker.calls, (std::vector<std::string>{"filter Derm", "open"}));

  picker.calls.clear();
  picker.focused = false;
  listeners.onTextChanged();
  EXPECT_TRUE(picker.calls.empty()) << "text events of an unfocused field are ignored";
}

TEST(AccountScreenHooksTest, TheSectionFollowsTheTabTowardSetupOrAdvancedOnly) {
  EXPECT_EQ(app::accountSectionFromTab(std::nullopt), AccountSettingsTab::profile);
  EXPECT_EQ(app::accountSectionFromTab("bogus"), AccountSettingsTab::profile);
  EXPECT_EQ(app::accountSectionFromTab("setup"), AccountSettingsTab::setup);

  app::AccountSectionFollower follower(std::nullopt);
  EXPECT_EQ(follower.section(), AccountSettingsTab::profile);
  follower.rebuiltWithTab("advanced");
  EXPECT_EQ(follower.section(), AccountSettingsTab::advanced);
  follower.rebuiltWithTab("profile");
  EXPECT_EQ(follower.section(), AccountSettingsTab::advanced);
  follower.select(AccountSettingsTab::setup);
  follower.rebuiltWithTab("profile");  // no change of the tab value
  EXPECT_EQ(follower.section(), AccountSettingsTab::setup);
  follower.rebuiltWithTab("advanced");
  EXPECT_EQ(follower.section(), AccountSettingsTab::advanced);
}

TEST(AccountScreenHooksTest, ALocalFeedbackMarkLastsUntilTheStoredValueChanges) {
  app::ShownMessageFeedback feedback(std::nullopt);
  feedback.markLocally(U"helpful");
  feedback.rebuiltWithStored(std::nullopt);
  EXPECT_EQ(feedback.shown(), std::optional<app::Text>(U"helpful"));
  feedback.rebuiltWithStored(U"not_helpful");
  EXPECT_EQ(feedback.shown(), std::optional<app::Text>(U"not_helpful"));
  feedback.rebuiltWithStored(std::nullopt);
  EXPECT_EQ(feedback.shown(), std::nullopt);
}

}  // namespace
