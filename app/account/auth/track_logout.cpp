#include "app/account/auth/track_logout.h"

#include <chrono>
#include <optional>

#include "app/telemetry/dareduziv_event_service.h"
#include "base/json.h"

namespace app {

// Sent as it is, never under a dictation session.
void trackLogout(DareduzivEventService& events, std::string_view reason) {
  events.send(DareduzivEvent("LOGOUT", base::Json{{"reason", std::string(reason)}}, std::nullopt,
                             std::chrono::system_clock::now()));
}

}  // namespace app
