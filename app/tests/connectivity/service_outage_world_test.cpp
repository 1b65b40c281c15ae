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

// Keeps each banner and the latest button handler the world hands over, so a test can read the
// last banner and press the button itself by calling statusPage.
class RecordingOverlay final : public OverlayOutageTarget {
 public:
  void setOutageBanner(std::optional<OverlayOutageNotice> banner) override { banners.push_back(std::move(banner)); }
  void setStatusPageHandler(std::function<void()> handler) override { statusPage = std::move(handler); }
  std::vector<std::optional<OverlayOutageNotice>> banners;
  std::function<void()> statusPage;
};

// One test's fakes, wired together. The tests declare the client and the world after the rig, so
// both are destroyed before the fakes they were built from.
struct OutageRig {
  OutageRig() { settings.baseUrl = server.baseUrl(); }
  // Scripts the reply for the outage path. The tests count on one script serving repeated fetches
  // and on a later call replacing the earlier reply.
  void answer(const std::string& body) {
    server.script(path, {.status = 200, .body = body, .delayMs = 0, .closeWithoutReply = false, .location = {}});
  }
  // The overlay's banner once the next periodic fetch ended.
  std::optional<OverlayOutageNotice> fetched() {
    // Counted before the clock moves, so a request from an earlier fetch cannot end the wait
    // below.
    const std::size_t before = server.requests().size();
    scheduler.advance(ServiceOutageMonitor::kPeriod);
    // A new request only shows that the fetch was sent. The wait also needs no task running, so
    // that the reply has been handled before the banner is read.
    uiruntime::testing::waitUntil([&] { return server.requests().size() > before && tasks.running() == 0; });
    // Gives nullopt both for a cleared banner and for an overlay that was never called, so it
    // proves a clearing only after an earlier notice was recorded.
    return overlay.banners.empty() ? std::nullopt : overlay.banners.back();
  }

  // Returns nullopt for an opened page and a text for the reason it failed. The page is recorded
  // before openFails is looked at, so failed attempts count in opened too. The flag is read at
  // each call, so a test may flip it after the world is built.
  OpenStatusPage opener() {
    return [this](const QUrl& page) -> std::optional<std::string> {
      opened.push_back(page.toString().toStdString());
      if (openFails) return "No application can handle this link";
      return std::nullopt;
    };
  }
  ShowOutageError errorShower() {
    return [this](const std::string& message) { errors.push_back(message); };
  }

  // The version must equal the "0.6.82" the tests pass to the world, since the query is part of
  // the path the reply is scripted for.
  const std::string path = std::string(kOutagePath) + "?device_type=DAREDUZIV_DESKTOP&app_version=0.6.82";
  test::ScriptedHttpServer server;
  QNetworkAccessManager network;
  HttpClientSettings settings;
  test::RecordedLogging log;
  // Members are built in the order they are declared, so log has to stand before mapper and mapper
  // before runner, which takes both.
  ErrorMapper mapper{log.service};
  ApiRunner runner{mapper, log.service};
  test::FakeScheduler scheduler;
  DetachedTasks tasks;
  RecordingOverlay overlay;
  std::vector<std::string> opened;
  std::vector<std::string> errors;
  bool openFails = false;
};

TEST(ServiceOutageWorldTest, TheNoticeReachesTheOverlayAndItsButtonOpensOnlyAnHttpsPage) {
  OutageRig rig;
  HttpClient client(rig.settings, rig.network);
  rig.answer(R"({"is_active": true, "message": "Dictation is degraded", "severity": "critical",
                 "action_url": "https://status.example.test/incident"})");
  ServiceOutageWorld world(
      client, rig.runner, "0.6.82", rig.overlay,
      rig.opener(), rig.errorShower(), rig.scheduler, rig.tasks, rig.log.service);
  std::optional<OverlayOutageNotice> shown = rig.fetched();
  ASSERT_TRUE(shown);
  EXPECT_EQ(toUtf8((*shown)->message), "Dictation is degraded");
  EXPECT_TRUE((*shown)->isSevere);
  EXPECT_TRUE((*shown)->hasStatusPage);
  ASSERT_TRUE(rig.overlay.statusPage);
  rig.overlay.statusPage();
  EXPECT_EQ(rig.opened, (std::vector<std::string>{"https://status.example.test/incident"}));
  // From here the opener returns its error text. For the overlay's button that ends in a logged
  // warning, and the attempt is the second entry in opened.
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
  // The two entries are the successful opening and the failed one; a third would mean the http
  // link had reached the opener.
  EXPECT_EQ(rig.opened.size(), 2u);

  rig.answer(R"({"is_active": false})");
  // Notices were recorded before, so nullopt here means the overlay was told to clear.
  EXPECT_FALSE(rig.fetched());
}

