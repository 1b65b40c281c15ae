#include "runner/module/host_plugins.h"

namespace runner {

HostPluginRegistrars hostPluginRegistrars() {
  // Each plug-in of uiruntime/plugins adds its registrar here.
  return {};
}

void registerHostPlugins(uiruntime::Engine& engine, std::span<const HostPlugin> order,
                         const HostPluginRegistrars& registrars) {
  for (HostPlugin plugin : order) {
    auto found = registrars.find(plugin);
    if (found != registrars.end() && found->second) found->second(engine);
  }
}

}  // namespace runner
