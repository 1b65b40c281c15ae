// The service-outage notice: what a reply means, the request the backend
// gets, when the monitor fetches and which reply wins, and the short
// restored notice once a severe outage ends.
#include <QNetworkAccessManager>

#include <chrono>
#include <deque>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/connectivity/service_outage.h"
#include "app/core/failures/api_runner.h"
#include "app/core/failures/error_mapper.h"
#include "app/core/http/http_client.h"
#include "app/core/time/detached_tasks.h"
#include "app/tests/core/fakes/fake_scheduler.h"
#include "app/tests/core/fakes/manual_gate.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "app/tests/core/fakes/scripted_http_server.h"
#include "uiruntime/tests/support/event_wait.h"

namespace app {
namespace {

using namespace std::chrono_literals;
using Severity = ServiceOutageSeverity;

// Only the message and the severity vary between the monitor's tests, so the other fields are
// fixed here.
ServiceOutage notice(const char* message, Severity severity) {
  return ServiceOutage(ServiceOutageFields{.message = toText(message),
                                           .severity = severity,
                                           .isPersistent = false,
                                           .actionUrl = std::nullopt,
                                           .actionLabel = std::nullopt});
}

// A notice needs is_active to be true and a message that isn't empty; otherwise the reply means no
// outage. Severity is read without regard to case, so MAJOR gives major, and a word it doesn't
// know gives unknown and keeps the notice. A null label counts as absent.
TEST(ServiceOutageTest, ARepliesNoticeFollowsItsKeysAndTheirKinds) {
  const auto read = [](const char* json) { return outageFromReply(base::parse_json(json)); };
  EXPECT_FALSE(read(R"({"is_active": true, "message": ""})"));
  EXPECT_FALSE(read(R"({"is_active": false, "message": "Down"})"));
  EXPECT_FALSE(read(R"({})"));

  const std::optional<ServiceOutage> major = read(
      R"({"is_active": true, "message": "Slow transcription", "severity": "MAJOR", "action_url": "http://status.example.test", "action_label": null})");
  // An ASSERT, because the lines below dereference the optional.
  ASSERT_TRUE(major);
  EXPECT_EQ((*major)->severity, Severity::major);
  EXPECT_EQ(toUtf8((*major)->message), "Slow transcription");
  EXPECT_FALSE((*major)->actionLabel);
  // Kept, but never offered: not https.
  EXPECT_EQ((*major)->actionUrl, std::optional<Text>(toText("http://status.example.test")));
  EXPECT_FALSE(actionUri(*major));

  const std::optional<ServiceOutage> linked = read(
      R"({"is_active": true, "is_persistent_banner": true, "message": "Down", "severity": "meltdown", "action_url": "https://status.example.test/x"})");
  ASSERT_TRUE(linked);
  EXPECT_EQ((*linked)->severity, Severity::unknown);
  EXPECT_TRUE((*linked)->isPersistent);
  ASSERT_TRUE(actionUri(*linked));
  EXPECT_EQ(actionUri(*linked)->host().toStdString(), "status.example.test");
  // Any link that parses with the https scheme is offered.
  const std::optional<ServiceOutage> bare =
      read(R"({"is_active": true, "message": "Down", "action_url": "https:status-page"})");
  ASSERT_TRUE(bare);
  EXPECT_TRUE(actionUri(*bare));

  // A key may be missing, as severity is in the reply above, but a value of the wrong kind is an
  // error and isn't read as no outage. The same goes for a reply that isn't an object.
  for (const char* wrong : {R"({"is_active": "true", "message": "Down"})", R"({"is_active": true, "message": 3})",
                            R"({"is_active": true, "message": "Down", "severity": ["major"]})", R"([1])"}) {
    EXPECT_THROW(read(wrong), std::invalid_argument) << wrong;
  }
}

TEST(ServiceOutageTest, TheRequestNamesTheDeviceAndVersionAndAnEmptyReplyFails) {
  test::ScriptedHttpServer server;
  QNetworkAccessManager network;
  HttpClientSettings settings;
  settings.baseUrl = server.baseUrl();
  HttpClient client(settings, network);
  test::RecordedLogging log;
  ErrorMapper mapper(log.service);
  ApiRunner runner(mapper, log.service);
  ServiceOutageApi api(client);
  // The version as the resolve request sends it.
  ServiceOutageRepository repository(api, runner, " 0.6.82-dogfood+7 ");

  // The repository was given a version with spaces around it, a suffix and a build number. What
  // reaches the query is 0.6.82: trimmed and cut before the dash.
  const std::string path = std::string(kOutagePath) + "?device_type=DAREDUZIV_DESKTOP&app_version=0.6.82";
  server.script(path, {.status = 200,
                              .body = R"({"is_active": true, "message": "Down", "severity": "critical"})",
                              .delayMs = 0,
                              .closeWithoutReply = false,
                              .location = {}});
  std::optional<Outcome<std::optional<ServiceOutage>>> fetched =
      uiruntime::testing::awaitTask(repository.fetchCurrentOutage());
  // The layers are checked from the outside in: the wait's optional, the outcome, then the
  // optional notice. Each one has to hold before the next can be opened.
  ASSERT_TRUE(fetched);
  ASSERT_TRUE(fetched->ok());
  ASSERT_TRUE(fetched->value());
  EXPECT_EQ((*fetched->value())->severity, Severity::critical);
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].method, "GET");
  EXPECT_EQ(server.requests()[0].path, path);

  // A 200 with no body has to be a failure and not an empty notice. The monitor keeps its last
  // state on a failure but clears it on an empty notice, so mixing them up would take down a
  // notice during an outage.
  server.script(path,
                {.status = 200, .body = "", .delayMs = 0, .closeWithoutReply = false, .location = {}});
  fetched = uiruntime::testing::awaitTask(repository.fetchCurrentOutage());
  ASSERT_TRUE(fetched);
  EXPECT_FALSE(fetched->ok());
}

// A source whose fetches end when the test says, each with its answer.
class HeldSource final : public OutageSource {
 public:
  // The coroutine stays suspended while further fetches add to both containers, so it keeps a
  // pointer to the gate, which the unique_ptr holds at a fixed address, and an index for the
  // answer. A reference into the vector could dangle after it grows.
  QCoro::Task<Outcome<std::optional<ServiceOutage>>> fetchCurrentOutage() override {
    held_.emplace_back(std::make_unique<test::ManualGate>());
    test::ManualGate* gate = held_.back().get();
    answers_.emplace_back();
    const std::size_t index = answers_.size() - 1;
    co_await gate->wait();
    co_return answers_[index].value_or(Outcome<std::optional<ServiceOutage>>(std::optional<ServiceOutage>()));
  }
  // Ends fetch `index` (in start order) with `answer`.
  void end(std::size_t index, Outcome<std::optional<ServiceOutage>> answer) {
    // The answer is stored before the gate opens. Opening resumes the waiting fetch, which reads
    // its answer straight away and would otherwise find the default, no notice.
    answers_.at(index) = std::move(answer);
    held_.at(index)->open();
  }
  // Ends every fetch still held, with no notice: a fetch left waiting at
  // the end of a case would never finish.
  void endAll() {
    for (std::size_t i = 0; i < held_.size(); ++i) {
      // Fetches that have already ended are skipped, so their answers aren't replaced.
      if (held_[i]->waiting()) end(i, std::optional<ServiceOutage>());
    }
  }
  // Counts ended fetches too, so the value is also the index that the next fetch will get.
  std::size_t started() const { return held_.size(); }

