#pragma once
// Where the update service listens for the desktop module: a Unix-domain
// socket in a folder of the user's runtime folder ($XDG_RUNTIME_DIR), which
// the service makes with owner-only access. The service and its clients
// take the names from here.
#include <string_view>

namespace platform {

inline constexpr std::string_view kUpdaterSocketFolder = "ovelin_dareduziv";
inline constexpr std::string_view kUpdaterSocketFile = "updater.sock";
// The service's own lock beside the socket.
inline constexpr std::string_view kUpdaterSocketLockFile = "updater.lock";

}  // namespace platform
