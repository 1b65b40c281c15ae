#include "app/shell/boot.h"

#include <QQuickWindow>
#include <QSize>
#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <chrono>
#include <memory>
#include <utility>

#include "app/overlay/overlay_app.h"
#include "app/shell/main_world.h"
#include "app/shell/screens.h"
#include "uiruntime/engine/engine.h"

namespace app {

namespace {

const QSize kMainWindowMinimumSize(768, 700);

std::string flagText(std::string_view text) { return flagOn(text) ? "true" : "false"; }

std::string argumentList(const std::vector<std::string>& arguments) {
  std::string text = "[";
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (i != 0) text += ", ";
    text += arguments[i];
  }
  return text + "]";
}

}  // namespace

BootRoute bootToFirstScreen(BootLog& log, const BuildFlags& flags, const std::vector<std::string>& arguments) {
  log.write("[Main] === Boot diagnostics started ===");
  log.write("[Main] AUTO_LAUNCH_ENGINE raw=\"" + flags.auto_launch_engine + "\" \u2192 " +
            flagText(flags.auto_launch_engine));
  log.write("[Main] ENABLE_FILE_LOGGING \u2192 " + flagText(flags.enable_file_logging));
  log.write("[Main] RECORD_SESSIONS \u2192 " + flagText(flags.record_sessions));
  log.write("[Main] RECORD_BUT_DONT_UPLOAD_SESSIONS \u2192 " + flagText(flags.record_but_dont_upload_sessions));
  log.write("[Main] args=" + argumentList(arguments));
  if (std::find(arguments.begin(), arguments.end(), "--overlay") != arguments.end()) {
    log.write("[Main] Running as overlay (detected via --overlay arg)");
    log.flush();
    return BootRoute::Overlay;
  }
  log.write("[Main] Running as main app \u2013 showing splash");
  return BootRoute::MainApp;
}

void runBoot(uiruntime::Engine& engine) {
  if (QQuickWindow* window = engine.window()) window->setMinimumSize(kMainWindowMinimumSize);
  const BuildFlags flags = builtFlags();
  const auto now = std::chrono::system_clock::now();
  std::unique_ptr<std::ostream> diagnostics;
  if (flagOn(flags.enable_file_logging)) diagnostics = openBootDiagnosticsFile(userLogsFolder(), now);
  auto world = std::make_unique<MainWorld>(
      BootLog(standardOutput(), std::move(diagnostics), [] { return std::chrono::system_clock::now(); }));
  BootLog& log = world->bootLog();
  engine.setObjectGraph(std::move(world));

  if (bootToFirstScreen(log, flags, engine.arguments()) == BootRoute::Overlay) {
    runOverlayApp(engine);
    return;
  }
  showScreenOrWarn(engine, Screen::SplashApp);
}

}  // namespace app
