#include "app/telemetry/analytics_service.h"

#include <exception>
#include <string>
#include <utility>

#include "app/core/logging/logging_service.h"
#include "app/core/time/detached_tasks.h"
#include "app/store/records/clock.h"
#include "base/failure.h"

namespace app {
namespace {

constexpr std::string_view kTag = "Analytics";

std::string typeName(const AnalyticsEvent& event) { return std::string(memberName(event->type)); }

}  // namespace

AnalyticsEventEntity analyticsEventEntityOf(const AnalyticsEvent& event) {
  AnalyticsEventEntity row;
  row.eventType = toText(typeName(event));
  row.timestamp = event->timestamp;
  row.propertiesJson =
      (event->properties.get().is_object() ? event->properties.get() : base::Json::object()).dump();
  return row;
}

Outcome<std::vector<AnalyticsEvent>> AnalyticsRepository::getPendingEvents() {
  std::exception_ptr failure;
  try {
    std::vector<AnalyticsEvent> events;
    for (const AnalyticsEventEntity& row : box_.query().find()) {
      base::Json properties = base::parse_json(row.propertiesJson);
      if (properties.is_null()) properties = base::Json::object();
      if (!properties.is_object()) throw std::runtime_error("analytics properties are not an object");
      events.push_back(AnalyticsEvent(
          {.type = memberByName<AnalyticsEventType>(toUtf8(row.eventType)).value_or(AnalyticsEventType::errorOccurred),
           .timestamp = row.timestamp,
           .properties = JsonMap(std::move(properties))}));
    }
    return events;
  } catch (...) {
    failure = std::current_exception();
  }
  logging_.error("Failed to get pending events", kTag,
                 LogDetails{.code = {}, .context = {}, .data = {}, .error = failure, .stackTrace = {}});
  return makeFailure<UnknownFailure>("Failed to get pending events: " + base::failure_message(failure));
}

Outcome<std::int64_t> AnalyticsRepository::removeAllEvents() {
  std::exception_ptr failure;
  try {
    return box_.removeAll();
  } catch (...) {
    failure = std::current_exception();
  }
  logging_.error("Failed to get pending count", kTag,
                 LogDetails{.code = {}, .context = {}, .data = {}, .error = failure, .stackTrace = {}});
  return makeFailure<UnknownFailure>("Failed to get pending count: " + base::failure_message(failure));
}

Outcome<Unit> AnalyticsRepository::saveEvent(const AnalyticsEvent& event) {
  std::exception_ptr failure;
  try {
    AnalyticsEventEntity row = analyticsEventEntityOf(event);
    box_.put(row);
    logging_.debug("Saved analytics event: " + typeName(event), kTag);
    return Unit{};
  } catch (...) {
    failure = std::current_exception();
  }
  logging_.error("Failed to save analytics event", kTag,
                 LogDetails{.code = "analytics_event_save_failed",
                            .context = {{"source", "local"}, {"entity", "analytics_event"}},
                            .data = {},
                            .error = failure,
                            .stackTrace = {}});
  return makeFailure<UnknownFailure>("Failed to save analytics event: " + base::failure_message(failure));
}

QCoro::Task<bool> LoggingAnalyticsClient::isReady() { co_return true; }

void LoggingAnalyticsClient::onEvent(const AnalyticsEvent& event) {
  // The type only: properties may describe what the user did.
  logging_.debug("Analytics event: " + typeName(event), kTag);
}

QCoro::Task<bool> LoggingAnalyticsClient::flush() { co_return true; }

StoredAnalyticsService::StoredAnalyticsService(AnalyticsRepository& repository,
                                               std::vector<std::shared_ptr<AnalyticsClient>> clients,
                                               LoggingService& logging, std::function<bool()> hasStoredLogin,
                                               const WallClock& clock, Scheduler& scheduler, DetachedTasks& tasks)
    : repository_(repository),
      clients_(std::move(clients)),
      logging_(logging),
      has_stored_login_(std::move(hasStoredLogin)),
      clock_(clock),
      tasks_(tasks),
      sync_timer_(scheduler) {
  armSync();
  logging_.debug("Started periodic sync (every 60s)", kTag);
}

StoredAnalyticsService::~StoredAnalyticsService() { *alive_ = false; }

void StoredAnalyticsService::armSync() {
  sync_timer_.start(kSyncInterval, [this, alive = alive_] {
    if (!*alive) return;
    armSync();
    tasks_.spawn([this, alive]() -> QCoro::Task<> {
      if (!*alive) co_return;
      QCoro::Task<> syncing = sync();
      co_await std::move(syncing);
    });
  });
}

void StoredAnalyticsService::track(std::string_view action, const base::Json& properties) {
  const AnalyticsEventType type =
      memberByName<AnalyticsEventType>(action).value_or(AnalyticsEventType::errorOccurred);
  trackEvent(analyticsEventNow(type, clock_, JsonMap(properties.is_object() ? properties : base::Json::object())));
}

void StoredAnalyticsService::trackEvent(const AnalyticsEvent& event) {
  for (const std::shared_ptr<AnalyticsClient>& client : clients_) {
    try {
      client->onEvent(event);
    } catch (...) {
      logging_.debug("Client log failed: " + base::failure_message(std::current_exception()), kTag);
    }
  }
  const Outcome<Unit> saved = repository_.saveEvent(event);
  if (!saved.ok()) {
    logging_.warning("Failed to buffer event: " + toUtf8(saved.failure().message()), kTag, LogDetails{});
  }
}

QCoro::Task<> StoredAnalyticsService::sync() {
  if (syncing_) co_return;
  syncing_ = true;
  const std::shared_ptr<bool> alive = alive_;
  std::exception_ptr failure;
  try {
    QCoro::Task<> round = syncRound();
    co_await std::move(round);
  } catch (...) {
    failure = std::current_exception();
  }
  if (*alive) syncing_ = false;
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<> StoredAnalyticsService::syncRound() {
  if (!has_stored_login_ || !has_stored_login_()) {
    logging_.debug("User not authenticated, skipping analytics sync", kTag);
    co_return;
  }
  bool anyReady = false;
  for (const std::shared_ptr<AnalyticsClient>& client : clients_) {
    QCoro::Task<bool> asking = client->isReady();
    const bool ready = co_await std::move(asking);
    anyReady = anyReady || ready;
  }
  if (!anyReady) {
    logging_.debug("No analytics clients ready, skipping sync", kTag);
    co_return;
  }
  const Outcome<std::vector<AnalyticsEvent>> pending = repository_.getPendingEvents();
  if (!pending.ok()) {
    logging_.warning("Failed to get pending events: " + toUtf8(pending.failure().message()), kTag, LogDetails{});
    co_return;
  }
  if (pending.value().empty()) co_return;
  logging_.debug("Syncing " + std::to_string(pending.value().size()) + " pending events", kTag);
  bool complete = true;
  for (const std::shared_ptr<AnalyticsClient>& client : clients_) {
    QCoro::Task<bool> asking = client->isReady();
    const bool ready = co_await std::move(asking);
    if (!ready) continue;
    QCoro::Task<bool> flushing = client->flush();
    const bool flushed = co_await std::move(flushing);
    complete = complete && flushed;
  }
  if (!complete) co_return;
  const Outcome<std::int64_t> removed = repository_.removeAllEvents();
  if (removed.ok() && removed.value() > 0) {
    logging_.info("Synced " + std::to_string(removed.value()) + " events successfully", kTag);
  }
}

}  // namespace app
