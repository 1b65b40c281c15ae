#include "app/shell/controls/toast_presenter_model.h"

#include <gtest/gtest.h>

#include "app/tests/core/fakes/fake_scheduler.h"
#include "app/tests/core/fakes/recording_sink.h"

namespace {

using namespace std::chrono_literals;

struct Toasts : ::testing::Test {
  app::test::RecordedLogging logging;
  app::test::FakeScheduler scheduler;
  app::ToastPresenterModel presenter{scheduler};
  app::AppSnackbar snackbar{presenter, logging.service};

  QVariantMap at(int i) { return presenter.toasts().at(i).toMap(); }
};

TEST_F(Toasts, EachSnackbarLeavesAfterItsOwnTime) {
  snackbar.showError("Update check failed", std::string("timeout"));
  snackbar.showError("Failed to start update. Please try again.", std::nullopt, 6s);
  ASSERT_EQ(presenter.toasts().size(), 2);
  EXPECT_EQ(at(0)["type"].toString(), "danger");
  EXPECT_EQ(at(0)["message"].toString(), "timeout");
  scheduler.advance(3s);
  ASSERT_EQ(presenter.toasts().size(), 1);
  EXPECT_EQ(at(0)["title"].toString(), "Failed to start update. Please try again.");
  scheduler.advance(3s);
  EXPECT_TRUE(presenter.toasts().isEmpty());
}

TEST_F(Toasts, CloseAndActionRemoveOnlyTheirOwn) {
  int actions = 0;
  snackbar.show("Copied to clipboard", std::nullopt, app::AlertType::success);
  snackbar.show("Deleted", std::nullopt, app::AlertType::warning, 3s, "Undo", [&] {
    EXPECT_EQ(presenter.toasts().size(), 2);  // removed before the callback runs
    ++actions;
  });
  snackbar.show("Saved", std::nullopt, app::AlertType::info, 3s, "Undo");
  ASSERT_EQ(presenter.toasts().size(), 3);
  EXPECT_EQ(at(1)["actionLabel"].toString(), "Undo");
  EXPECT_EQ(at(2)["actionLabel"].toString(), "");  // a label without a callback shows no action
  presenter.triggerAction(at(1)["id"].toInt());
  EXPECT_EQ(actions, 1);
  presenter.close(at(0)["id"].toInt());
  ASSERT_EQ(presenter.toasts().size(), 1);
  EXPECT_EQ(at(0)["title"].toString(), "Saved");
  presenter.close(12345);  // gone or never shown: nothing happens
  scheduler.advance(10s);  // the removed ones' timers find nothing
  EXPECT_TRUE(presenter.toasts().isEmpty());
}

}  // namespace
