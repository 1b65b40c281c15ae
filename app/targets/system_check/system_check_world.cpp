#include "app/targets/system_check/system_check_world.h"

#include <exception>

#include "app/core/logging/logging_service.h"
#include "app/engine_link/engine_clock.h"
#include "app/engine_link/engine_port_probe.h"
#include "app/injection/automation/text_automation.h"
#include "app/injection/execute/injection_operations.h"
#include "app/shell/routing/route_states.h"
#include "app/store/records/uuid_source.h"
#include "app/targets/ehr_target_world.h"
#include "base/failure.h"

namespace app {
namespace {

constexpr const char* kTag = "Diagnostics";

}  // namespace

// ---------------------------------------------------------------------------
// The bridges without a provider.

void AbsentSessionBridges::noteAbsent() {
  if (noted_) return;
  noted_ = true;
  logging_.info("remote-session link and MEDITECH bridges: none in this program (not present, not connected)", kTag);
}

QCoro::Task<bool> AbsentSessionBridges::isAvailable() {
  noteAbsent();
  co_return false;
}

QCoro::Task<bool> AbsentSessionBridges::connectWithRetry() {
  noteAbsent();
  co_return false;
}

QCoro::Task<bool> AbsentSessionBridges::ping() { co_return false; }

QCoro::Task<std::optional<Text>> AbsentSessionBridges::currentControlId() {
  noteAbsent();
  co_return std::nullopt;
}

bool AbsentSessionBridges::connected() {
  noteAbsent();
  return false;
}

// ---------------------------------------------------------------------------
// The controller's seams.

void AppSystemCheckSeams::followRoute(DiagnosticsRouteActive* route) { route_ = route; }

bool AppSystemCheckSeams::pageOpen() { return route_ != nullptr && route_->value(); }

QCoro::Task<DiagnosticAvailabilitySignals> AppSystemCheckSeams::detectSignals() {
  if (p_.targets != nullptr) {
    auto detecting = detectAvailabilitySignals(p_.targets->systemCheckContext());
    co_return co_await detecting;
  }
  const bool pipe = co_await p_.bridges.isAvailable();
  const std::optional<Text> control = co_await p_.bridges.currentControlId();
  co_return DiagnosticAvailabilitySignals({.citrixPipeAvailable = pipe,
                                           .citrixConnected = false,
                                           .meditechBridgeConnected = p_.bridges.connected(),
                                           .meditechControlFocused = control.has_value(),
                                           .textAutomationModeLabel = toText(std::string(memberName(p_.kit.targetMode())))});
}

QCoro::Task<> AppSystemCheckSeams::refreshRemoteAvailability() {
  if (p_.targets == nullptr) {
    p_.bridges.noteAbsent();
    co_return;
  }
  auto refreshing = p_.targets->target().refreshRemoteAvailability();
  co_await refreshing;
}

bool AppSystemCheckSeams::isRemoteConnected() { return p_.targets != nullptr && p_.targets->target().isRemoteConnected(); }

QCoro::Task<> AppSystemCheckSeams::connectRemoteSession() {
  if (p_.targets != nullptr) {
    auto connecting = p_.targets->target().connectRemoteSession();
    [[maybe_unused]] const bool linked = co_await connecting;
    co_return;
  }
  const bool linked = co_await p_.bridges.connectWithRetry();
  if (!linked) p_.logging.debug("remote session: nothing to connect to", kTag);
}

// Without EHR targets the local datasource is the only one: nothing to move.
QCoro::Task<> AppSystemCheckSeams::switchToLocalByPreference() {
  if (p_.targets == nullptr) co_return;
  auto switching = p_.targets->target().switchToLocalByPreference();
  co_await switching;
}

void AppSystemCheckSeams::overrideForDiagnostics() {
  if (p_.targets == nullptr) {
    p_.bridges.noteAbsent();
    return;
  }
  p_.targets->target().overrideForDiagnostics();
}

void AppSystemCheckSeams::releaseDiagnosticsOverride() {
  if (p_.targets != nullptr) p_.targets->target().releaseDiagnosticsOverride();
}

QCoro::Task<bool> AppSystemCheckSeams::saveFocusedWindow() {
  const Outcome<bool> saved = co_await p_.automation.saveFocusedWindow().run();
  co_return saved.ok() && saved.value();
}

QCoro::Task<bool> AppSystemCheckSeams::restoreFocusedWindow() {
  std::shared_ptr<TextDatasource> datasource;
  try {
    datasource = p_.automation.activeDatasource();
  } catch (...) {
    logNote("restore focus: no datasource: " + base::failure_message(std::current_exception()), true);
    co_return false;
  }
  bool restored = false;
  try {
    restored = co_await datasource->restoreFocusedWindow();
  } catch (...) {
    logNote("restore focus failed: " + base::failure_message(std::current_exception()), true);
  }
  co_return restored;
}

// This desktop's bridge for the local profiles, the session's otherwise:
// not connected, no control; a control the bridge reports focused, one.
QCoro::Task<bool> AppSystemCheckSeams::meditechControlPresent(DiagnosticProfile profile) {
  if (p_.targets == nullptr) {
    const std::optional<Text> control = co_await p_.bridges.currentControlId();
    co_return control && !control->empty();
  }
  const bool local = profile == DiagnosticProfile::local || profile == DiagnosticProfile::localMeditech;
  MeditechBridgeProbe& bridge = local ? p_.targets->meditechProbe() : p_.targets->sessionMeditechProbe();
  if (!bridge.connected()) co_return false;
  if (bridge.controlFocused()) co_return true;
  const std::optional<Text> control = co_await bridge.currentControlId();
  co_return control && !control->empty();
}

std::vector<std::function<void()>> AppSystemCheckSeams::listenMeditechFocus(
    std::function<void(const MeditechFocusEvent&)> listener) {
  if (p_.targets == nullptr) {
    p_.bridges.noteAbsent();
    return {};
  }
  const auto relay = [listener](const meditech::MeditechFocusEvent& event) {
    std::optional<Text> control;
    if (event.controlId) control = toText(*event.controlId);
    std::optional<Text> reason;
    if (event.reason) reason = toText(*event.reason);
    listener(MeditechFocusEvent({.focused = event.focused, .controlId = std::move(control), .reason = std::move(reason)}));
  };
  std::vector<std::function<void()>> cancels;
  for (meditech::MeditechBridgeBase* bridge :
       {static_cast<meditech::MeditechBridgeBase*>(&p_.targets->meditechBridge()),
        static_cast<meditech::MeditechBridgeBase*>(&p_.targets->sessionMeditechBridge())}) {
    meditech::Subscription held = bridge->listenFocus(relay);
    cancels.push_back([held]() mutable { held.reset(); });
  }
  return cancels;
}

void AppSystemCheckSeams::beginDiagCapture() {
  if (p_.targets != nullptr) p_.targets->diagFrames().beginCapture();
}

List<DiagnosticDiagFrame> AppSystemCheckSeams::endDiagCapture() {
  if (p_.targets == nullptr) return {};
  DiagFrameBuffer& frames = p_.targets->diagFrames();
  frames.stopCapture();
  return frames.frames();
}

QCoro::Task<DiagnosticCheckResult> AppSystemCheckSeams::runProbe(const DiagnosticCheckInfo& check,
                                                                 const std::string& runLabel,
                                                                 const DiagnosticRunConfig& config) {
  if (check.needsField) {
    auto probing = p_.field.run(check.id, runLabel);
    co_return co_await probing;
  }
  auto probing = p_.connection.run(check.id, runLabel, config->selectedProfile);
  co_return co_await probing;
}

QCoro::Task<std::optional<DiagnosticCheckResult>> AppSystemCheckSeams::removeFieldWrites() {
  auto removing = p_.field.removeWrites();
  std::optional<DiagnosticCheckResult> left = co_await removing;
  // The next step starts from nothing, also when this one's text stayed
  // (the user was told where it is).
  p_.writes = FieldProbeWrites{};
  co_return left;
}

QCoro::Task<Outcome<DiagnosticFieldSurfaceSnapshot>> AppSystemCheckSeams::readFieldSurface() {
  return app::readFieldSurface(p_.kit);
}

QCoro::Task<Outcome<DiagnosticAppHealthSnapshot>> AppSystemCheckSeams::readAppHealth() {
  std::exception_ptr error;
  try {
    auto reading = readAppHealthSnapshot(p_.sources);
    DiagnosticAppHealthSnapshot snapshot = co_await reading;
    co_return snapshot;
  } catch (...) {
    error = std::current_exception();
  }
  co_return makeFailure<UnknownFailure>(base::failure_message(error));
}

void AppSystemCheckSeams::reportRun(const DiagnosticReport& report) { p_.service.reportRun(report); }

void AppSystemCheckSeams::logNote(const std::string& message, bool warning) {
  if (warning) {
    p_.logging.warning(message, kTag, LogDetails{});
  } else {
    p_.logging.debug(message, kTag);
  }
}

std::string AppSystemCheckSeams::newRunId() { return toUtf8(p_.uuids.newUuid()).substr(0, 16); }

TimePoint AppSystemCheckSeams::now() {
  const auto since = p_.clock.wallNow().time_since_epoch();
  return TimePoint::local(std::chrono::duration_cast<std::chrono::microseconds>(since).count());
}

std::chrono::steady_clock::time_point AppSystemCheckSeams::monotonicNow() { return p_.clock.monotonicNow(); }

// ---------------------------------------------------------------------------
// The world.

ConnectionProbeSources SystemCheckWorld::sourcesOf(SystemCheckWorldDeps& deps, SpeechSocketProber& prober,
                                                   AbsentSessionBridges& bridges) {
  SystemCheckProgram& program = deps.program;
  ConnectionProbeSources sources;
  if (program.connectivity) sources.connectivity = program.connectivity;
  if (program.engineState) sources.engineState = program.engineState;
  EnginePortProbe* port = program.enginePort;
  sources.engineAnswers = [port](int at, std::chrono::milliseconds limit) -> QCoro::Task<bool> {
    if (port == nullptr) co_return false;
    auto asking = port->answer(at, limit);
    const ProbeAnswer answer = co_await asking;
    co_return answer == ProbeAnswer::upgraded;
  };
  sources.speechSocket = program.speechSocket != nullptr ? program.speechSocket : &prober;
  sources.speechSocketAddress = program.speechSocketAddress;
  sources.buildVersion = program.buildVersion;
  sources.packageVersion = program.packageVersion;
  sources.resolveUpdate = program.resolveUpdate;
  sources.audio = &deps.audio;
  sources.logging = &deps.logging;
  const TextAutomation* automation = &deps.automation;
  sources.readFocusedSnapshot = [automation]() -> QCoro::Task<Outcome<bool>> {
    auto reading = automation->readFocusedSnapshot(caretWindowRequest(64, 64, true)).run();
    const Outcome<std::optional<FocusedTextRead>> read = co_await reading;
    if (!read.ok()) co_return read.failurePtr();
    co_return read.value().has_value();
  };
  if (EhrTargetWorld* targets = program.targets) {
    sources.citrix = &targets->citrix();
    sources.localMeditech = &targets->meditechProbe();
    sources.remoteMeditech = &targets->sessionMeditechProbe();
  } else {
    sources.citrix = &bridges;
    sources.localMeditech = &bridges;
    sources.remoteMeditech = &bridges;
  }
  sources.scheduler = &deps.scheduler;
  EngineClock* clock = &deps.clock;
  sources.now = [clock] { return clock->monotonicNow(); };
  return sources;
}

SystemCheckWorld::SystemCheckWorld(SystemCheckWorldDeps deps)
    : deps_(std::move(deps)),
      bridges_(deps_.logging),
      sources_(sourcesOf(deps_, prober_, bridges_)),
      connection_(sources_),
      kit_(deps_.automation, deps_.deletion, deps_.program.foregroundExecutable,
           // Without EHR targets the local datasource is the only one.
           [targets = deps_.program.targets] {
             return targets != nullptr ? targets->target().mode() : TextAutomationMode::local;
           }),
      field_(kit_, writes_, [clock = &deps_.clock] { return clock->monotonicNow(); }),
      service_(deps_.logging, deps_.program.events),
      seams_(AppSystemCheckSeams::Parts{.automation = deps_.automation,
                                        .logging = deps_.logging,
                                        .clock = deps_.clock,
                                        .scheduler = deps_.scheduler,
                                        .uuids = deps_.uuids,
                                        .sources = sources_,
                                        .connection = connection_,
                                        .kit = kit_,
                                        .field = field_,
                                        .writes = writes_,
                                        .service = service_,
                                        .bridges = bridges_,
                                        .targets = deps_.program.targets}),
      config_(seams_, deps_.tasks),
      controller_(seams_, config_, deps_.tasks) {
}

SystemCheckWorld::~SystemCheckWorld() { QObject::disconnect(routeListener_); }

void SystemCheckWorld::followPageRoute(DiagnosticsRouteActive& route) {
  QObject::disconnect(routeListener_);
  seams_.followRoute(&route);
  DiagnosticsRouteActive* shown = &route;
  routeListener_ = QObject::connect(shown, &DiagnosticsRouteActive::valueChanged, shown,
                                    [this, shown] { pageShown(shown->value()); });
  if (route.value()) pageShown(true);
}

void SystemCheckWorld::pageShown(bool shown) {
  // The page's first look: the run starts from the profile this machine's
  // remote session and MEDITECH bridge suggest.
  if (shown && !profileSeeded_) {
    profileSeeded_ = true;
    SystemCheckConfigNotifier* config = &config_;
    deps_.tasks.spawn([config] { return config->seedProfile(); });
  }
  controller_.onPageOpen(shown);
}

}  // namespace app
