// The link status: the service's reports from the platform's changes, and
// the notifier's start-up window, which holds a "disconnected" back so
// that a spurious one at start does not show the offline banner.
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/connectivity/connectivity_status.h"
#include "app/tests/core/fakes/fake_scheduler.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "uiruntime/plugins/connectivity/fake_connectivity.h"

namespace app {
namespace {

using namespace std::chrono_literals;
using uiruntime::ConnectivityKind;
using uiruntime::ConnectivityKinds;

// An empty list means no connection, the same as none alone. A none beside a real link doesn't
// cancel it, and a VPN is enough by itself.
TEST(ConnectivityServiceTest, AnyLinkButNoneIsAConnection) {
  EXPECT_FALSE(hasNetworkConnection({ConnectivityKind::none}));
  EXPECT_TRUE(hasNetworkConnection({ConnectivityKind::none, ConnectivityKind::wifi}));
  EXPECT_FALSE(hasNetworkConnection({}));
  EXPECT_TRUE(hasNetworkConnection({ConnectivityKind::vpn}));
}

TEST(ConnectivityServiceTest, ChangesAreReportedOnceEachAndAFailedCheckCountsAsConnected) {
  test::RecordedLogging log;
  uiruntime::FakeConnectivity facility;
  ConnectivityService service(facility, log.service);
  std::vector<InternetStatus> seen;
  service.listen([&](InternetStatus status) { seen.push_back(status); });

  // Four changes give three reports. Repeats are recognised by the list of links and not by the
  // resulting status: the second wifi list adds nothing, while wifi with vpn is a new list and
  // reports connected again.
  facility.change_to({ConnectivityKind::wifi});
  facility.change_to({ConnectivityKind::wifi});
  facility.change_to({ConnectivityKind::wifi, ConnectivityKind::vpn});
  facility.change_to({ConnectivityKind::none});
  EXPECT_EQ(seen, (std::vector<InternetStatus>{InternetStatus::connected, InternetStatus::connected,
                                               InternetStatus::disconnected}));
  EXPECT_EQ(log.messages("ConnectivityService", LogLevel::info).back(),
            "Connectivity changed: [none] -> InternetStatus.disconnected");

  // The first check logs what the platform answered, and what it made of it.
  facility.set_current({ConnectivityKind::none});
  // Emptied so that the comparison below sees the report of the explicit check alone, without
  // those from the changes above.
  seen.clear();
  service.checkInitialConnectivity();
  EXPECT_EQ(seen, (std::vector<InternetStatus>{InternetStatus::disconnected}));
  EXPECT_EQ(log.messages("ConnectivityService", LogLevel::info).back(),
            "Initial connectivity: [none] -> InternetStatus.disconnected");

  // The check now fails. The service must turn that into a warning and a connected report, not let
  // the failure out or stay silent, so that a platform that can't answer doesn't look like being
  // offline.
  facility.script().fail("check", "no answer");
  seen.clear();
  service.checkInitialConnectivity();
  EXPECT_EQ(seen, (std::vector<InternetStatus>{InternetStatus::connected}));
  EXPECT_EQ(log.messages("ConnectivityService", LogLevel::warning),
            (std::vector<std::string>{"Error checking initial connectivity; defaulting to connected"}));

  // Closed: the platform is no longer listened to and nothing is reported.
  service.close();
  EXPECT_EQ(facility.listener_count(), 0u);
  seen.clear();
  service.checkInitialConnectivity();
  EXPECT_TRUE(seen.empty());
}

// The notifier is optional so that a test can script the platform before it exists, and can
// destroy it while the service lives on.
struct NotifierRig {
  test::RecordedLogging log;
  uiruntime::FakeConnectivity facility;
  test::FakeScheduler scheduler;
  ConnectivityService service{facility, log.service};
  std::optional<ConnectivityStatusNotifier> notifier;
  // Each state change with the time it happened.
  std::vector<std::pair<std::chrono::milliseconds, ConnectivityStatus>> changes;

