#pragma once
// The idle time the X server keeps for its screensaver (the MIT-SCREEN-SAVER
// extension), over an XCB connection of its own. Under Wayland, XWayland's
// server sees only the input its own windows get, so no reading is given
// there.
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "uiruntime/plugins/user_idle/user_idle.h"

namespace uiruntime {

class XcbUserIdle final : public UserIdleSource {
 public:
  // Empty: the display named by DISPLAY. The connection is opened at the
  // first reading that finds the display and kept; a connection the server
  // closed is opened again at the next reading.
  explicit XcbUserIdle(std::string display_name = {});
  ~XcbUserIdle() override;
  XcbUserIdle(const XcbUserIdle&) = delete;
  XcbUserIdle& operator=(const XcbUserIdle&) = delete;

  std::optional<std::chrono::milliseconds> idle_time() override;

 private:
  struct Connection;
  std::string display_name_;
  std::mutex mutex_;
  std::unique_ptr<Connection> connection_;
};

}  // namespace uiruntime
