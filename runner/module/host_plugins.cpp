#include "runner/module/host_plugins.h"

#include <memory>
#include <utility>

#include "runner/text_automation/x11/xtest_keyboard.h"
#include "runner/overlay/manager_screen_info.h"
#include "uiruntime/engine/engine.h"
#include "uiruntime/plugins/audio_recorder/portaudio_audio_recorder.h"
#include "uiruntime/plugins/connectivity/qt_connectivity.h"
#include "uiruntime/plugins/crash_reporting/qt_crash_reporting.h"
#include "uiruntime/plugins/file_selector/qt_file_selector.h"
#include "uiruntime/plugins/hotkeys/null_global_hotkeys.h"
#include "uiruntime/plugins/hotkeys/x11_global_hotkeys.h"
#include "uiruntime/plugins/key_press/xtest_key_press.h"
#include "uiruntime/plugins/object_database/sqlite_object_database.h"
#include "uiruntime/plugins/plugin_names.h"
#include "uiruntime/plugins/screen_info/qt_screen_info.h"
#include "uiruntime/plugins/tray/qt_tray_icon.h"
#include "uiruntime/plugins/url_launcher/qt_url_launcher.h"
#include "uiruntime/plugins/window_effects/qt_window_effects.h"
#include "uiruntime/plugins/window_manager/qt_window_manager.h"

namespace runner {

namespace {

namespace names = uiruntime::plugin_names;

// A registrar adding one plug-in of interface `Interface`, made by `make`
// when the engine is set up.
template <class Interface, class Make>
uiruntime::PluginRegistrar registrarOf(const char* name, Make make) {
  return [name, make = std::move(make)](uiruntime::Engine& engine) {
    engine.plugins().add<Interface>(name, std::shared_ptr<Interface>(make(engine)));
  };
}

}  // namespace

HostPluginRegistrars hostPluginRegistrars(std::function<void()> on_window_destroyed) {
  using uiruntime::Engine;
  HostPluginRegistrars registrars;
  registrars[HostPlugin::Connectivity] = registrarOf<uiruntime::Connectivity>(
      names::kConnectivity, [](Engine&) { return std::make_unique<uiruntime::QtConnectivity>(); });
  registrars[HostPlugin::FileSelection] = registrarOf<uiruntime::FileSelector>(
      names::kFileSelector, [](Engine& engine) { return std::make_unique<uiruntime::QtFileSelector>(engine.window()); });
  registrars[HostPlugin::WindowEffect] = registrarOf<uiruntime::WindowEffects>(
      names::kWindowEffects, [](Engine& engine) { return std::make_unique<uiruntime::QtWindowEffects>(engine.window()); });
  // Key grabs need an X display; without one (Wayland) the null form
  // refuses every hotkey.
  registrars[HostPlugin::GlobalHotkeys] = registrarOf<uiruntime::GlobalHotkeys>(
      names::kGlobalHotkeys, [](Engine&) -> std::unique_ptr<uiruntime::GlobalHotkeys> {
        if (auto x11 = uiruntime::X11GlobalHotkeys::connect()) return x11;
        qInfo("[GlobalHotkeys] No X display: system-wide hotkeys are off");
        return std::make_unique<uiruntime::NullGlobalHotkeys>();
      });
  registrars[HostPlugin::KeyPress] = registrarOf<uiruntime::KeyPressSimulator>(
      // The program's own keys: noted, so that the keyboard hook never takes
      // them for the user's.
      names::kKeyPress, [](Engine&) { return text_automation::MakeNotedXTestKeys(); });
  registrars[HostPlugin::ObjectDatabase] = registrarOf<uiruntime::ObjectDatabase>(
      names::kObjectDatabase, [](Engine&) { return std::make_unique<uiruntime::SqliteObjectDatabase>(); });
  // Each service that records makes its own recorder from the factory.
  registrars[HostPlugin::AudioRecording] = registrarOf<uiruntime::AudioRecorderFactory>(
      names::kAudioRecorder, [](Engine&) {
        return std::make_unique<uiruntime::AudioRecorderFactory>(uiruntime::PortAudioAudioRecorder::factory());
      });
  registrars[HostPlugin::ScreenInfo] = registrarOf<uiruntime::ScreenInfo>(
      names::kScreenInfo, [](Engine&) { return std::make_unique<ManagerScreenInfo>(); });
  // Inert until started with a usable DSN.
  registrars[HostPlugin::CrashReporting] = registrarOf<uiruntime::CrashReporting>(
      names::kCrashReporting, [](Engine&) { return std::make_unique<uiruntime::QtCrashReporting>(); });
  registrars[HostPlugin::Tray] = registrarOf<uiruntime::TrayIcon>(
      names::kTrayIcon, [](Engine&) { return std::make_unique<uiruntime::QtTrayIcon>(); });
  registrars[HostPlugin::UrlLauncher] = registrarOf<uiruntime::UrlLauncher>(
      names::kUrlLauncher, [](Engine&) { return std::make_unique<uiruntime::QtUrlLauncher>(); });
  // Only an engine with a window has a window manager.
  registrars[HostPlugin::WindowManager] = [on_destroyed = std::move(on_window_destroyed)](Engine& engine) {
    if (engine.window() == nullptr) return;
    engine.plugins().add<uiruntime::WindowManager>(
        names::kWindowManager, std::make_shared<uiruntime::QtWindowManager>(*engine.window(), on_destroyed));
  };
  return registrars;
}

void registerHostPlugins(uiruntime::Engine& engine, std::span<const HostPlugin> order,
                         const HostPluginRegistrars& registrars) {
  for (HostPlugin plugin : order) {
    auto found = registrars.find(plugin);
    if (found != registrars.end() && found->second) found->second(engine);
  }
}

}  // namespace runner
