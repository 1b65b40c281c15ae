#include "app/telemetry/dareduziv_event_service.h"

#include <QUuid>

#include <exception>
#include <utility>

#include "app/core/http/http_client.h"
#include "app/core/http/http_error.h"
#include "app/core/http/interceptors.h"
#include "app/core/logging/logging_service.h"
#include "app/core/time/detached_tasks.h"
#include "app/telemetry/session_event_payloads.h"

namespace app {
namespace {

constexpr std::string_view kTag = "DareduzivEvent";

LogDetails withError(std::exception_ptr error) {
  return LogDetails{.code = std::nullopt, .context = {}, .data = {}, .error = std::move(error), .stackTrace = std::nullopt};
}

}  // namespace

QCoro::Task<EventReply> HttpEventPoster::post(base::Json envelope) {
  HttpRequest request{.method = "POST",
                      .path = std::string(kTrackingPath),
                      .headers = {},
                      .body = envelope.dump(),
                      .networkTimingStart = {}};
  QCoro::Task<HttpResponse> sending = client_.send(std::move(request));
  const HttpResponse response = co_await std::move(sending);
  co_return EventReply{.status = response.status, .body = response.body};
}

std::string newAppSessionId() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString(); }

DareduzivEventService::DareduzivEventService(LoggingService& logging, const AppEnvironment& environment,
                                             AccountId accountId, std::shared_ptr<EventPoster> poster,
                                             Scheduler& scheduler, DetachedTasks& tasks, std::string appSessionId)
    : logging_(logging),
      environment_(environment),
      account_id_(std::move(accountId)),
      poster_(std::move(poster)),
      tasks_(tasks),
      app_session_id_(std::move(appSessionId)),
      version_(environment.settings().version),
      retry_(scheduler) {
  logging.debug("App session ID: " + app_session_id_, kTag);
  logging.debug("Using compile-time version: " + version_, kTag);
}

DareduzivEventService::~DareduzivEventService() { *alive_ = false; }

std::string DareduzivEventService::startDareduzivSession(const std::string& uuid) {
  current_session_ = uuid;
  logging_.debug("Started dictation session: " + uuid, kTag);
  return uuid;
}

void DareduzivEventService::endDareduzivSession(const std::optional<std::string>& uuid) {
  if (uuid && *uuid != current_session_) {
    logging_.debug("Skipping endDareduzivSession for " + *uuid + " — current is " + current_session_.value_or("null"),
                   kTag);
    return;
  }
  logging_.debug("Ended dictation session: " + current_session_.value_or("null"), kTag);
  current_session_.reset();
}

void DareduzivEventService::track(std::string_view action, const base::Json& payload) {
  send(DareduzivEvent(std::string(action), payload, current_session_, std::chrono::system_clock::now()));
}

bool DareduzivEventService::firstFor(std::optional<std::string>& last, const std::string& uuid,
                                     std::string_view action) {
  if (last == uuid) {
    logging_.debug(std::string(action) + " already sent for " + uuid + " — skipping", kTag);
    return false;
  }
  last = uuid;
  return true;
}

void DareduzivEventService::trackSessionSummary(std::int64_t characterCount, std::int64_t durationMs,
                                                const std::string& uuid, const SessionStats& stats,
                                                std::int64_t wordCount) {
  if (!firstFor(last_summary_, uuid, "SESSION_SUMMARY")) return;
  send(DareduzivEvent("SESSION_SUMMARY", sessionSummaryPayload(characterCount, durationMs, stats, wordCount), uuid,
                      std::chrono::system_clock::now()));
}

void DareduzivEventService::sendSessionDiagnostics(const SessionDiagnostics& diagnostics, const std::string& uuid,
                                                  const std::optional<DiagnosticResultSummary>& systemCheck) {
  if (!firstFor(last_diagnostics_, uuid, "SESSION_DIAGNOSTICS")) return;
  send(DareduzivEvent("SESSION_DIAGNOSTICS", sessionDiagnosticsPayload(diagnostics, systemCheck), uuid,
                      std::chrono::system_clock::now()));
}

