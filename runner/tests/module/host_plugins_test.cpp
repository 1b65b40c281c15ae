#include "runner/module/host_plugins.h"

#include <vector>

#include <gtest/gtest.h>

#include "uiruntime/engine/engine.h"

namespace {

TEST(HostPlugins, RegistrarsRunInTheHostsOrderWhateverOrderTheyCameIn) {
  std::vector<runner::HostPlugin> registered;
  runner::HostPluginRegistrars registrars;
  // Collected backwards, and one missing.
  for (auto it = runner::kMainEnginePlugins.rbegin(); it != runner::kMainEnginePlugins.rend(); ++it) {
    if (*it == runner::HostPlugin::KeyPress) continue;
    const runner::HostPlugin plugin = *it;
    registrars[plugin] = [&registered, plugin](uiruntime::Engine&) { registered.push_back(plugin); };
  }
  uiruntime::Engine engine(uiruntime::Engine::Options{"main", {}, nullptr});
  runner::registerHostPlugins(engine, runner::kMainEnginePlugins, registrars);
  std::vector<runner::HostPlugin> expected(runner::kMainEnginePlugins.begin(), runner::kMainEnginePlugins.end());
  std::erase(expected, runner::HostPlugin::KeyPress);
  EXPECT_EQ(registered, expected);
  EXPECT_EQ(expected.front(), runner::HostPlugin::Connectivity);
  EXPECT_EQ(expected.back(), runner::HostPlugin::WindowManager);

  registered.clear();
  runner::registerHostPlugins(engine, runner::kSecondaryEnginePlugins, registrars);
  EXPECT_EQ(registered, (std::vector<runner::HostPlugin>{runner::HostPlugin::WindowEffect}));
}

}  // namespace
