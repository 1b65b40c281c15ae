#pragma once
// The engine link's object graph as the program builds it: the link
// client, the engine process and the services between them, on the real
// clock, sockets and processes. The link follows the process's state (it
// connects when the engine turns running) and uses the launch's token.
#include <filesystem>
#include <memory>
#include <string>

#include "app/engine_link/corvane_client.h"
#include "app/engine_link/engine_child.h"
#include "app/engine_link/engine_clock.h"
#include "app/engine_link/engine_crash_bookkeeper.h"
#include "app/engine_link/engine_crash_reporter.h"
#include "app/engine_link/engine_lifecycle_journal.h"
#include "app/engine_link/engine_port_probe.h"
#include "app/engine_link/engine_process.h"
#include "app/engine_link/engine_process_killer.h"
#include "app/engine_link/engine_shutdown_sender.h"
#include "app/engine_link/link_socket.h"
#include "app/engine_link/stt_mode.h"

namespace app {

class LoggingService;

struct EngineLinkSettings {
  // The app's per-user data folder, where the lifecycle journal lives.
  std::filesystem::path dataFolder;
  std::string appVersion;
  EngineProcessOptions process;
  CorvaneClientContext link;
  // The sockets of the client's link when not the program's own (a test
  // that watches the frames the app sends); outlives the world.
  LinkSocketFactory* linkSockets = nullptr;
  // The app's crash-report client, which the engine's exits are reported
  // through; none reports nothing (each exit stays unreported).
  std::shared_ptr<uiruntime::CrashReporting> crashReporting;
};

class EngineLinkWorld {
 public:
  EngineLinkWorld(LoggingService& logging, EngineLinkSettings settings);
  ~EngineLinkWorld();

  CorvaneClient& client() { return *client_; }
  EngineProcess& process() { return *process_; }
  EnginePortProbe& probe() { return *probe_; }
  EngineLifecycleJournal& journal() { return *journal_; }
  // The speech mode last handed to the engine.
  CurrentSttMode& currentSttMode() { return current_stt_mode_; }
  EngineClock& clock() { return clock_; }

 private:
  QtEngineClock clock_;
  CurrentSttMode current_stt_mode_;
  QtLinkSocketFactory sockets_;
  QtEngineChildLauncher launcher_;
  EngineProcessKiller killer_;
  std::unique_ptr<CrashClientEngineCrashSender> crash_reports_;
  std::unique_ptr<EngineLifecycleJournal> journal_;
  std::unique_ptr<EngineCrashBookkeeper> bookkeeper_;
  std::unique_ptr<EnginePortProbe> probe_;
  std::unique_ptr<EngineShutdownSender> shutdown_sender_;
  std::unique_ptr<CorvaneClient> client_;
  std::unique_ptr<EngineProcess> process_;
};

// The local time as the journal writes it.
TimePoint localNow();

}  // namespace app
