#include "app/core/environment/dareduziv_event_service.h"

#include <QUuid>

#include <utility>

#include "app/core/logging/logging_service.h"

namespace app {

std::string newAppSessionId() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString(); }

DareduzivEventService::DareduzivEventService(LoggingService& logging, const AppEnvironment& environment,
                                             AccountId accountId, std::shared_ptr<EventPoster> poster,
                                             std::string appSessionId)
    : environment_(environment),
      account_id_(std::move(accountId)),
      poster_(std::move(poster)),
      app_session_id_(std::move(appSessionId)),
      version_(environment.settings().version) {
  logging.debug("App session ID: " + app_session_id_, "DareduzivEvent");
  logging.debug("Using compile-time version: " + version_, "DareduzivEvent");
}

void DareduzivEventService::record(const DareduzivEvent& event) {
  const std::optional<std::int64_t> accountId = account_id_ ? account_id_() : std::nullopt;
  buffer_.push_back(event.toJson(app_session_id_, accountId, version_, environment_));
}

}  // namespace app