 private:
  std::vector<std::unique_ptr<test::ManualGate>> held_;
  std::deque<std::optional<Outcome<std::optional<ServiceOutage>>>> answers_;
};

struct MonitorRig {
  HeldSource source;
  test::FakeScheduler scheduler;
  DetachedTasks tasks;
  test::RecordedLogging log;
  // The monitor's clock is the fake scheduler's time, so its ten-second limit and its periodic
  // timer agree.
  ServiceOutageMonitor monitor{source, scheduler, tasks,
                               [this] { return std::chrono::steady_clock::time_point(scheduler.now()); },
                               log.service};

  // A destructor's body runs before the members are destroyed, so the held fetches finish while
  // the monitor, the tasks and the log still exist.
  ~MonitorRig() { source.endAll(); }
  void at(std::chrono::milliseconds when) { scheduler.advance(when - scheduler.now()); }
};

TEST(ServiceOutageMonitorTest, FetchesAtStartEveryTwoMinutesAndOnTroubleAtMostOnceInTenSeconds) {
  MonitorRig rig;
  // Building the monitor fetches nothing; the first fetch is queued and starts when the scheduler
  // runs.
  EXPECT_EQ(rig.source.started(), 0u);
  rig.at(0ms);
  ASSERT_EQ(rig.source.started(), 1u);
  rig.source.end(0, std::optional<ServiceOutage>());
  rig.at(30s);
  rig.monitor.trigger();
  rig.at(33s);
  // Three seconds after the last fetch, so this trigger is dropped and the count stays at 2. The
  // one at 42 s comes 12 s after that fetch and goes through, although the fetch from 30 s is
  // still waiting: an unfinished fetch doesn't block a new one.
  rig.monitor.trigger();
  EXPECT_EQ(rig.source.started(), 2u);
  rig.at(42s);
  rig.monitor.trigger();
  EXPECT_EQ(rig.source.started(), 3u);
  // The period runs from the start, whatever else fetched.
  rig.at(120s);
  EXPECT_EQ(rig.source.started(), 4u);
  rig.at(240s);
  EXPECT_EQ(rig.source.started(), 5u);
}

TEST(ServiceOutageMonitorTest, OfOverlappingFetchesTheLastStartedSetsTheNoticeAndAFailureKeepsIt) {
  MonitorRig rig;
  rig.at(0ms);
  rig.source.end(0, std::optional<ServiceOutage>(notice("Down", Severity::critical)));
  ASSERT_TRUE(rig.monitor.state());

  // The periodic fetch is slow; a trigger's fetch starts after it and
  // finds the outage over.
  rig.at(120s);
  ASSERT_EQ(rig.source.started(), 2u);
  // Eleven seconds after the periodic fetch, just past the limit on triggers, so a second fetch
  // starts beside the one still held.
  rig.at(131s);
  rig.monitor.trigger();
  ASSERT_EQ(rig.source.started(), 3u);
  rig.source.end(2, std::optional<ServiceOutage>());
  EXPECT_FALSE(rig.monitor.state());
  // This fetch started earlier than the one that cleared the notice, so its older answer must not
  // bring the notice back.
  rig.source.end(1, std::optional<ServiceOutage>(notice("Down", Severity::critical)));
  EXPECT_FALSE(rig.monitor.state());

  rig.at(240s);
  // The state is already empty, so keeping it means it stays empty. The failure leaves a single
  // warning that names its category.
  rig.source.end(3, Outcome<std::optional<ServiceOutage>>(makeFailure<NetworkFailure>("offline")));
  EXPECT_FALSE(rig.monitor.state());
  EXPECT_EQ(rig.log.messages("ServiceOutage", LogLevel::warning),
            (std::vector<std::string>{"Outage check failed, keeping last state. category=network"}));

  // An earlier fetch's answer still counts while the later one has not
  // answered, and stays when that one fails, whichever ends first.
  for (const bool earlierFirst : {true, false}) {
    SCOPED_TRACE(earlierFirst ? "the earlier fetch ends first" : "the later fetch fails first");
    // The count so far is the index of the next fetch, so earlier stands for the periodic fetch
    // and earlier + 1 for the trigger's.
    const std::size_t earlier = rig.source.started();
    // The first pass goes from 240 s to 360 s and triggers at 371 s. The second goes to 491 s,
    // with the periodic fetch at 480 s, and triggers at 502 s. In both, exactly one periodic fetch
    // falls in the step and the trigger is more than 10 s after it.
    rig.at(rig.scheduler.now() + 120s);
    rig.at(rig.scheduler.now() + 11s);
    rig.monitor.trigger();
    ASSERT_EQ(rig.source.started(), earlier + 2);
    const auto failed = Outcome<std::optional<ServiceOutage>>(makeFailure<NetworkFailure>("offline"));
    // The text differs between the passes, so the second can't succeed on the notice the first one
    // left behind.
    const auto down = std::optional<ServiceOutage>(notice(earlierFirst ? "Down" : "Slow", Severity::major));
    if (earlierFirst) {
      rig.source.end(earlier, down);
      ASSERT_TRUE(rig.monitor.state());
      rig.source.end(earlier + 1, failed);
    } else {
      // The later fetch has failed, so it doesn't outrank the earlier one, whose answer must still
      // be taken when it comes.
      rig.source.end(earlier + 1, failed);
      rig.source.end(earlier, down);
    }
    ASSERT_TRUE(rig.monitor.state());
    EXPECT_EQ((*rig.monitor.state())->message, (*down)->message);
  }
}

// The restored notice appears when a severe notice is followed by none. Critical and warning count
// as severe, and so does major in the second part; normal and celebration end without it.
TEST(OutageBannerNotifierTest, ASevereOutageEndingShowsRestoredForFiveSeconds) {
  struct Case {
    const char* name;
    Severity ended;
    bool restored;
  };
  for (const Case& c : {Case{"critical", Severity::critical, true}, Case{"warning", Severity::warning, true},
                        Case{"normal", Severity::normal, false}, Case{"celebration", Severity::celebration, false}}) {
    SCOPED_TRACE(c.name);
    MonitorRig rig;
    int cleared = 0;
    OutageBannerNotifier restored(rig.monitor, rig.scheduler, [&] { ++cleared; });
    rig.at(0ms);
    rig.source.end(0, std::optional<ServiceOutage>(notice("Notice", c.ended)));
    rig.at(120s);
    // The outage ends at 120 s, so the restored notice runs until 125 s. The checks at 1 ms before
    // and at the mark itself fix that length.
    rig.source.end(1, std::optional<ServiceOutage>());
    EXPECT_EQ(restored.state(), c.restored);
    // The callback runs once as the outage ends, not when the five seconds are over, and not at
    // all for a notice that wasn't severe.
    EXPECT_EQ(cleared, c.restored ? 1 : 0);
    rig.at(125s - 1ms);
    EXPECT_EQ(restored.state(), c.restored);
    rig.at(125s);
    EXPECT_FALSE(restored.state());
  }
  // A new notice ends it early.
  MonitorRig rig;
  // The callback may be left empty.
  OutageBannerNotifier restored(rig.monitor, rig.scheduler, {});
  rig.at(0ms);
  rig.source.end(0, std::optional<ServiceOutage>(notice("Down", Severity::major)));
  rig.at(120s);
  rig.source.end(1, std::optional<ServiceOutage>());
  ASSERT_TRUE(restored.state());
  rig.at(122s);
  // Calls refresh directly, because a trigger 2 s after the periodic fetch would be dropped by the
  // ten-second limit. The coroutine starts at once and waits at its gate, so fetch 2 exists when
  // the next line ends it.
  QCoro::Task<> again = rig.monitor.refresh();
  rig.source.end(2, std::optional<ServiceOutage>(notice("Slow", Severity::minor)));
  // Even a minor notice ends the restored one, 3 s before its time, so the two aren't shown
  // together.
  EXPECT_FALSE(restored.state());
  EXPECT_EQ(toUtf8(restoredNotice()->message), "System restored - all functions back to normal");
}

TEST(OutageBannerNotifierTest, HideEndsTheRestoredNoticeAndItsTimer) {
  MonitorRig rig;
  OutageBannerNotifier restored(rig.monitor, rig.scheduler, {});
  std::vector<bool> seen;
  // Adding the listener doesn't report the current state: the list compared at the end begins with
  // true and not with an initial false.
  restored.listen([&](bool shown) { seen.push_back(shown); });
  rig.at(0ms);
  rig.source.end(0, std::optional<ServiceOutage>(notice("Down", Severity::critical)));
  rig.at(120s);
  rig.source.end(1, std::optional<ServiceOutage>());
  ASSERT_TRUE(restored.state());
  rig.at(121s);
  // Hidden 1 s into the five, so the timer would still have been due at 125 s.
  restored.hide();
  EXPECT_FALSE(restored.state());
  restored.hide();
  // Past the 125 s mark, so a timer that hide had left running would have had its chance to
  // publish another change.
  rig.at(130s);
  EXPECT_FALSE(restored.state());
  EXPECT_EQ(seen, (std::vector<bool>{true, false})) << "a second hide and the 5 s mark change nothing";
}

}  // namespace
}  // namespace app
