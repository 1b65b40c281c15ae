// The outage watch as the program builds it, over a scripted backend: the
// notice reaching the overlay (its status page only for an https link),
// the status page opened from the overlay's button, an ended notice
// clearing the overlay.
#include "app/connectivity/service_outage_world.h"

#include <QNetworkAccessManager>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/failures/api_runner.h"
#include "app/core/failures/error_mapper.h"
#include "app/core/http/http_client.h"
#include "app/core/time/detached_tasks.h"
#include "app/tests/core/fakes/fake_scheduler.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "app/tests/core/fakes/scripted_http_server.h"
#include "uiruntime/tests/support/event_wait.h"

namespace app {
namespace {

using namespace std::chrono_literals;

class RecordingOverlay final : public OverlayOutageTarget {
 public:
  void setOutageBanner(std::optional<OverlayOutageNotice> banner) override { banners.push_back(std::move(banner)); }
  void setStatusPageHandler(std::function<void()> handler) override { statusPage = std::move(handler); }
  std::vector<std::optional<OverlayOutageNotice>> banners;
  std::function<void()> statusPage;
};

struct OutageRig {
  OutageRig() { settings.baseUrl = server.baseUrl(); }
  void answer(const std::string& body) {
    server.script(path, {.status = 200, .body = body, .delayMs = 0, .closeWithoutReply = false, .location = {}});
  }
  // The overlay's banner once the next periodic fetch ended.
  std::optional<OverlayOutageNotice> fetched() {
    const std::size_t before = server.requests().size();
    scheduler.advance(ServiceOutageMonitor::kPeriod);
    uiruntime::testing::waitUntil([&] { return server.requests().size() > before && tasks.running() == 0; });
    return overlay.banners.empty() ? std::nullopt : overlay.banners.back();
  }

  const std::string path = std::string(kOutagePath) + "?device_type=DAREDUZIV_DESKTOP&app_version=0.6.82";
  test::ScriptedHttpServer server;
  QNetworkAccessManager network;
  HttpClientSettings settings;
  test::RecordedLogging log;
  ErrorMapper mapper{log.service};
  ApiRunner runner{mapper, log.service};
  test::FakeScheduler scheduler;
  DetachedTasks tasks;
  RecordingOverlay overlay;
  std::vector<std::string> opened;
  bool openFails = false;
};

TEST(ServiceOutageWorldTest, TheNoticeReachesTheOverlayAndItsButtonOpensOnlyAnHttpsPage) {
  OutageRig rig;
  HttpClient client(rig.settings, rig.network);
  rig.answer(R"({"is_active": true, "message": "Dictation is degraded", "severity": "critical",
                 "action_url": "https://status.example.test/incident"})");
  ServiceOutageWorld world(
      client, rig.runner, "0.6.82", rig.overlay,
      [&rig](const QUrl& page) {
        rig.opened.push_back(page.toString().toStdString());
        return !rig.openFails;
      },
      rig.scheduler, rig.tasks, rig.log.service);
  std::optional<OverlayOutageNotice> shown = rig.fetched();
  ASSERT_TRUE(shown);
  EXPECT_EQ(toUtf8((*shown)->message), "Dictation is degraded");
  EXPECT_TRUE((*shown)->isSevere);
  EXPECT_TRUE((*shown)->hasStatusPage);
  ASSERT_TRUE(rig.overlay.statusPage);
  rig.overlay.statusPage();
  EXPECT_EQ(rig.opened, (std::vector<std::string>{"https://status.example.test/incident"}));
  rig.openFails = true;
  rig.overlay.statusPage();
  const std::vector<std::string> warnings = rig.log.messages("ServiceOutage", LogLevel::warning);
  EXPECT_NE(std::find(warnings.begin(), warnings.end(), "Could not open the outage status page"), warnings.end());

  // A plain http link gives no status page, and the button opens nothing.
  rig.answer(R"({"is_active": true, "message": "Slow", "severity": "minor",
                 "action_url": "http://status.example.test/incident"})");
  shown = rig.fetched();
  ASSERT_TRUE(shown);
  EXPECT_FALSE((*shown)->hasStatusPage);
  rig.overlay.statusPage();
  EXPECT_EQ(rig.opened.size(), 2u);

  rig.answer(R"({"is_active": false})");
  EXPECT_FALSE(rig.fetched());
}

TEST(ServiceOutageWorldTest, ATriggerLooksAgainAtMostOnceInTenSecondsAndTheWorldEndsItsSubscriptions) {
  OutageRig rig;
  HttpClient client(rig.settings, rig.network);
  rig.answer(R"({"is_active": false})");
  std::function<void()> fire;
  int subscriptions = 0;
  const OutageTrigger focus = [&](std::function<void()> onEvent) -> std::function<void()> {
    fire = std::move(onEvent);
    ++subscriptions;
    return [&] { --subscriptions; };
  };
  auto now = std::chrono::steady_clock::time_point{};
  const auto requests = [&] { return rig.server.requests().size(); };
  {
    ServiceOutageWorld world(
        client, rig.runner, "0.6.82", rig.overlay, [](const QUrl&) { return true; }, rig.scheduler, rig.tasks,
        rig.log.service, {focus}, [&now] { return now; });
    EXPECT_EQ(subscriptions, 1);
    rig.scheduler.advance(0ms);
    ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return requests() == 1u && rig.tasks.running() == 0; }));
    now += 5s;
    fire();
    ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return rig.tasks.running() == 0; }));
    EXPECT_EQ(requests(), 1u);
    now += 6s;
    fire();
    ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return requests() == 2u && rig.tasks.running() == 0; }));
  }
  EXPECT_EQ(subscriptions, 0);
}

}  // namespace
}  // namespace app