  void build() {
    // The initial check waits for the scheduler, so the listener added on the next line is in
    // place before the first change. That is how the move to connected at 0 ms gets into the
    // recorded changes.
    notifier.emplace(service, scheduler, log.service);
    notifier->listen([this](ConnectivityStatus s) { changes.emplace_back(scheduler.now(), s); });
  }
  // Advances to `at` (from build) and reports `kinds` there.
  void reportAt(std::chrono::milliseconds at, ConnectivityKinds kinds) {
    // Reports have to be given in time order, because the difference to the current time is what
    // gets advanced.
    scheduler.advance(at - scheduler.now());
    facility.change_to(std::move(kinds));
  }
};

// In the second case the link goes at 1.0 s and disconnected follows at 1.8 s, 800 ms later. In
// the third, the ethernet report at 0.7 s ends the hold begun at 0.5 s, so the new one from 1.0 s
// again ends at 1.8 s and not at 1.3 s. By 2 s the window is over and the change passes at once.
TEST(ConnectivityStatusNotifierTest, ADisconnectInTheStartupWindowIsHeldBack) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::chrono::milliseconds, ConnectivityKinds>> reports;
    std::vector<std::pair<std::chrono::milliseconds, ConnectivityStatus>> changes;
  };
  const std::vector<Case> cases{
      {"off at 0.5 s, back at 0.9 s: never disconnected",
       {{500ms, {ConnectivityKind::none}}, {900ms, {ConnectivityKind::wifi}}},
       {{0ms, ConnectivityStatus::connected}}},
      {"off at 1.0 s: disconnected at 1.8 s, after the window",
       {{1000ms, {ConnectivityKind::none}}},
       {{0ms, ConnectivityStatus::connected}, {1800ms, ConnectivityStatus::disconnected}}},
      {"off at 0.5 s and again at 1.0 s: the hold starts again",
       {{500ms, {ConnectivityKind::none}}, {700ms, {ConnectivityKind::ethernet}}, {1000ms, {ConnectivityKind::none}}},
       {{0ms, ConnectivityStatus::connected}, {1800ms, ConnectivityStatus::disconnected}}},
      {"off at 2 s: at once",
       {{2000ms, {ConnectivityKind::none}}},
       {{0ms, ConnectivityStatus::connected}, {2000ms, ConnectivityStatus::disconnected}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new rig for each case, because the window counts from the build and would already be over
    // for a second case.
    NotifierRig rig;
    rig.build();
    EXPECT_EQ(rig.notifier->state(), ConnectivityStatus::unknown);
    // Advancing by nothing still runs what is due now, here the initial check, which takes the
    // state from unknown to connected.
    rig.scheduler.advance(0ms);
    for (const auto& [at, kinds] : c.reports) rig.reportAt(at, kinds);
    // Long enough for a held disconnect to come through, and for a wrongly kept one to show up in
    // the first case.
    rig.scheduler.advance(5s);
    EXPECT_EQ(rig.changes, c.changes);
  }
}

// The notifier makes its own initial check and logs its own warning, apart from the service's. A
// failure must not leave it at unknown.
TEST(ConnectivityStatusNotifierTest, AFailedInitialCheckLeavesItConnectedAndTheLinesNameTheStates) {
  NotifierRig rig;
  rig.facility.script().fail("check", "no answer");
  rig.build();
  rig.scheduler.advance(0ms);
  EXPECT_EQ(rig.notifier->state(), ConnectivityStatus::connected);
  EXPECT_EQ(rig.log.messages("ConnectivityStatus", LogLevel::warning),
            (std::vector<std::string>{"Error checking connectivity; assuming connected"}));
  // Three seconds in, the window has closed, so the disconnect is taken at once. The whole list is
  // compared, which also fixes the order: the window's end is logged before this report arrives.
  rig.reportAt(3s, {ConnectivityKind::none});
  EXPECT_EQ(rig.log.messages("ConnectivityStatus", LogLevel::info),
            (std::vector<std::string>{
                "_updateFromInternetStatus: InternetStatus.connected (was: ConnectivityStatus.unknown)",
                "Connectivity changed: ConnectivityStatus.unknown -> ConnectivityStatus.connected",
                "Startup stabilization window ended",
                "_updateFromInternetStatus: InternetStatus.disconnected (was: ConnectivityStatus.connected)",
                "Connectivity changed: ConnectivityStatus.connected -> ConnectivityStatus.disconnected"}));
  // Gone: it no longer follows the service.
  rig.notifier.reset();
  // The service and the platform are still alive here, so a notifier that had stayed attached
  // would add a connected entry after the last one.
  rig.facility.change_to({ConnectivityKind::wifi});
  EXPECT_EQ(rig.changes.back().second, ConnectivityStatus::disconnected);
}

}  // namespace
}  // namespace app
