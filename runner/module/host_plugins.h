#pragma once
// The plug-ins the host registers on its engines, in a fixed order: every
// one of them on the main engine, only the window effect on the overlay's
// and the tour card's. Each plug-in brings its registrar; the order is the
// host's, whatever order the registrars were collected in.
#include <array>
#include <functional>
#include <map>
#include <span>

#include "uiruntime/engine/plugin_registry.h"

namespace runner {

enum class HostPlugin {
  Connectivity,
  FileSelection,
  WindowEffect,
  GlobalHotkeys,
  KeyPress,
  ObjectDatabase,
  AudioRecording,
  ScreenInfo,
  CrashReporting,
  Tray,
  UrlLauncher,
  WindowManager,
};

inline constexpr std::array kMainEnginePlugins{
    HostPlugin::Connectivity,   HostPlugin::FileSelection, HostPlugin::WindowEffect,   HostPlugin::GlobalHotkeys,
    HostPlugin::KeyPress,       HostPlugin::ObjectDatabase, HostPlugin::AudioRecording, HostPlugin::ScreenInfo,
    HostPlugin::CrashReporting, HostPlugin::Tray,          HostPlugin::UrlLauncher,    HostPlugin::WindowManager,
};
inline constexpr std::array kSecondaryEnginePlugins{HostPlugin::WindowEffect};

using HostPluginRegistrars = std::map<HostPlugin, uiruntime::PluginRegistrar>;

// The registrars of the plug-ins that have a form on this system, each
// registering the plug-in under its name in `uiruntime::plugin_names` with
// its interface type. Audio recording has none on Linux yet, so the module
// finds no such plug-in. The window manager drives the
// engine's window; `on_window_destroyed` runs once the module destroyed it.
HostPluginRegistrars hostPluginRegistrars(std::function<void()> on_window_destroyed);

// Runs the registrars of `order` that exist, in that order.
void registerHostPlugins(uiruntime::Engine& engine, std::span<const HostPlugin> order,
                         const HostPluginRegistrars& registrars);

}  // namespace runner
