// Usage analytics over a real account-scoped store: each event handed to
// the clients and stored, its forms, the failed save that the dictation
// carries on past, and the sync that removes the rows only when every
// ready client flushed.
#include "app/telemetry/analytics_service.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/time/detached_tasks.h"
#include "app/tests/core/fakes/fake_scheduler.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "app/tests/store/db/support/signed_in_store.h"
#include "uiruntime/tests/support/event_wait.h"

namespace app::test {
namespace {

using namespace std::chrono_literals;

class FixedClock final : public WallClock {
 public:
  TimePoint now() const override { return TimePoint::local(1'700'000'000'000'000); }
};

class ScriptedClient final : public AnalyticsClient {
 public:
  QCoro::Task<bool> isReady() override { co_return ready; }
  void onEvent(const AnalyticsEvent& event) override {
    if (throwOnEvent) throw std::runtime_error("client down");
    received.push_back(std::string(memberName(event->type)));
  }
  QCoro::Task<bool> flush() override {
    ++flushes;
    co_return flushSucceeds;
  }
  bool ready = true;
  bool flushSucceeds = true;
  bool throwOnEvent = false;
  int flushes = 0;
  std::vector<std::string> received;
};

struct AnalyticsWorld {
  AnalyticsWorld() { store.signIn(41); }
  struct OpenedStore : SignedInStore {
    OpenedStore() { init(); }
  };
  OpenedStore store;
  UserScopedBox<AnalyticsEventEntity> rows{store.store, store.secure, &store.recovery};
  RecordedLogging log;
  AnalyticsRepository repository{rows, log.service};
  std::shared_ptr<ScriptedClient> first = std::make_shared<ScriptedClient>();
  std::shared_ptr<ScriptedClient> second = std::make_shared<ScriptedClient>();
  FixedClock clock;
  FakeScheduler scheduler;
  DetachedTasks tasks;
  StoredAnalyticsService service{repository,
                                 {first, second},
                                 log.service,
                                 [this] { return store.secure.accountId().has_value(); },
                                 clock,
                                 scheduler,
                                 tasks};

  std::size_t stored() { return repository.getPendingEvents().value().size(); }
  void drain() { uiruntime::testing::waitUntil([&] { return tasks.running() == 0; }); }
  bool logged(LogLevel level, const std::string& message) const {
    const std::vector<std::string> lines = log.messages("Analytics", level);
    return std::find(lines.begin(), lines.end(), message) != lines.end();
  }
};

TEST(AnalyticsServiceTest, AnEventGoesToEachClientAndIsStoredInItsForms) {
  AnalyticsWorld world;
  world.second->throwOnEvent = true;
  world.service.track("dareduzivError", base::Json{{"error_type", "cancelled"}});
  world.service.track("hotkeyReset", base::Json::object());
  world.service.track("noSuchEvent", base::Json::object());

  EXPECT_EQ(world.first->received, (std::vector<std::string>{"dareduzivError", "hotkeyReset", "errorOccurred"}));
  // A failing client costs neither the others nor the stored row.
  EXPECT_TRUE(world.logged(LogLevel::fine, "Client log failed: client down"));
  EXPECT_TRUE(world.logged(LogLevel::fine, "Saved analytics event: dareduzivError"));
  const std::vector<AnalyticsEvent> pending = world.repository.getPendingEvents().value();
  ASSERT_EQ(pending.size(), 3u);
  EXPECT_EQ(analyticsEventEntityOf(pending[0]).eventType, U"dareduzivError");
  EXPECT_EQ(analyticsEventEntityOf(pending[0]).propertiesJson, R"({"error_type":"cancelled"})");
  EXPECT_EQ(analyticsEventEntityOf(pending[1]).propertiesJson, "{}");

  // A row whose type name is no longer known reads as errorOccurred.
  AnalyticsEventEntity retired;
  retired.eventType = U"retiredEvent";
  retired.propertiesJson = "null";
  world.rows.put(retired);
  EXPECT_EQ(world.repository.getPendingEvents().value().back()->type, AnalyticsEventType::errorOccurred);
}

TEST(AnalyticsServiceTest, ASaveWithNobodySignedInIsReportedAndTheCallerCarriesOn) {
  AnalyticsWorld world;
  world.store.secure.delete_("tarvik_account_id");
  world.service.track("dareduzivError", base::Json{{"error_type", "cancelled"}});
  EXPECT_EQ(world.first->received.size(), 1u);
  const std::vector<LogRecord>& records = world.log.records();
  const auto report = std::find_if(records.begin(), records.end(), [](const LogRecord& record) {
    return record.message == "Failed to save analytics event";
  });
  ASSERT_NE(report, records.end());
  EXPECT_EQ(report->level, LogLevel::severe);
  EXPECT_TRUE(world.logged(LogLevel::warning,
                           "Failed to buffer event: Failed to save analytics event: No authenticated user - cannot "
                           "access user-scoped data"));
}

TEST(AnalyticsServiceTest, AnEventsJsonFormNamesItsTypeTimeAndPropertiesInOrder) {
  const FixedClock clock;
  const base::Json cancelled = toJson(dareduzivErrorEvent("cancelled", clock));
  EXPECT_EQ(cancelled.dump(),
            R"({"type":"dareduzivError","timestamp":")" + cancelled["timestamp"].get<std::string>() +
                R"(","properties":{"error_type":"cancelled"}})");
  // The time is the local time the event was made at, read back whole.
  const std::optional<TimePoint> stamped = TimePoint::parseIso8601(cancelled["timestamp"].get<std::string>());
  ASSERT_TRUE(stamped.has_value());
  EXPECT_EQ(*stamped, clock.now());

