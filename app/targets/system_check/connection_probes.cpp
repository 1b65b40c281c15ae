#include "app/targets/system_check/connection_probes.h"

#include <algorithm>
#include <array>
#include <exception>
#include <stdexcept>

#include "app/core/logging/logging_service.h"
#include "app/core/time/bounded_wait.h"
#include "app/dictation/microphone_services.h"
#include "app/targets/system_check/speech_socket_probe.h"
#include "base/failure.h"
#include "base/json.h"

namespace app {
namespace {

using S = DiagnosticCheckStatus;
constexpr const char* kTag = "Diagnostics";

DiagnosticCheckResult result(std::string_view id, S status, std::optional<Text> code = {}, Text message = {},
                             base::Json metrics = base::Json::object()) {
  return DiagnosticCheckResult({.id = toText(id),
                                .group = DiagnosticCheckGroup::connection,
                                .status = status,
                                .detailCode = std::move(code),
                                .detailMessage = std::move(message),
                                .metrics = JsonMap(std::move(metrics))});
}

DiagnosticCheckResult failed(std::string_view id, const char* code, const std::string& message) {
  return result(id, S::fail, toText(code), toText(message));
}

DiagnosticCheckResult timed(DiagnosticCheckResult r, std::int64_t durationMs) {
  DiagnosticCheckResultFields f = r.fields();
  f.durationMs = durationMs;
  return DiagnosticCheckResult(std::move(f));
}

template <class F>
void require(const F& source, const char* what) {
  if (!source) throw std::runtime_error(std::string(what) + " is not available");
}

}  // namespace

std::string appVersionText(const ConnectionProbeSources& sources) {
  const std::string built = sources.buildVersion ? sources.buildVersion() : std::string("N/A");
  if (built != "N/A") return built;
  try {
    const std::optional<std::string> package = sources.packageVersion ? sources.packageVersion() : std::nullopt;
    if (package && !package->empty()) return *package;
  } catch (...) {
  }
  return "unknown";
}

QCoro::Task<DiagnosticAppHealthSnapshot> readAppHealthSnapshot(ConnectionProbeSources& sources) {
  DiagnosticAppHealthSnapshotFields snapshot;
  snapshot.appVersion = toText(appVersionText(sources));
  const EngineProcessState engine = sources.engineState();
  snapshot.engineRunning = engine->status == EngineProcessStatus::running;
  if (sources.audio != nullptr) {
    const Outcome<std::vector<LocalInputDevice>> devices = co_await sources.audio->listDevices();
    snapshot.micPresent = devices.ok() && !devices.value().empty();
  }
  snapshot.networkConnected = sources.connectivity() != ConnectivityStatus::disconnected;
  co_return DiagnosticAppHealthSnapshot(std::move(snapshot));
}

QCoro::Task<DiagnosticCheckResult> ConnectionProbes::run(std::string_view id, const std::string& runLabel,
                                                         DiagnosticProfile selectedProfile) {
  const auto began = sources_.now();
  const auto elapsed = [&] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(sources_.now() - began).count();
  };
  // Each check's work, and the error prefix and code when that work threw.
  struct Check {
    std::string_view id;
    const char* prefix;
    const char* code;
    QCoro::Task<DiagnosticCheckResult> (ConnectionProbes::*work)(const std::string&, DiagnosticProfile);
  };
  static constexpr std::array<Check, 10> kChecks{{
      {"network_connected", "Network probe failed: ", "network_probe_failed", &ConnectionProbes::network},
      {"engine_connectable", "Engine probe failed: ", "engine_probe_failed", &ConnectionProbes::engine},
      {"vestrel_ws", "Speech cloud WS probe failed: ", "vestrel_ws_failed", &ConnectionProbes::speechSocket},
      {"update_status", "Update probe failed: ", "update_check_failed", &ConnectionProbes::update},
      {"app_health", "App health probe failed: ", "app_health_failed", &ConnectionProbes::appHealth},
      {"logging_probe", "Logging probe failed: ", "logging_probe_failed", &ConnectionProbes::logging},
      // The channel read's own failure passes through.
      {"local_channel", "", "local_channel_failed", &ConnectionProbes::localChannel},
      {"citrix_pipe", "Citrix pipe probe failed: ", "citrix_pipe_missing", &ConnectionProbes::citrixPipe},
      {"citrix_ping", "Citrix connect/ping failed: ", "citrix_connect_failed", &ConnectionProbes::citrixPing},
      {"meditech_bridge", "Meditech probe failed: ", "meditech_bridge_down", &ConnectionProbes::meditech},
  }};
  const auto found = std::find_if(kChecks.begin(), kChecks.end(), [id](const Check& c) { return c.id == id; });
  if (found == kChecks.end()) co_return result(id, S::skipped);
  const char* prefix = found->prefix;
  const char* code = found->code;
  std::exception_ptr error;
  try {
    DiagnosticCheckResult r = co_await (this->*(found->work))(runLabel, selectedProfile);
    // A blocked ping never ran.
    co_return r->status == S::blocked ? r : timed(std::move(r), elapsed());
  } catch (...) {
    error = std::current_exception();
  }
  const std::string message = prefix + base::failure_message(error);
  if (id == "citrix_pipe") {
    warn(message, "citrix_pipe_missing");
    co_return timed(failed(id, "citrix_pipe_missing",
                           "Citrix session link not available. Open Citrix Workspace and your clinical desktop, then "
                           "try again."),
                    elapsed());
  }
  if (id == "citrix_ping") {
    warn(message, "citrix_connect_failed");
    co_return timed(failed(id, "citrix_connect_failed",
                           "Connecting to the Ovelin bridge in the Citrix session failed. Ask IT to check that it is "
                           "installed on the virtual desktop and allowed as a virtual channel."),
                    elapsed());
  }
  co_return timed(failed(id, code, message), elapsed());
}

