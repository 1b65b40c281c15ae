#include "app/account/auth/track_logout.h"

#include "app/telemetry/dareduziv_event_service.h"
#include "base/json.h"

namespace app {

void trackLogout(DareduzivEventService& events, std::string_view reason) {
  events.track("LOGOUT", base::Json{{"reason", std::string(reason)}});
}

}  // namespace app