TEST(OutageBannerLookTest, EachSeverityHasItsAlertAndGlyphAndOnlyAnHttpsLinkAnAction) {
  struct Case {
    const char* name;
    ServiceOutageSeverity severity;
    std::optional<std::string> url;
    std::optional<std::string> label;
    bool persistent;
    const char* alertType;
    char16_t glyph;
    // Empty means no action: the notice has no link, or its link is not https, in which case even
    // a given label is dropped. With an https link a missing and an empty label both become "View
    // status".
    const char* action;
  };
  const Case cases[] = {
      {"critical", ServiceOutageSeverity::critical, "https://s.test/i", std::nullopt, false, "danger", 0xE000, "View status"},
      {"major persistent", ServiceOutageSeverity::major, std::nullopt, std::nullopt, true, "danger", 0xE000, ""},
      {"minor", ServiceOutageSeverity::minor, std::nullopt, std::nullopt, false, "warning", 0xE002, ""},
      {"warning", ServiceOutageSeverity::warning, std::nullopt, std::nullopt, false, "warning", 0xE002, ""},
      {"normal", ServiceOutageSeverity::normal, std::nullopt, std::nullopt, false, "success", 0xE86C, ""},
      {"celebration labelled", ServiceOutageSeverity::celebration, "https://s.test/party", "See the news", false,
       "success", 0xEA65, "See the news"},
      {"celebration over http", ServiceOutageSeverity::celebration, "http://s.test/party", "See the news", false,
       "success", 0xEA65, ""},
      {"unknown, empty label", ServiceOutageSeverity::unknown, "https://s.test/i", "", false, "info", 0xE88E,
       "View status"},
  };
  for (const Case& c : cases) {
    const ServiceOutage notice(ServiceOutageFields{
        .message = toText("Dictation is degraded"),
        .severity = c.severity,
        .isPersistent = c.persistent,
        .actionUrl = c.url ? std::optional<Text>(toText(*c.url)) : std::nullopt,
        .actionLabel = c.label ? std::optional<Text>(toText(*c.label)) : std::nullopt});
    const OutageBannerLook look = outageBannerLook(notice);
    EXPECT_EQ(look.alertType.toStdString(), c.alertType) << c.name;
    EXPECT_EQ(look.icon, QString(QChar(c.glyph))) << c.name;
    EXPECT_EQ(look.actionLabel.toStdString(), c.action) << c.name;
    EXPECT_EQ(look.closable, !c.persistent) << c.name;
    EXPECT_EQ(look.message.toStdString(), "Dictation is degraded") << c.name;
  }
}