QCoro::Task<DiagnosticCheckResult> ConnectionProbes::network(const std::string&, DiagnosticProfile) {
  if (sources_.connectivity() == ConnectivityStatus::disconnected) {
    co_return failed("network_connected", "network_disconnected", "No network connection detected.");
  }
  co_return result("network_connected", S::pass);
}

QCoro::Task<DiagnosticCheckResult> ConnectionProbes::engine(const std::string&, DiagnosticProfile) {
  require(sources_.engineAnswers, "the engine port probe");
  const EngineProcessState state = sources_.engineState();
  const int port = enginePortOf(state);
  const bool reachable = co_await sources_.engineAnswers(port, kEngineProbeLimit);
  const bool running =
      state->status == EngineProcessStatus::running || state->status == EngineProcessStatus::starting || reachable;
  base::Json metrics = base::Json::object();
  metrics["process_running"] = running;
  metrics["ws_reachable"] = reachable;
  metrics["ws_port"] = port;
  metrics["pid"] = state->pid ? base::Json(*state->pid) : base::Json(nullptr);
  if (reachable) {
    co_return result("engine_connectable", S::pass, std::nullopt,
                     toText("Engine WS reachable on port " + std::to_string(port)), std::move(metrics));
  }
  co_return result("engine_connectable", S::fail, Text(U"engine_not_running"),
                   toText("Corvane WebSocket is not reachable on localhost:" + std::to_string(port)),
                   std::move(metrics));
}

QCoro::Task<DiagnosticCheckResult> ConnectionProbes::speechSocket(const std::string&, DiagnosticProfile) {
  require(sources_.speechSocket, "the speech socket probe");
  require(sources_.speechSocketAddress, "the speech socket address");
  std::string address = sources_.speechSocketAddress();
  const SpeechSocketAnswer answer = co_await sources_.speechSocket->upgrade(std::move(address), kSpeechSocketLimit);
  const DiagnosticVestrelWsProbeResult judged = judgeSpeechSocket(answer);
  if (!judged->reachable) {
    co_return result("vestrel_ws", S::fail, Text(U"vestrel_ws_unreachable"), judged->detailMessage);
  }
  base::Json metrics = base::Json::object();
  metrics["handshake_accepted"] = judged->handshakeAccepted;
  co_return result("vestrel_ws", S::pass, std::nullopt, judged->detailMessage, std::move(metrics));
}

UpdateProbeDecision updateProbeDecision(const UpdateDecision& decision, std::string currentVersion) {
  UpdateProbeDecision probe;
  probe.currentVersion = std::move(currentVersion);
  std::visit([&probe](const auto& d) { probe.reasonCode = std::string(memberName(d->reasonCode)); }, decision);
  if (const auto* optional = std::get_if<UpdateDecisionOptionalUpdate>(&decision)) {
    probe.kind = UpdateProbeKind::optionalUpdate;
    probe.targetVersion = toUtf8((*optional)->artifact->version);
  } else if (const auto* required = std::get_if<UpdateDecisionRequiredUpdate>(&decision)) {
    probe.kind = UpdateProbeKind::requiredUpdate;
    probe.targetVersion = toUtf8((*required)->artifact->version);
  } else if (std::holds_alternative<UpdateDecisionManaged>(decision)) {
    probe.kind = UpdateProbeKind::managed;
  }
  return probe;
}

