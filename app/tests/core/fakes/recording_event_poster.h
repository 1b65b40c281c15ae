#pragma once
// The tracking endpoint as a test holds it: every envelope posted, in
// order; while `failing`, each post fails as a refused reply would.
#include <vector>

#include <qcoro/qcorotask.h>

#include "app/telemetry/dareduziv_event_service.h"
#include "app/core/http/http_error.h"

namespace app::test {

class RecordingEventPoster final : public EventPoster {
 public:
  QCoro::Task<EventReply> post(base::Json envelope) override {
    posted.push_back(envelope);
    if (failing) {
      throw HttpError(HttpErrorInfo{.method = "POST",
                                    .path = std::string(kTrackingPath),
                                    .status = 503,
                                    .body = R"({"detail":"down"})",
                                    .type = TransportErrorType::badResponse,
                                    .message = "Service Unavailable"});
    }
    co_return EventReply{.status = 202, .body = {}};
  }
  // The actions posted, in order.
  std::vector<std::string> actions() const {
    std::vector<std::string> out;
    for (const base::Json& envelope : posted) out.push_back(envelope.value("action", ""));
    return out;
  }

  std::vector<base::Json> posted;
  bool failing = false;
};

}  // namespace app::test
