#pragma once
// The network link kinds of this computer right now, and a report each time
// they change. The module only asks whether any kind other than none is up.
#include <optional>
#include <string_view>
#include <vector>

#include "uiruntime/plugins/listeners.h"

namespace uiruntime {

enum class ConnectivityKind { bluetooth, wifi, ethernet, mobile, vpn, satellite, other, none };

std::string_view wire_value(ConnectivityKind kind);
std::optional<ConnectivityKind> parse_connectivity_kind(std::string_view text);

using ConnectivityKinds = std::vector<ConnectivityKind>;

class Connectivity {
 public:
  virtual ~Connectivity() = default;

  // Never empty: no link at all is {none}. Throws PluginError when the
  // platform cannot tell.
  virtual ConnectivityKinds check() = 0;
  // Called with the new kinds after each change the platform reports.
  virtual ListenerId add_listener(Listeners<ConnectivityKinds>::Callback listener) = 0;
  virtual bool remove_listener(ListenerId id) = 0;
};

}  // namespace uiruntime
