#pragma once
// Everything a dictation controller stands on, scripted: the engine link's
// real client over scripted sockets on a clock the test advances, and the
// scripted features around it. A saved USB headset that the engine lists
// as device 7.
#include <functional>

#include "app/core/time/detached_tasks.h"
#include "app/dictation/dareduziv_session_controller.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "app/tests/dictation/fakes/microphone_values.h"
#include "app/tests/dictation/fakes/scripted_dictation_services.h"
#include "app/tests/dictation/fakes/scripted_microphones.h"
#include "app/tests/engine_link/fakes/fake_link.h"

namespace app::test {

// The scripted features around a controller, over whichever engine link.
struct ScriptedDictationFeatures {
  DareduzivControllerDeps deps(AppLogger& logger, CorvaneClient& client, EngineClock& clock,
                               EngineMicrophoneLink& engineMicrophones) {
    return deps(logger, client, clock, engineMicrophones, end);
  }
  // With the end of a session given: the controller's own, for instance.
  DareduzivControllerDeps deps(AppLogger& logger, CorvaneClient& client, EngineClock& clock,
                               EngineMicrophoneLink& engineMicrophones, DictationSessionEnd& sessionEnd) {
    return DareduzivControllerDeps{
        .client = client,
        .clock = clock,
        .detached = detached,
        .uuids = uuids,
        .logger = logger,
        .services = {overlay, scratchpad, injection, postEdit, relay, meditech, settings, telemetry, sessionEnd},
        .audioSettings = audio,
        .deviceMonitor = monitor,
        .engineMicrophones = engineMicrophones,
    };
  }

  DetachedTasks detached;
  CountingUuids uuids;
  Calls calls;
  ScriptedDictationOverlay overlay{calls};
  ScriptedScratchpad scratchpad{calls};
  ScriptedInjection injection{calls};
  ScriptedPostEdit postEdit{calls};
  ScriptedPhoneRelay relay;
  ScriptedMeditech meditech;
  ScriptedDictationSettings settings;
  RecordingTelemetry telemetry;
  ScriptedSessionEnd end;
  ScriptedAudioSettings audio;
  ScriptedRecentlyAddedDevices monitor;
};

// The engine link's client over scripted sockets (built before the
// features, ended after them).
struct ScriptedLinkParts {
  FakeEngineClock clock;
  FakeSocketFactory sockets;
  RecordedLogging linkLogs;
  CorvaneClient client{clock, sockets, linkLogs.service};
};

struct ScriptedControllerRig : ScriptedLinkParts, ScriptedDictationFeatures {
  ScriptedControllerRig() {
    audio.saved = micPreference(U"{usb}", Text(U"USB Headset"));
    audio.devices = {LocalInputDevice({.id = U"{usb}", .label = U"USB Headset"})};
    mics.devices = {engineAudioDevice(U"7", U"USB Headset", U"Windows WASAPI", U"{usb}")};
  }

  DareduzivControllerDeps deps(AppLogger& logger) { return deps(logger, end); }
  DareduzivControllerDeps deps(AppLogger& logger, DictationSessionEnd& sessionEnd) {
    return ScriptedDictationFeatures::deps(logger, client, clock, mics, sessionEnd);
  }

  ScriptedEngineMicrophones mics;
};

}  // namespace app::test
