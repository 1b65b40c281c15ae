// The EHR tours' card presenter: what reaches the tour card window, once
// per distinct card, the retry after a failed update, the window's button
// names, and the hiding when the presenter goes; and the overlay engine's
// tour card window, whose own failures end in its log.
#include "app/onboarding/ehr_tour_card_presenter.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "app/core/time/detached_tasks.h"
#include "app/tests/overlay/fakes/recording_overlay_host.h"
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

// What became of a show: "shown", or the text of what it threw.
QCoro::Task<std::string> outcomeOf(QCoro::Task<> showing) {
  std::string outcome = "shown";
  try {
    co_await std::move(showing);
  } catch (const std::exception& error) {
    outcome = std::string("threw ") + error.what();
  }
  co_return outcome;
}

// The host refusing the card with an error, or no handler of the host
// taking it (a method it does not know, or no answer at all), is logged
// under the overlay engine's tag and goes no further, for a card and for
// the hiding alike.
TEST(TourCardWindowHostTest, TheWindowsOwnFailuresAreLoggedUnderTheEngineAndGoNoFurther) {
  struct Row {
    const char* name;
    std::optional<uiruntime::MethodResult> reply;
    const char* logged;
  };
  const std::vector<Row> rows = {
      {"an error", uiruntime::MethodResult::error("NO_WINDOW", "Overlay window is not available"),
       "Tour card window update failed: Overlay window is not available"},
      {"not implemented", uiruntime::MethodResult::notImplemented(), "Tour card window is not available"},
      {"no answer", std::nullopt, "Tour card window is not available"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    test::OverlayWorld world;
    world.host.replies["setTourCardWindow"] = row.reply;
    const TourCardWindowHost host = tourCardWindowHost(world.engine);
    for (const std::optional<RecordingBarTourCard>& shown : {std::optional(card(U"Macros")),
                                                             std::optional<RecordingBarTourCard>()}) {
      world.logger.clear();
      EXPECT_EQ(uiruntime::testing::awaitTask(outcomeOf(host.show(shown))), std::optional<std::string>("shown"));
      std::vector<std::string> told;
      for (const test::LogEntry& entry : world.logger.at(test::LogEntry::Level::warning)) {
        if (entry.message.starts_with("Tour card")) told.push_back(entry.tag + ": " + entry.message);
      }
      EXPECT_EQ(told, (std::vector<std::string>{std::string("OverlayEngine: ") + row.logged}));
    }
  }
}

}  // namespace
}  // namespace app
