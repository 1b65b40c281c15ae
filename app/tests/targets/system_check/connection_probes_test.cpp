#include "app/targets/system_check/connection_probes.h"

#include <array>
#include <functional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "app/dictation/microphone_services.h"
#include "app/targets/system_check/speech_socket_probe.h"
#include "app/tests/core/fakes/fake_scheduler.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "uiruntime/tests/support/event_wait.h"

namespace app::test {
namespace {

using S = DiagnosticCheckStatus;
using namespace std::chrono_literals;

class ScriptedSpeechSocket final : public SpeechSocketProber {
 public:
  SpeechSocketAnswer answer;
  std::string asked;
  QCoro::Task<SpeechSocketAnswer> upgrade(std::string address, std::chrono::milliseconds) override {
    asked = address;
    SpeechSocketAnswer copy = answer;
    co_return copy;
  }
};

class ScriptedAudio final : public AudioSettings {
 public:
  std::optional<std::vector<LocalInputDevice>> devices;  // none: the listing fails
  QCoro::Task<MicResolution> loadMicPreference() override { co_return std::optional<SelectedMicrophonePreference>(); }
  QCoro::Task<Outcome<std::vector<LocalInputDevice>>> listDevices() override {
    if (!devices) co_return makeFailure<AudioFailure>("no audio");
    co_return std::vector<LocalInputDevice>(*devices);
  }
  QCoro::Task<Outcome<Unit>> saveMicPreference(SelectedMicrophonePreference) override { co_return Unit{}; }
};

class ScriptedCitrix final : public CitrixProbeChannel {
 public:
  bool available = true;
  bool links = true;
  bool pings = true;
  QCoro::Task<bool> isAvailable() override { co_return available; }
  QCoro::Task<bool> connectWithRetry() override { co_return links; }
  QCoro::Task<bool> ping() override { co_return pings; }
  std::optional<Text> serverVersion() override { return Text(U"2.1"); }
};

class ScriptedBridge final : public MeditechProbeBridge {
 public:
  bool isConnected = false;
  std::optional<Text> control;
  int reads = 0;
  QCoro::Task<std::optional<Text>> currentControlId() override {
    ++reads;
    co_return control;
  }
  bool connected() override { return isConnected; }
  std::optional<std::int64_t> extensionVersion() override { return 7; }
};

struct ProbeRig {
  ProbeRig() {
    sources.connectivity = [this] {
      if (connectivityThrows) throw std::runtime_error("notifier gone");
      return connectivity;
    };
    sources.engineState = [this] { return engine; };
    sources.engineAnswers = [this](int port, std::chrono::milliseconds) -> QCoro::Task<bool> {
      askedPort = port;
      co_return engineAnswers;
    };
    sources.speechSocket = &socket;
    sources.speechSocketAddress = [] { return std::string("wss://stt.example/v1/tarvik/dareduziv/ws/stt"); };
    sources.resolveUpdate = [this]() -> QCoro::Task<Outcome<UpdateProbeDecision>> {
      if (!decision) co_return makeFailure<NetworkFailure>("resolve refused");
      co_return UpdateProbeDecision(*decision);
    };
    sources.buildVersion = [this] { return build; };
    sources.packageVersion = [this]() -> std::optional<std::string> {
      if (packageThrows) throw std::runtime_error("no package");
      return package;
    };
    sources.audio = &audio;
    sources.logging = &logging.service;
    sources.readFocusedSnapshot = [this]() -> QCoro::Task<Outcome<bool>> { co_return fieldAnswers; };
    sources.citrix = &citrix;
    sources.localMeditech = &localBridge;
    sources.remoteMeditech = &remoteBridge;
    sources.scheduler = &scheduler;
    sources.now = [this] { return std::chrono::steady_clock::time_point(scheduler.now()); };
    audio.devices = std::vector<LocalInputDevice>{LocalInputDevice({.id = U"hw:0", .label = U"Mic"})};
  }

  DiagnosticCheckResult run(const char* id, DiagnosticProfile profile = DiagnosticProfile::local) {
    auto task = probes.run(id, "run-9", profile);
    std::optional<DiagnosticCheckResult> got;
    auto watcher = task.then([&](DiagnosticCheckResult r) { got = std::move(r); });
    // The MEDITECH wait pauses on the fake clock.
    for (int i = 0; i < 100 && !got; ++i) {
      uiruntime::testing::drainEvents();
      if (!got) scheduler.advance(kMeditechPause);
    }
    if (!got) throw std::runtime_error(std::string("no result of ") + id);
    return *got;
  }
  std::vector<std::string> warnings() const { return logging.messages("Diagnostics", LogLevel::warning); }

