#pragma once
// Coarse usage analytics: each event is handed to the analytics clients,
// then kept in the signed-in account's local store until a sync in which
// every ready client flushed. No analytics vendor is built in: the one
// client logs each event's type.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include <qcoro/qcorotask.h>

#include "app/core/failures/failures.h"
#include "app/core/time/restartable_timer.h"
#include "app/store/db/entities.h"
#include "app/store/db/user_scoped_box.h"
#include "app/store/records/analytics_records.h"
#include "app/telemetry/analytics.h"
#include "base/json.h"

namespace app {

class DetachedTasks;
class LoggingService;

AnalyticsEventEntity analyticsEventEntityOf(const AnalyticsEvent& event);

class AnalyticsRepository {
 public:
  AnalyticsRepository(UserScopedBox<AnalyticsEventEntity>& box, LoggingService& logging)
      : box_(box), logging_(logging) {}

  // The account's stored events in storage order; a stored type name no
  // type has reads as errorOccurred.
  Outcome<std::vector<AnalyticsEvent>> getPendingEvents();
  // Every stored row removed; how many.
  Outcome<std::int64_t> removeAllEvents();
  // Fails with "Failed to save analytics event: <error>", after logging
  // the error report; nobody signed in is such a failure.
  Outcome<Unit> saveEvent(const AnalyticsEvent& event);

 private:
  UserScopedBox<AnalyticsEventEntity>& box_;
  LoggingService& logging_;
};

class AnalyticsClient {
 public:
  virtual ~AnalyticsClient() = default;
  virtual QCoro::Task<bool> isReady() = 0;
  // Each tracked event; may throw.
  virtual void onEvent(const AnalyticsEvent& event) = 0;
  // True when what the client holds went out.
  virtual QCoro::Task<bool> flush() = 0;
};

// Logs each event's type at debug level; always ready, nothing to flush.
class LoggingAnalyticsClient final : public AnalyticsClient {
 public:
  explicit LoggingAnalyticsClient(LoggingService& logging) : logging_(logging) {}
  QCoro::Task<bool> isReady() override;
  void onEvent(const AnalyticsEvent& event) override;
  QCoro::Task<bool> flush() override;

 private:
  LoggingService& logging_;
};

class StoredAnalyticsService final : public AnalyticsService {
 public:
  static constexpr std::chrono::seconds kSyncInterval{60};

  StoredAnalyticsService(AnalyticsRepository& repository, std::vector<std::shared_ptr<AnalyticsClient>> clients,
                         LoggingService& logging, std::function<bool()> hasStoredLogin, const WallClock& clock,
                         Scheduler& scheduler, DetachedTasks& tasks);
  ~StoredAnalyticsService() override;

  void track(std::string_view action, const base::Json& properties) override;
  // Hands the event to each client, then stores it. Never throws.
  void trackEvent(const AnalyticsEvent& event) override;
  // One upload round; a round under way makes this one return at once.
  QCoro::Task<> sync();

 private:
  void armSync();
  QCoro::Task<> syncRound();

  AnalyticsRepository& repository_;
  std::vector<std::shared_ptr<AnalyticsClient>> clients_;
  LoggingService& logging_;
  std::function<bool()> has_stored_login_;
  const WallClock& clock_;
  DetachedTasks& tasks_;
  RestartableTimer sync_timer_;
  bool syncing_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace app