  const base::Json bare = toJson(analyticsEventNow(AnalyticsEventType::appLaunched, clock));
  EXPECT_EQ(bare["type"], "appLaunched");
  EXPECT_EQ(bare["properties"], base::Json::object());
}

TEST(AnalyticsServiceTest, AnEventMadeByItsCallerIsHandedOnAndStoredAsItIs) {
  AnalyticsWorld world;
  const TimePoint earlier = TimePoint::local(1'600'000'000'000'000);
  world.service.trackEvent(AnalyticsEvent({.type = AnalyticsEventType::dareduzivError,
                                           .timestamp = earlier,
                                           .properties = JsonMap(base::Json{{"error_type", "stt_terminal_failure"}})}));
  EXPECT_EQ(world.first->received, (std::vector<std::string>{"dareduzivError"}));
  const std::vector<AnalyticsEvent> pending = world.repository.getPendingEvents().value();
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0]->timestamp.microsecondsSinceEpoch(), earlier.microsecondsSinceEpoch());
  EXPECT_EQ(analyticsEventEntityOf(pending[0]).propertiesJson, R"({"error_type":"stt_terminal_failure"})");
}

TEST(AnalyticsServiceTest, TheMinuteSyncRemovesTheRowsOnlyWhenEveryReadyClientFlushed) {
  AnalyticsWorld world;
  world.service.track("hotkeyReset", base::Json::object());
  world.service.track("hotkeyReset", base::Json::object());

  // A client not ready is not asked to flush; one that fails keeps the rows.
  world.second->ready = false;
  world.first->flushSucceeds = false;
  world.scheduler.advance(60s);
  world.drain();
  EXPECT_EQ(world.first->flushes, 1);
  EXPECT_EQ(world.second->flushes, 0);
  EXPECT_EQ(world.stored(), 2u);
  EXPECT_TRUE(world.logged(LogLevel::fine, "Syncing 2 pending events"));

  world.first->flushSucceeds = true;
  world.scheduler.advance(60s);
  world.drain();
  EXPECT_EQ(world.stored(), 0u);
  EXPECT_TRUE(world.logged(LogLevel::info, "Synced 2 events successfully"));

  // Nothing stored: no flush at all.
  world.scheduler.advance(60s);
  world.drain();
  EXPECT_EQ(world.first->flushes, 2);
}

TEST(AnalyticsServiceTest, SignedOutOrWithoutAReadyClientTheSyncUploadsNothing) {
  AnalyticsWorld world;
  world.service.track("hotkeyReset", base::Json::object());
  world.first->ready = false;
  world.second->ready = false;
  world.scheduler.advance(60s);
  world.drain();
  EXPECT_TRUE(world.logged(LogLevel::fine, "No analytics clients ready, skipping sync"));

  world.first->ready = true;
  world.store.secure.delete_("tarvik_account_id");
  world.scheduler.advance(60s);
  world.drain();
  EXPECT_TRUE(world.logged(LogLevel::fine, "User not authenticated, skipping analytics sync"));
  EXPECT_EQ(world.first->flushes, 0);
  world.store.signIn(41);
  EXPECT_EQ(world.stored(), 1u);
}

}  // namespace
}  // namespace app::test
