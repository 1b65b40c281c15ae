#pragma once
// The one tracking event of every sign-out: "LOGOUT" with its reason
// ("user_initiated", "session_expired"), not waited for.
#include <string_view>

namespace app {

class DareduzivEventService;

void trackLogout(DareduzivEventService& events, std::string_view reason);

}  // namespace app