QCoro::Task<DiagnosticCheckResult> ConnectionProbes::update(const std::string&, DiagnosticProfile) {
  // A program without an update resolver has checked nothing: the check is
  // skipped rather than shown as up to date.
  if (!sources_.resolveUpdate) {
    base::Json metrics = base::Json::object();
    metrics["reason_code"] = "no_resolver";
    co_return result("update_status", S::skipped, std::nullopt, U"No update check in this program.",
                     std::move(metrics));
  }
  const Outcome<UpdateProbeDecision> resolved = co_await sources_.resolveUpdate();
  if (!resolved.ok()) co_return failed("update_status", "update_check_failed", toUtf8(resolved.failure().message()));
  const UpdateProbeDecision& d = resolved.value();
  std::string status = "up_to_date";
  std::string message = "Up to date (current " + d.currentVersion + ")";
  std::optional<std::string> available;
  switch (d.kind) {
    case UpdateProbeKind::optionalUpdate:
      status = "optional_update";
      available = d.targetVersion;
      message = "Update available: " + d.targetVersion + " (current " + d.currentVersion + ")";
      break;
    case UpdateProbeKind::requiredUpdate:
      status = "required_update";
      available = d.targetVersion;
      message = "Required update: " + d.targetVersion + " (current " + d.currentVersion + ")";
      break;
    case UpdateProbeKind::managed:
      status = "managed";
      message = "Updates managed by your organization (current " + d.currentVersion + ")";
      break;
    case UpdateProbeKind::upToDate:
      break;
  }
  base::Json metrics = base::Json::object();
  metrics["status"] = status;
  metrics["current_version"] = d.currentVersion;
  metrics["available_version"] = available ? base::Json(*available) : base::Json(nullptr);
  metrics["reason_code"] = d.reasonCode;
  if (d.kind == UpdateProbeKind::requiredUpdate) {
    co_return result("update_status", S::fail, Text(U"update_required"), toText(message), std::move(metrics));
  }
  metrics["update_available"] = d.kind == UpdateProbeKind::optionalUpdate;
  if (d.kind == UpdateProbeKind::optionalUpdate) {
    co_return result("update_status", S::fail, Text(U"update_available"), toText(message), std::move(metrics));
  }
  co_return result("update_status", S::pass, std::nullopt, toText(message), std::move(metrics));
}

QCoro::Task<DiagnosticCheckResult> ConnectionProbes::appHealth(const std::string&, DiagnosticProfile) {
  const DiagnosticAppHealthSnapshot snapshot = co_await readAppHealthSnapshot(sources_);
  base::Json metrics = base::Json::object();
  metrics["app_version"] = toUtf8(snapshot->appVersion);
  metrics["mic_present"] = snapshot->micPresent;
  if (snapshot->micPresent) {
    co_return result("app_health", S::pass, std::nullopt, U"version=" + snapshot->appVersion, std::move(metrics));
  }
  co_return result("app_health", S::fail, Text(U"mic_missing"), U"No microphone detected.", std::move(metrics));
}

QCoro::Task<DiagnosticCheckResult> ConnectionProbes::logging(const std::string& runLabel, DiagnosticProfile) {
  require(sources_.logging, "the logging service");
  sources_.logging->info("diagnostic_probe runId=" + runLabel, kTag);
  LogDetails details;
  details.code = "diagnostic_probe";
  details.context = {{"source", "diagnostics"}};
  details.data = {{"run_id", runLabel}, {"origin", std::string("diagnostic_probe")}};
  sources_.logging->warning("diagnostic_probe", kTag, std::move(details));
  co_return result("logging_probe", S::pass);
}

QCoro::Task<DiagnosticCheckResult> ConnectionProbes::localChannel(const std::string&, DiagnosticProfile) {
  require(sources_.readFocusedSnapshot, "the desktop text channel");
  const Outcome<bool> read = co_await sources_.readFocusedSnapshot();
  if (!read.ok()) co_return failed("local_channel", "local_channel_failed", toUtf8(read.failure().message()));
  co_return result("local_channel", S::pass, std::nullopt,
                   read.value() ? Text(U"Focused-read path responded.")
                                : Text(U"Channel reachable; no focused field yet (soft pass)."));
}

