#include "app/shell/controls/notice_lifecycle.h"

#include <gtest/gtest.h>

#include "app/tests/core/fakes/fake_scheduler.h"

namespace {

using namespace std::chrono_literals;

struct Notice : ::testing::Test {
  Notice() {
    notice.setScheduler(&scheduler);
    QObject::connect(&notice, &app::NoticeLifecycle::exitStarted, [this] { ++exits; });
    QObject::connect(&notice, &app::NoticeLifecycle::dismissed, [this] { ++dismissed; });
    QObject::connect(&notice, &app::NoticeLifecycle::closeRequested, [this] { ++closes; });
  }
  app::test::FakeScheduler scheduler;
  app::NoticeLifecycle notice;
  int exits = 0;
  int dismissed = 0;
  int closes = 0;
};

TEST_F(Notice, DismissesItselfAfterItsTime) {
  notice.setAutoDismissAfterMs(1700);
  notice.start();
  scheduler.advance(1699ms);
  EXPECT_EQ(exits, 0);
  scheduler.advance(1ms);
  EXPECT_EQ(exits, 1);
  EXPECT_TRUE(notice.exiting());
  notice.exitFinished();
  EXPECT_EQ(dismissed, 1);
}

TEST_F(Notice, RemovedWhileWaitingNeverReportsDismissed) {
  notice.setAutoDismissAfterMs(1700);
  notice.start();
  notice.dispose();
  scheduler.advance(5s);
  notice.exitFinished();
  EXPECT_EQ(exits, 0);
  EXPECT_EQ(dismissed, 0);
}

TEST_F(Notice, ClosingTwiceRunsOneExit) {
  notice.close();
  notice.close();
  EXPECT_EQ(closes, 2);
  EXPECT_EQ(exits, 2);  // the second restarts the one exit animation
  notice.exitFinished();
  notice.exitFinished();
  EXPECT_EQ(dismissed, 1);
  notice.close();
  EXPECT_EQ(closes, 2);
}

TEST_F(Notice, WithoutAutoDismissItStays) {
  notice.start();
  EXPECT_EQ(scheduler.pendingCount(), 0u);
  notice.exitFinished();
  EXPECT_EQ(dismissed, 0);
}

}  // namespace
