#pragma once
// initServiceLocator: builds the main engine's services and registers them
// in its registry in their fixed order. The logger, the database handle,
// the storage recovery, the credential store (checked first), the local
// preferences, the run's one configuration loader and the cloud-logging
// sink (whose project and credential the loader gives) are built at once;
// every other service is a lazy entry built at its first lookup (one,
// MacroRepository, a factory). Then the start-up work: the text-target
// handler, the bounded microphone listing and the three background starts.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <qcoro/qcorotask.h>

#include "app/core/config/runtime_config_loader.h"
#include "app/injection/in_app_dareduziv_bootstrap.h"
#include "app/injection/in_app_target_sync.h"
#include "app/core/logging/log_file_writer.h"
#include "app/shell/registration/cloud_logging_start.h"
#include "app/shell/registration/engine_link_start.h"
#include "uiruntime/plugins/audio_recorder/audio_recorder.h"

class QNetworkAccessManager;
class QQuickWindow;

namespace platform {
class KeyVault;
}

namespace uiruntime {
class GlobalHotkeys;
class UrlLauncher;
class WindowManager;
}

namespace app {

class AppEnvironment;
class AudioDeviceMonitor;
class DetachedTasks;
class EngineProcessControl;
class EventPoster;
class LogFacility;
class LoggingService;
class MeditechBridgeChannel;
class ObjectBoxStore;
class DesktopOverlayEngine;
class PreferencesRepository;
class PersonalDictionaryRepository;
class RemoteControlServer;
class Scheduler;
class ServiceRegistry;
class WorldEnd;
struct CrashReportScope;

// The services whose null forms a test replaces, each made at its first
// lookup; an empty one keeps the null form.
struct ServiceOverrides {
  std::function<std::shared_ptr<RemoteControlServer>()> remoteControlServer;
  std::function<std::shared_ptr<AudioDeviceMonitor>()> audioDeviceMonitor;
  std::function<std::shared_ptr<MeditechBridgeChannel>()> meditechBridgeChannel;
  std::function<std::shared_ptr<DesktopOverlayEngine>()> overlayEngine;
  std::function<std::shared_ptr<EngineProcessControl>()> engineProcess;
  std::function<std::shared_ptr<PreferencesRepository>()> preferencesRepository;
  std::function<std::shared_ptr<PersonalDictionaryRepository>()> personalDictionaryRepository;
  // The tracking endpoint's transport; the backend's client when not set.
  std::function<std::shared_ptr<EventPoster>()> eventPoster;
};

struct RegistrationDeps {
  LogFacility& facility;
  // The app log's console and file; the file is set up before the service
  // is registered.
  LogFileOptions logFile;
  ObjectBoxStore& store;
  std::shared_ptr<platform::KeyVault> keyVault;
  const AppEnvironment& environment;
  RuntimeConfigSettings configuration;
  Scheduler& scheduler;
  // Holds the background starts.
  DetachedTasks& tasks;
  QNetworkAccessManager& network;
  CloudLoggingStart cloudLogging;
  // The in-app dictation target: the main window, whether one of the app's
  // text fields holds the keyboard focus, its changes, and the call that
  // tells the desktop program.
  uiruntime::WindowManager* windowManager = nullptr;
  // The host's URL launcher plug-in, when it has one.
  uiruntime::UrlLauncher* urlLauncher = nullptr;
  std::function<bool()> textFieldFocused;
  // The window the in-app text editor edits in; null while there is none.
  std::function<QQuickWindow*()> mainQuickWindow;
  InAppDareduzivBootstrap::FocusChanges focusChanges;
  InAppTargetSync::Send nativeTextTarget;
  // Queues a scope change with the crash-report client.
  std::function<void(const CrashReportScope&)> applyCrashReportScope;
  // Clears the crash-report client's user and identity tags (at logout).
  std::function<void()> clearCrashReportIdentity;
  ServiceOverrides overrides;
  // The engine link of the program; without it (and without an override)
  // the engine process is the null form.
  std::optional<EngineLinkStart> engineLink;
  // Ends the credential store's wait for its key when the world ends.
  WorldEnd* worldEnd = nullptr;
  // The host's system-wide hotkeys; none: the refusing form.
  std::shared_ptr<uiruntime::GlobalHotkeys> globalHotkeys;
  // The desktop program's side of the engine, for its text automation;
  // none: every call to it fails as unanswered.
  uiruntime::Messenger* hostMessenger = nullptr;
  // The host's audio recorders; none: the null audio settings and monitor.
  std::shared_ptr<uiruntime::AudioRecorderFactory> audioRecorders;
  // The local preferences' file; empty: kept in memory only. A plain
  // string: with a std::filesystem::path here, g++ 12's optimised code of
  // the coroutine that takes these by value crashed the program's start.
  std::string preferencesFile = {};
  // Where an earlier version kept that file; taken over at start when only
  // it exists. Empty: none.
  std::string previousPreferencesFile = {};
  // The main window's warning snackbar (message, shown for), which throws
  // while there is no main window; empty: no snackbar.
  std::function<void(const std::string& message, std::chrono::milliseconds shownFor)> warningSnackbar = {};
};

inline constexpr std::chrono::milliseconds kRemoteControlStartDelay{200};
inline constexpr std::chrono::milliseconds kOverlayPreStartDelay{500};

// "Linux".
std::string hostPlatformName();

// The HTTP client's reaction to a rejected sign-in: the session-expiry
// handler looked up at the moment of the call (requests may go out before
// the boot registers it) and started without waiting; nothing while it is
// not registered.
void startSessionExpiry(ServiceRegistry& registry, DetachedTasks& tasks, std::string rejectedToken);

// Fails with the first failing step among the eager ones; everything after
// them ends in warnings.
QCoro::Task<> initServiceLocator(ServiceRegistry& registry, RegistrationDeps deps);

}  // namespace app