QCoro::Task<DiagnosticCheckResult> ConnectionProbes::citrixPipe(const std::string&, DiagnosticProfile) {
  bool available = false;
  if (sources_.citrix != nullptr) available = co_await sources_.citrix->isAvailable();
  if (available) co_return result("citrix_pipe", S::pass, std::nullopt, U"Citrix session link is reachable.");
  warn("Named pipe OvelinDareduziv not available", "citrix_pipe_missing");
  co_return failed("citrix_pipe", "citrix_pipe_missing",
                   "Citrix session link not available. Open Citrix Workspace and your clinical desktop, then try "
                   "again.");
}

QCoro::Task<DiagnosticCheckResult> ConnectionProbes::citrixPing(const std::string&, DiagnosticProfile) {
  bool available = false;
  if (sources_.citrix != nullptr) available = co_await sources_.citrix->isAvailable();
  if (!available) {
    co_return result("citrix_ping", S::blocked, Text(U"citrix_pipe_missing"), U"Pipe missing; ping skipped.");
  }
  const auto connectStarted = sources_.now();
  const bool linked = co_await sources_.citrix->connectWithRetry();
  bool connected = false;
  std::int64_t rtt = 0;
  std::optional<Text> serverVersion;
  if (linked) {
    const auto pingStarted = sources_.now();
    connected = co_await sources_.citrix->ping();
    rtt = std::chrono::duration_cast<std::chrono::milliseconds>(sources_.now() - pingStarted).count();
    serverVersion = sources_.citrix->serverVersion();
  } else {
    rtt = std::chrono::duration_cast<std::chrono::milliseconds>(sources_.now() - connectStarted).count();
  }
  if (connected) {
    base::Json metrics = base::Json::object();
    metrics["ping_rtt_ms"] = rtt;
    metrics["server_version"] = serverVersion ? base::Json(toUtf8(*serverVersion)) : base::Json(nullptr);
    co_return result("citrix_ping", S::pass, std::nullopt, U"serverVersion=" + serverVersion.value_or(U"unknown"),
                     std::move(metrics));
  }
  warn("Citrix ping failed after connect", "citrix_ping_failed");
  co_return failed("citrix_ping", "citrix_ping_failed",
                   "The Citrix session did not answer the ping. Confirm that the Ovelin bridge program runs on the "
                   "virtual desktop (VDA).");
}

QCoro::Task<DiagnosticCheckResult> ConnectionProbes::meditech(const std::string&, DiagnosticProfile profile) {
  MeditechProbeBridge* bridge = profile == DiagnosticProfile::local || profile == DiagnosticProfile::localMeditech
                                    ? sources_.localMeditech
                                    : sources_.remoteMeditech;
  require(bridge, "the Meditech bridge");
  require(sources_.scheduler, "the probe's scheduler");
  const auto deadline = sources_.now() + kMeditechWait;
  DiagnosticMeditechTransportSnapshotFields reading;
  while (true) {
    const std::optional<Text> control = co_await bridge->currentControlId();
    reading.controlIdPresent = control && !control->empty();
    reading.bridgeConnected = bridge->connected() || reading.controlIdPresent;
    reading.extensionVersion = bridge->extensionVersion();
    if (reading.bridgeConnected || sources_.now() >= deadline) break;
    co_await sleepFor(*sources_.scheduler, kMeditechPause);
  }
  if (reading.bridgeConnected) {
    base::Json metrics = base::Json::object();
    metrics["extension_version"] =
        reading.extensionVersion ? base::Json(*reading.extensionVersion) : base::Json(nullptr);
    metrics["control_id_present"] = reading.controlIdPresent;
    const std::string version = reading.extensionVersion ? std::to_string(*reading.extensionVersion) : "unknown";
    co_return result("meditech_bridge", S::pass, std::nullopt, toText("extensionVersion=" + version),
                     std::move(metrics));
  }
  co_return failed("meditech_bridge", "meditech_bridge_down",
                   "Meditech extension not connected yet. Open Meditech in your browser, click into a note field (so "
                   "the Orbisk extension can talk to Ovelin), then run Check setup again.");
}

void ConnectionProbes::warn(const std::string& message, const char* code) {
  if (sources_.logging == nullptr) return;
  LogDetails details;
  details.code = code;
  details.context = {{"source", "diagnostics"}};
  details.data = {{"is_diagnostic", true}};
  sources_.logging->warning(message, kTag, std::move(details));
}

}  // namespace app