  ConnectivityStatus connectivity = ConnectivityStatus::connected;
  bool connectivityThrows = false;
  EngineProcessState engine{EngineProcessStateFields{.status = EngineProcessStatus::running}};
  bool engineAnswers = true;
  int askedPort = 0;
  ScriptedSpeechSocket socket;
  std::optional<UpdateProbeDecision> decision =
      UpdateProbeDecision{UpdateProbeKind::upToDate, "", "upToDate", "0.6.82"};
  std::string build = "0.6.82";
  std::optional<std::string> package;
  bool packageThrows = false;
  ScriptedAudio audio;
  RecordedLogging logging;
  Outcome<bool> fieldAnswers = true;
  ScriptedCitrix citrix;
  ScriptedBridge localBridge;
  ScriptedBridge remoteBridge;
  FakeScheduler scheduler;
  ConnectionProbeSources sources;
  ConnectionProbes probes{sources};
};

std::string outcome(const DiagnosticCheckResult& r) {
  return std::string(memberName(r->status)) + (r->detailCode ? ":" + toUtf8(*r->detailCode) : "") + " " +
         toUtf8(r->detailMessage);
}

TEST(ConnectionProbesTest, EachCheckDecidesByItsOwnFacts) {
  struct Case {
    const char* name;
    const char* id;
    std::function<void(ProbeRig&)> arrange;
    const char* outcome;
    const char* metrics;  // a subset the result must hold; none: not checked
  };
  const std::array cases{
      Case{"connectivity unknown", "network_connected",
           [](ProbeRig& r) { r.connectivity = ConnectivityStatus::unknown; }, "pass ", nullptr},
      Case{"offline", "network_connected", [](ProbeRig& r) { r.connectivity = ConnectivityStatus::disconnected; },
           "fail:network_disconnected No network connection detected.", nullptr},
      Case{"the status cannot be read", "network_connected", [](ProbeRig& r) { r.connectivityThrows = true; },
           "fail:network_probe_failed Network probe failed: notifier gone", nullptr},
      Case{"crashed but answering", "engine_connectable",
           [](ProbeRig& r) { r.engine = EngineProcessState({.status = EngineProcessStatus::crashed, .wsPort = 9001}); },
           "pass Engine WS reachable on port 9001", R"({"process_running":true,"ws_reachable":true,"ws_port":9001})"},
      Case{"running but silent, no port known", "engine_connectable", [](ProbeRig& r) { r.engineAnswers = false; },
           "fail:engine_not_running Corvane WebSocket is not reachable on localhost:8765",
           R"({"process_running":true,"ws_reachable":false,"ws_port":8765})"},
      Case{"the speech socket refuses the anonymous upgrade", "vestrel_ws",
           [](ProbeRig& r) {
             r.socket.answer = {401, "HTTP/1.1 401 Unauthorized"};
           },
           "pass Speech cloud host reachable (auth handshake pending).", R"({"handshake_accepted":false})"},
      Case{"a rejected certificate", "vestrel_ws",
           [](ProbeRig& r) {
             r.socket.answer = {std::nullopt, "TLS handshake failed: self-signed"};
           },
           "fail:vestrel_ws_unreachable TLS handshake failed: self-signed", nullptr},
      Case{"an optional update", "update_status",
           [](ProbeRig& r) {
             r.decision = UpdateProbeDecision{UpdateProbeKind::optionalUpdate, "0.6.90", "newerVersion", "0.6.82"};
           },
           "fail:update_available Update available: 0.6.90 (current 0.6.82)",
           R"({"status":"optional_update","available_version":"0.6.90","update_available":true})"},
      Case{"a required update", "update_status",
           [](ProbeRig& r) {
             r.decision = UpdateProbeDecision{UpdateProbeKind::requiredUpdate, "0.7.0", "belowMinimum", "0.6.82"};
           },
           "fail:update_required Required update: 0.7.0 (current 0.6.82)", R"({"status":"required_update"})"},
      Case{"managed updates", "update_status",
           [](ProbeRig& r) {
             r.decision = UpdateProbeDecision{UpdateProbeKind::managed, "", "managed", "0.6.82"};
           },
           "pass Updates managed by your organization (current 0.6.82)", R"({"update_available":false})"},
      Case{"no update resolver in the program", "update_status", [](ProbeRig& r) { r.sources.resolveUpdate = {}; },
           "skipped No update check in this program.", R"({"reason_code":"no_resolver"})"},
      Case{"the resolve fails", "update_status", [](ProbeRig& r) { r.decision.reset(); },
           "fail:update_check_failed resolve refused", nullptr},
      Case{"no input device", "app_health", [](ProbeRig& r) { r.audio.devices = std::vector<LocalInputDevice>{}; },
           "fail:mic_missing No microphone detected.", R"({"mic_present":false})"},
      Case{"the listing fails", "app_health", [](ProbeRig& r) { r.audio.devices.reset(); },
           "fail:mic_missing No microphone detected.", nullptr},
      Case{"a build without a version", "app_health",
           [](ProbeRig& r) {
             r.build = "N/A";
             r.package = "0.6.81";
           },
           "pass version=0.6.81", nullptr},
      Case{"and no package version either", "app_health",
           [](ProbeRig& r) {
             r.build = "N/A";
             r.packageThrows = true;
           },
           "pass version=unknown", nullptr},
      Case{"nothing focused", "local_channel", [](ProbeRig& r) { r.fieldAnswers = false; },
           "pass Channel reachable; no focused field yet (soft pass).", nullptr},
      Case{"the channel fails", "local_channel",
           [](ProbeRig& r) {
             r.fieldAnswers = makeFailure<TextAutomationFailure>("Failed to read focused snapshot: bus");
           },
           "fail:local_channel_failed Failed to read focused snapshot: bus", nullptr},
      Case{"support logging", "logging_probe", [](ProbeRig&) {}, "pass ", nullptr},
  };
  for (const Case& c : cases) {
    ProbeRig rig;
    c.arrange(rig);
    const DiagnosticCheckResult r = rig.run(c.id);
    EXPECT_EQ(outcome(r), c.outcome) << c.name;
    EXPECT_EQ(toUtf8(r->id), c.id) << c.name;
    if (c.metrics != nullptr) {
      const base::Json expected = base::Json::parse(c.metrics);
      for (const auto& [key, value] : expected.items()) {
        EXPECT_EQ(r->metrics.get().value(key, base::Json()), value) << c.name << " " << key;
      }
    }
  }
}

// A sink that acts while a record is published: the logging probe's own
// calls reach it.
class ActingSink final : public LogSink {
 public:
  std::function<void(const LogRecord&)> act;
  void publish(const LogRecord& record) override { act(record); }
};

TEST(ConnectionProbesTest, TheLoggingProbeLogsTheRunAndFailsWithTheLogger) {
  ProbeRig rig;
  const DiagnosticCheckResult passed = rig.run("logging_probe");
  EXPECT_EQ(outcome(passed), "pass ");
  EXPECT_TRUE(passed->metrics.get().empty());
  EXPECT_EQ(rig.logging.messages("Diagnostics", LogLevel::info), std::vector<std::string>{"diagnostic_probe runId=run-9"});
  ASSERT_EQ(rig.warnings(), std::vector<std::string>{"diagnostic_probe"});
  const LogRecord& warning = rig.logging.records().back();
  ASSERT_TRUE(warning.object.has_value());
  EXPECT_EQ(warning.object->code, std::optional<std::string>("diagnostic_probe"));
  EXPECT_EQ(warning.object->context, (LogData{{"source", "diagnostics"}}));
  EXPECT_EQ(warning.object->data,
            (LogValues{{"run_id", std::string("run-9")}, {"origin", std::string("diagnostic_probe")}}));

  // The time taken is the logging's own: each record here takes 7 ms.
  auto slow = std::make_shared<ActingSink>();
  slow->act = [&rig](const LogRecord& record) {
    if (record.loggerName == "Diagnostics") rig.scheduler.advance(std::chrono::milliseconds(7));
  };
  rig.logging.facility.attach(slow);
  EXPECT_EQ(rig.run("logging_probe")->durationMs, 14);
  rig.logging.facility.detach(slow.get());

  auto throwing = std::make_shared<ActingSink>();
  throwing->act = [](const LogRecord& record) {
    if (record.level == LogLevel::warning) throw std::runtime_error("sink closed");
  };
  rig.logging.facility.attach(throwing);
  const DiagnosticCheckResult failed = rig.run("logging_probe");
  EXPECT_EQ(outcome(failed), "fail:logging_probe_failed Logging probe failed: sink closed");
  EXPECT_EQ(failed->group, DiagnosticCheckGroup::connection);
  rig.logging.facility.detach(throwing.get());
}

TEST(ConnectionProbesTest, TheRemoteSessionChecksWarnOnceAndBlockWithoutThePipe) {
  ProbeRig rig;
  rig.citrix.available = false;
  EXPECT_EQ(outcome(rig.run("citrix_pipe", DiagnosticProfile::citrix)).substr(0, 25), "fail:citrix_pipe_missing ");
  EXPECT_EQ(rig.warnings(), (std::vector<std::string>{"Named pipe OvelinDareduziv not available"}));
  const DiagnosticCheckResult blocked = rig.run("citrix_ping", DiagnosticProfile::citrix);
  EXPECT_EQ(outcome(blocked), "blocked:citrix_pipe_missing Pipe missing; ping skipped.");
  EXPECT_EQ(blocked->durationMs, 0);
  EXPECT_EQ(rig.warnings().size(), 1u);

  rig.citrix.available = true;
  const DiagnosticCheckResult pinged = rig.run("citrix_ping", DiagnosticProfile::citrix);
  EXPECT_EQ(outcome(pinged), "pass serverVersion=2.1");
  rig.citrix.pings = false;
  EXPECT_EQ(outcome(rig.run("citrix_ping", DiagnosticProfile::citrix)).substr(0, 24), "fail:citrix_ping_failed ");
  EXPECT_EQ(rig.warnings().back(), "Citrix ping failed after connect");
}

TEST(ConnectionProbesTest, TheMeditechCheckWaitsForTheExtension) {
  ProbeRig rig;
  rig.localBridge.control = Text(U"ctl-1");
  const DiagnosticCheckResult found = rig.run("meditech_bridge", DiagnosticProfile::localMeditech);
  EXPECT_EQ(outcome(found), "pass extensionVersion=7");
  EXPECT_EQ(found->metrics.get().at("control_id_present"), true);

  // The session's bridge for a remote profile; it never connects: the
  // check ends after the 8 s wait, reading every 400 ms.
  const DiagnosticCheckResult down = rig.run("meditech_bridge", DiagnosticProfile::citrixMeditech);
  EXPECT_EQ(outcome(down).substr(0, 26), "fail:meditech_bridge_down ");
  EXPECT_EQ(rig.remoteBridge.reads, 21);
  EXPECT_EQ(down->durationMs, 8000);
}

TEST(UpdateProbeDecisionTest, EachDecisionGivesItsKindTargetAndReason) {
  const UpdateArtifact artifact({.version = U"2.1.0"});
  const std::vector<std::tuple<UpdateDecision, UpdateProbeKind, std::string, std::string>> rows{
      {UpdateDecisionUpToDate({.reasonCode = UpdateReasonCode::upToDate}), UpdateProbeKind::upToDate, "", "upToDate"},
      {UpdateDecisionOptionalUpdate({.reasonCode = UpdateReasonCode::targetAvailable, .artifact = artifact}),
       UpdateProbeKind::optionalUpdate, "2.1.0", "targetAvailable"},
      {UpdateDecisionRequiredUpdate({.reasonCode = UpdateReasonCode::belowHardMinimum, .artifact = artifact}),
       UpdateProbeKind::requiredUpdate, "2.1.0", "belowHardMinimum"},
      {UpdateDecisionManaged({.reasonCode = UpdateReasonCode::managedBelowMinimum, .targetVersion = U"2.2.0"}),
       UpdateProbeKind::managed, "", "managedBelowMinimum"},
  };
  for (const auto& [decision, kind, target, reason] : rows) {
    const UpdateProbeDecision probe = updateProbeDecision(decision, "2.0.0");
    EXPECT_EQ(probe.kind, kind) << reason;
    EXPECT_EQ(probe.targetVersion, target) << reason;
    EXPECT_EQ(probe.reasonCode, reason);
    EXPECT_EQ(probe.currentVersion, "2.0.0");
  }
}

}  // namespace
}  // namespace app::test
