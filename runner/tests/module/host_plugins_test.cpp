#include "runner/module/host_plugins.h"

#include <array>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "uiruntime/engine/engine.h"
#include "uiruntime/plugins/hotkeys/null_global_hotkeys.h"
#include "uiruntime/plugins/plugin_names.h"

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

TEST(HostPlugins, GlobalHotkeysWithoutAnXDisplayAreTheFormThatRefusesThem) {
  const char* before = std::getenv("DISPLAY");
  const std::optional<std::string> saved = before != nullptr ? std::optional<std::string>(before) : std::nullopt;
  // A display number no server listens on.
  ::setenv("DISPLAY", ":64999", 1);
  uiruntime::Engine engine(uiruntime::Engine::Options{"main", {}, nullptr});
  const runner::HostPluginRegistrars registrars = runner::hostPluginRegistrars([] {});
  const std::array order{runner::HostPlugin::GlobalHotkeys};
  runner::registerHostPlugins(engine, order, registrars);
  if (saved) {
    ::setenv("DISPLAY", saved->c_str(), 1);
  } else {
    ::unsetenv("DISPLAY");
  }
  const auto hotkeys = engine.plugins().find<uiruntime::GlobalHotkeys>(uiruntime::plugin_names::kGlobalHotkeys);
  ASSERT_NE(hotkeys, nullptr);
  EXPECT_NE(dynamic_cast<uiruntime::NullGlobalHotkeys*>(hotkeys.get()), nullptr);
}

}  // namespace
