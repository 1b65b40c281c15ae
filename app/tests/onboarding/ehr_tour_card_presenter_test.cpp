// The EHR tours' card presenter: what reaches the tour card window, once
// per distinct card, the retry after a failed update, the window's button
// names, and the hiding when the presenter goes.
#include "app/onboarding/ehr_tour_card_presenter.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "app/core/time/detached_tasks.h"
#include "app/tests/store/db/fakes/capturing_logger.h"
#include "uiruntime/tests/support/event_wait.h"

namespace app {
namespace {

using uiruntime::testing::drainEvents;

RecordingBarTourCard card(const char32_t* title) {
  return RecordingBarTourCard({.title = title, .body = U"Say something.", .partCount = 2});
}

class EhrTourCardPresenterTest : public ::testing::Test {
 protected:
  TourCardWindowHost host() {
    return {.show = [this](std::optional<RecordingBarTourCard> shown) -> QCoro::Task<> {
              this->shown.push_back(shown ? toUtf8((*shown)->title) : std::string("hidden"));
              if (failNext) {
                failNext = false;
                throw std::runtime_error("the card window refused the card");
              }
              co_return;
            },
            .setActionHandler = [this](std::function<void(const std::string&)> handler) { slot = std::move(handler); },
            .clearActionHandler = [this] { slot = nullptr; }};
  }

  std::vector<std::string> shown;
  bool failNext = false;
  std::function<void(const std::string&)> slot;
  std::vector<TourCardAction> actions;
  test::CapturingLogger logger;
  DetachedTasks tasks;
};

TEST_F(EhrTourCardPresenterTest, EqualCardsAreSentOnceAndAFailedUpdateIsRetried) {
  EhrTourCardPresenter presenter(host(), [this](TourCardAction a) { actions.push_back(a); }, logger, tasks);
  presenter.push(card(U"Starting a Dareduziv"));
  presenter.push(card(U"Starting a Dareduziv"));
  drainEvents();
  EXPECT_EQ(shown, (std::vector<std::string>{"Starting a Dareduziv"}));
  failNext = true;
  presenter.push(card(U"Macros"));
  drainEvents();
  EXPECT_EQ(logger.messages().back(), "Tour card update failed: std::runtime_error");
  // The same card again goes out: the failed one was never shown.
  presenter.push(card(U"Macros"));
  drainEvents();
  EXPECT_EQ(shown, (std::vector<std::string>{"Starting a Dareduziv", "Macros", "Macros"}));
}

TEST_F(EhrTourCardPresenterTest, TheWindowsFourButtonNamesReachTheTourAndOthersNothing) {
  EhrTourCardPresenter presenter(host(), [this](TourCardAction a) { actions.push_back(a); }, logger, tasks);
  ASSERT_TRUE(slot);
  for (const char* name : {"tourCardPrimary", "tourCardPrevious", "tourCardSecondary", "tourCardDismiss",
                           "tourCardFinish", "", "TOURCARDPRIMARY"}) {
    slot(name);
  }
  EXPECT_EQ(actions, (std::vector<TourCardAction>{TourCardAction::primary, TourCardAction::previous,
                                                  TourCardAction::secondary, TourCardAction::dismiss}));
}

TEST_F(EhrTourCardPresenterTest, APresenterGoingHidesTheCardItShowedAndUnhooksTheButtons) {
  {
    EhrTourCardPresenter idle(host(), nullptr, logger, tasks);
    idle.push(std::nullopt);
  }
  drainEvents();
  // Nothing was shown, so nothing is hidden.
  EXPECT_TRUE(shown.empty());
  EXPECT_FALSE(slot);
  {
    EhrTourCardPresenter presenter(host(), nullptr, logger, tasks);
    presenter.push(card(U"Guide complete"));
  }
  drainEvents();
  EXPECT_EQ(shown, (std::vector<std::string>{"Guide complete", "hidden"}));
  EXPECT_FALSE(slot);
}

}  // namespace
}  // namespace app