void DareduzivEventService::sendTurnLifecycle(const JsonMap& arm, const std::vector<JsonMap>& rows,
                                              const std::string& uuid) {
  if (rows.empty()) return;
  if (!firstFor(last_turn_lifecycle_, uuid, "TURN_LIFECYCLE")) return;
  for (base::Json& payload : turnLifecyclePayloads(arm, rows)) {
    send(DareduzivEvent("TURN_LIFECYCLE", std::move(payload), uuid, std::chrono::system_clock::now()));
  }
}

void DareduzivEventService::send(const DareduzivEvent& event) {
  // The tag and action only: payloads carry dictated text.
  logging_.info(event.tag() + " - " + event.action(), kTag);
  tasks_.spawn([this, event, alive = alive_]() -> QCoro::Task<> {
    if (!*alive) co_return;
    QCoro::Task<> posting = post(event, true);
    co_await std::move(posting);
  });
}

std::vector<DareduzivEvent> DareduzivEventService::buffered() const {
  std::vector<DareduzivEvent> events;
  events.reserve(buffer_.size());
  for (const Buffered& kept : buffer_) events.push_back(kept.event);
  return events;
}

QCoro::Task<> DareduzivEventService::post(DareduzivEvent event, bool bufferOnFailure) {
  return postFor(std::move(event), account_id_ ? account_id_() : std::nullopt, bufferOnFailure);
}

QCoro::Task<> DareduzivEventService::postFor(DareduzivEvent event, std::optional<std::int64_t> accountId,
                                             bool bufferOnFailure) {
  const std::shared_ptr<bool> alive = alive_;
  const base::Json body = event.toJson(app_session_id_, accountId, version_, environment_);
  logging_.info("Sending event: " + event.tag() + " to " + environment_.backendBaseUrl() + std::string(kTrackingPath),
                kTag);
  logging_.debug("Event payload: " + bodyShape(body.dump()), kTag);
  std::exception_ptr failure;
  std::optional<EventReply> reply;
  try {
    QCoro::Task<EventReply> posting = poster_->post(body);
    reply = co_await std::move(posting);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!*alive) co_return;
  if (reply) {
    logging_.info("Event sent: " + event.tag() + ", status: " + std::to_string(reply->status), kTag);
    if (!reply->body.empty()) logging_.debug("Response body: " + bodyShape(reply->body), kTag);
    co_return;
  }
  try {
    std::rethrow_exception(failure);
  } catch (const HttpError& error) {
    const HttpErrorInfo& info = error.info();
    logging_.error("Failed to send event " + event.tag() + ": " + error.what(), kTag, withError(failure));
    logging_.error("Response status: " + (info.status ? std::to_string(*info.status) : std::string("null")) +
                       ", body: " + (info.body ? bodyShape(*info.body) : std::string("null")),
                   kTag, withError(nullptr));
  } catch (const std::exception& error) {
    logging_.error("Failed to send event " + event.tag() + ": " + error.what(), kTag, withError(failure));
  } catch (...) {
    logging_.error("Failed to send event " + event.tag() + ": unknown error", kTag, withError(failure));
  }
  if (bufferOnFailure) keep(Buffered{std::move(event), accountId});
}

void DareduzivEventService::keep(Buffered event) {
  buffer_.push_back(std::move(event));
  if (buffer_.size() > kBufferLimit) {
    logging_.warning("Event buffer full, dropping oldest event: " + buffer_.front().event.tag(), kTag, LogDetails{});
    buffer_.erase(buffer_.begin());
  }
  retry_.start(kRetryDelay, [this, alive = alive_] {
    if (!*alive) return;
    tasks_.spawn([this, alive]() -> QCoro::Task<> {
      if (!*alive) co_return;
      QCoro::Task<> flushing = flushBuffered();
      co_await std::move(flushing);
    });
  });
}

QCoro::Task<> DareduzivEventService::flushBuffered() {
  if (buffer_.empty()) co_return;
  const std::shared_ptr<bool> alive = alive_;
  std::vector<Buffered> pending = std::exchange(buffer_, {});
  for (Buffered& kept : pending) {
    QCoro::Task<> again = postFor(std::move(kept.event), kept.accountId, true);
    co_await std::move(again);
    if (!*alive) co_return;
  }
}

}  // namespace app