TEST(ServiceOutageWorldTest, TheMainWindowBannerHidesAClosedNoticeAndShowsRestoredForFiveSeconds) {
  OutageRig rig;
  HttpClient client(rig.settings, rig.network);
  const std::string critical = R"({"is_active": true, "message": "Dictation is degraded", "severity": "critical",
                                   "action_url": "https://status.example.test/incident"})";
  rig.answer(critical);
  ServiceOutageWorld world(client, rig.runner, "0.6.82", rig.overlay, rig.opener(), rig.errorShower(),
                           rig.scheduler, rig.tasks, rig.log.service);
  OutageBannerModel& banner = world.bannerModel();
  EXPECT_FALSE(banner.shown());
  rig.fetched();
  ASSERT_TRUE(banner.shown());
  EXPECT_EQ(banner.alertType(), "danger");
  EXPECT_EQ(banner.message(), "Dictation is degraded");
  EXPECT_EQ(banner.actionLabel(), "View status");

  // A failure to open the page is put in front of the user.
  rig.openFails = true;
  banner.openStatusPage();
  EXPECT_EQ(rig.errors, std::vector<std::string>{"No application can handle this link"});

  // Closed, the same notice stays hidden through the next fetches.
  banner.close();
  EXPECT_FALSE(banner.shown());
  // The reply is unchanged, so the closing must outlast a fetch that brings the same notice again.
  rig.fetched();
  EXPECT_FALSE(banner.shown());

  // Its end brings the restored notice, which ends by itself after 5 s and
  // makes the closed notice showable again.
  rig.answer(R"({"is_active": false})");
  rig.fetched();
  ASSERT_TRUE(banner.shown());
  EXPECT_EQ(banner.message(), "System restored - all functions back to normal");
  EXPECT_EQ(banner.alertType(), "success");
  EXPECT_EQ(banner.actionLabel(), "");
  // 4999 ms and then 1 ms make exactly 5 s, so the two checks fix the end to the millisecond.
  rig.scheduler.advance(4999ms);
  EXPECT_TRUE(banner.shown());
  rig.scheduler.advance(1ms);
  EXPECT_FALSE(banner.shown());
  rig.answer(critical);
  rig.fetched();
  EXPECT_TRUE(banner.shown());

  // Closing the restored notice dismisses it; its 5 s run goes on, and the
  // next end of a severe outage shows it again.
  rig.answer(R"({"is_active": false})");
  rig.fetched();
  ASSERT_EQ(banner.message(), "System restored - all functions back to normal");
  banner.close();
  EXPECT_FALSE(banner.shown());
  // restoredDue() follows the 5 s run and not the banner, so it stays true after the closing until
  // the scheduler has moved on by 5 s.
  EXPECT_TRUE(world.restoredDue());
  rig.scheduler.advance(5s);
  EXPECT_FALSE(world.restoredDue());
  EXPECT_FALSE(banner.shown());
  rig.answer(critical);
  rig.fetched();
  rig.answer(R"({"is_active": false})");
  rig.fetched();
  EXPECT_TRUE(banner.shown());
  EXPECT_EQ(banner.message(), "System restored - all functions back to normal");
  rig.answer(critical);
  rig.fetched();

  // A persistent notice has no close control: closing does nothing.
  rig.answer(R"({"is_active": true, "message": "Maintenance", "severity": "major", "is_persistent_banner": true})");
  rig.fetched();
  ASSERT_EQ(banner.message(), "Maintenance");
  EXPECT_FALSE(banner.closable());
  banner.close();
  EXPECT_TRUE(banner.shown());
}

TEST(ServiceOutageWorldTest, ATriggerLooksAgainAtMostOnceInTenSecondsAndTheWorldEndsItsSubscriptions) {
  OutageRig rig;
  HttpClient client(rig.settings, rig.network);
  rig.answer(R"({"is_active": false})");
  std::function<void()> fire;
  int subscriptions = 0;
  // Hands the test the world's callback in fire and counts the subscription; the function it
  // returns is the unsubscribe call, which takes the count back.
  const OutageTrigger focus = [&](std::function<void()> onEvent) -> std::function<void()> {
    fire = std::move(onEvent);
    ++subscriptions;
    return [&] { --subscriptions; };
  };
  // The ten-second limit reads this clock, moved by hand, while the periodic fetch runs on the
  // rig's scheduler.
  auto now = std::chrono::steady_clock::time_point{};
  const auto requests = [&] { return rig.server.requests().size(); };
  {
    ServiceOutageWorld world(
        client, rig.runner, "0.6.82", rig.overlay, rig.opener(), rig.errorShower(), rig.scheduler, rig.tasks,
        rig.log.service, {focus}, [&now] { return now; });
    EXPECT_EQ(subscriptions, 1);
    // Moving by nothing runs what is already due, which is the first fetch.
    rig.scheduler.advance(0ms);
    ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return requests() == 1u && rig.tasks.running() == 0; }));
    now += 5s;
    fire();
    ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return rig.tasks.running() == 0; }));
    EXPECT_EQ(requests(), 1u);
    // Now 5 + 6 = 11 s since the first fetch but only 6 s since the refused trigger, so the second
    // request shows that a refused trigger does not start the ten seconds again.
    now += 6s;
    fire();
    ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return requests() == 2u && rig.tasks.running() == 0; }));
  }
  // The inner block has ended the world, whose destruction must have called the returned function.
  EXPECT_EQ(subscriptions, 0);
}

}  // namespace
}  // namespace app
