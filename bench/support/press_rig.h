#pragma once
// What the press benchmarks share: the session controller over the
// scripted engine link, and the hotkey orchestrator over the registration
// service on the given global-hotkey plug-in, the program's null forms of
// the features around it, the default bindings and, when given, the
// handheld microphones' HID service and button configuration.
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include <QCoreApplication>

#include "app/core/logging/logging_service.h"
#include "app/dictation/engine_clock_scheduler.h"
#include "app/hotkeys/hotkey_orchestrator.h"
#include "app/hotkeys/hotkey_orchestrator_world.h"
#include "app/hotkeys/hotkey_service.h"
#include "app/tests/dictation/fakes/scripted_controller_rig.h"
#include "app/tests/hotkeys/fakes/hotkey_fakes.h"
#include "app/tests/hotkeys/fakes/scripted_orchestrator_seams.h"
#include "bench/support/quiet_session.h"

namespace bench {

// The HID service, the button configuration and the preferred PowerMic
// II/III the orchestrator decides handheld buttons by; none for the
// hotkeys alone.
struct PressRigHandheld {
  app::HIDService* hidService = nullptr;
  const app::HandheldMicButtonConfig* config = nullptr;
  const app::PreferredLegacyPowerMic* preferredLegacy = nullptr;
};

// The session controller over the scripted engine link, and the
// orchestrator over the registration service on the given plug-in, the
// program's null forms of the features around it and the default bindings.
struct PressRig {
  explicit PressRig(uiruntime::GlobalHotkeys& plugin, PressRigHandheld handheld = {})
      : controller(rig.deps(quiet)),
        service(repo, plugin, logging),
        hotkeys(repo, service),
        dictation(controller),
        mode(logging),
        overlay(logging),
        pad(padCalls),
        tabNav(logging),
        demoHotkeys(plugin),
        scheduler(rig.clock),
        orchestrator({.dictation = dictation,
                      .hotkeys = hotkeys,
                      .dareduzivMode = mode,
                      .overlay = overlay,
                      .scratchpad = pad,
                      .tabNav = tabNav,
                      .placeholders = placeholders,
                      .practice = practice,
                      .micStartTriggers = *triggers,
                      .demoSwitch = *demoSwitch,
                      .featureFlags = *flags,
                      .demoHotkeys = demoHotkeys,
                      .scheduler = scheduler,
                      .detached = detached,
                      .logging = logging,
                      .hidService = handheld.hidService,
                      .handheldConfig = handheld.config,
                      .preferredLegacy = handheld.preferredLegacy}) {}
  ~PressRig() { orchestrator.dispose(); }

  // Connects the link and initialises the orchestrator; false when either
  // did not happen.
  bool start() {
    connecting.emplace(rig.client.connect());
    app::test::openSocket(rig.sockets.last());
    QCoreApplication::processEvents();
    socket = &rig.sockets.last();
    initializing.emplace(orchestrator.initialize());
    QCoreApplication::processEvents();
    return orchestrator.state().isInitialized;
  }
  bool startWritten() const { return bench::lastFrameIs(*socket, "session.start"); }
  // The engine refuses, the start's task ends (the hold with it); the
  // next press starts from the error state.
  void refuseAndReset() {
    const std::string id = base::Json::parse(socket->sent.back())["request_id"].get<std::string>();
    app::test::receive(*socket, R"({"type":"session.start.response","request_id":")" + id + R"(","success":false})");
  }
  void settle() {
    rig.clock.advance(std::chrono::seconds(60));
    QCoreApplication::processEvents();
    socket->sent.clear();
    rig.linkLogs.records().clear();
    rig.calls.clear();
    rig.telemetry.events.clear();
  }

  app::test::ScriptedControllerRig rig;
  bench::QuietLogger quiet;
  app::DareduzivSessionController controller;
  // The module's logging without sinks: its lines cost what they cost.
  app::LogFacility facility{[] { return std::chrono::system_clock::now(); }};
  app::LoggingService logging{facility};
  app::test::FakeHotkeyRepo repo;
  app::HotkeyService service;
  app::ServiceHotkeys hotkeys;
  app::ControllerDictation dictation;
  app::NullDareduzivModeControl mode;
  app::NullOverlayCtrl overlay;
  app::test::Calls padCalls;
  app::test::ScriptedOrchestratorPad pad;
  app::NullTabNav tabNav;
  app::test::ScriptedPlaceholders placeholders;
  app::NullPracticeClaim practice;
  std::unique_ptr<app::MicStartTriggerSetting> triggers = app::nullMicStartTriggers();
  std::unique_ptr<app::CernerDemoSwitch> demoSwitch = app::nullCernerDemoSwitch();
  std::unique_ptr<app::FeatureFlagSource> flags =
      std::make_unique<app::FixedSetting<std::optional<app::FeatureFlag>>>(std::nullopt);
  app::GlobalDemoHotkeys demoHotkeys;
  app::EngineClockScheduler scheduler;
  app::DetachedTasks detached;
  app::HotkeyOrchestrator orchestrator;
  std::optional<QCoro::Task<app::Outcome<app::Unit>>> connecting;
  std::optional<QCoro::Task<>> initializing;
  app::test::FakeSocketState* socket = nullptr;
};

}  // namespace bench
