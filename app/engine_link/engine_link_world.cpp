/*
 * Builds the engine link's services in dependency order and takes them down again. The probe, the
 * shutdown sender and the client are made before the process, yet need its token, so they get
 * callbacks that look it up when called. State changes flow from the process to the client through
 * one listener.
 */
#include "app/engine_link/engine_link_world.h"

#include <chrono>

#include "platform/env/environment.h"

namespace app {

TimePoint localNow() {
  const auto micros =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch());
  return TimePoint::local(micros.count());
}

EngineLinkWorld::EngineLinkWorld(LoggingService& logging, EngineLinkSettings settings) {
  journal_ = std::make_unique<EngineLifecycleJournal>(settings.dataFolder / "engine_lifecycle.json",
                                                      settings.appVersion, localNow);
  crash_reports_ = std::make_unique<CrashClientEngineCrashSender>(settings.crashReporting);
  bookkeeper_ =
      std::make_unique<EngineCrashBookkeeper>(*journal_, *crash_reports_, logging, settings.appVersion, localNow);
  // Reads process_ at call time: it is still null while the services below are built, and gives no
  // token until then.
  auto token = [this] { return process_ ? process_->linkToken() : std::nullopt; };
  probe_ = std::make_unique<EnginePortProbe>(clock_, sockets_, [this] { return client_.get(); }, token);
  shutdown_sender_ = std::make_unique<EngineShutdownSender>(clock_, sockets_, token);
  settings.link.linkToken = token;
  // The same choice as EngineProcess::autoLaunch(). It must be made before settings.link and
  // settings.process are moved from.
  settings.link.launchesEngine = settings.process.autoLaunchOverride.value_or(settings.process.autoLaunchBuildFlag);
  LinkSocketFactory& linkSockets = settings.linkSockets != nullptr ? *settings.linkSockets : sockets_;
  client_ = std::make_unique<CorvaneClient>(clock_, linkSockets, logging, std::move(settings.link));
  settings.process.link = [this] { return client_.get(); };
  // An engine started by someone else takes the token the app was given.
  if (!settings.process.externalLinkToken) {
    settings.process.externalLinkToken = []() -> std::optional<base::Secret> {
      std::optional<std::string> token = platform::env::get("CORVANE_LINK_TOKEN");
      // A variable that is set but empty counts as no token.
      if (!token || token->empty()) return std::nullopt;
      return base::Secret(std::move(*token));
    };
  }
  process_ = std::make_unique<EngineProcess>(
      EngineProcessServices{clock_, launcher_, *probe_, *shutdown_sender_, killer_, *bookkeeper_, logging},
      std::move(settings.process));
  process_->listenState([this](const EngineProcessState& state) { client_->onEngineProcessState(state); });
}

EngineLinkWorld::~EngineLinkWorld() {
  process_->dispose();
  client_->dispose();
  // What still waits on the clock (a probe's limit, a readiness retry)
  // resumes now, while everything it refers to is here, and stops.
  clock_.runPending();
  // The process goes first, since its state listener dereferences client_.
  process_.reset();
  client_.reset();
}

}  // namespace app
