/*
 * Turns events into finished JSON envelopes and keeps them in a bounded buffer. Session id and
 * version are fixed at construction, while the account id is asked for at each record, so a change
 * of account affects only later events. track logs the event and then passes through record, the
 * one place that fills the buffer.
 */
#include "app/core/environment/dareduziv_event_service.h"

#include <QUuid>

#include <chrono>
#include <utility>

#include "app/core/logging/logging_service.h"

namespace app {

std::string newAppSessionId() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString(); }

// The logging service and environment are held by reference and must outlive this object.
DareduzivEventService::DareduzivEventService(LoggingService& logging, const AppEnvironment& environment,
                                             AccountId accountId, std::shared_ptr<EventPoster> poster,
                                             std::string appSessionId)
    : logging_(logging),
      environment_(environment),
      account_id_(std::move(accountId)),
      poster_(std::move(poster)),
      app_session_id_(std::move(appSessionId)),
      version_(environment.settings().version) {
  logging.debug("App session ID: " + app_session_id_, "DareduzivEvent");
  logging.debug("Using compile-time version: " + version_, "DareduzivEvent");
}

void DareduzivEventService::record(const DareduzivEvent& event) {
  const std::optional<std::int64_t> accountId = account_id_ ? account_id_() : std::nullopt;
  // At 200 envelopes the first is dropped before the new one goes in, so after 201 events the
  // buffer holds events 2 to 201. Equality is enough because envelopes are added one at a time.
  if (buffer_.size() == kBufferLimit) buffer_.erase(buffer_.begin());
  buffer_.push_back(event.toJson(app_session_id_, accountId, version_, environment_));
}

void DareduzivEventService::track(std::string_view action, const base::Json& payload) {
  logging_.info(std::string(action) + " - " + payload.dump(), "DareduzivEvent");
  record(DareduzivEvent(std::string(action), payload, std::nullopt, std::chrono::system_clock::now()));
}

}  // namespace app
