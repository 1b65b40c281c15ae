/*
 * Stands in for the saved microphone preference, the list of recently added devices and the
 * engine's device requests, using public fields that a test fills in beforehand and reads
 * afterwards. Each saved preference and engine request is stored before its reply, so the test can
 * check what was sent and in what order. Apart from the optional gate in the sync, the coroutines
 * run to their end without suspending.
 */
#pragma once
// Scripted audio settings, device monitor and engine device requests for
// the microphone resolution: each records what it was asked.
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/dictation/microphone_services.h"
#include "app/tests/core/fakes/manual_gate.h"

namespace app::test {

class ScriptedAudioSettings final : public AudioSettings {
 public:
  std::optional<SelectedMicrophonePreference> saved;
  std::vector<LocalInputDevice> devices;
  std::optional<std::string> listFailure;
  std::vector<SelectedMicrophonePreference> writes;

  QCoro::Task<MicResolution> loadMicPreference() override { co_return MicResolution(saved); }
  QCoro::Task<Outcome<std::vector<LocalInputDevice>>> listDevices() override {
    // A set failure wins over the device list and stays until the test clears it, so repeated
    // listings keep failing.
    if (listFailure) co_return Outcome<std::vector<LocalInputDevice>>(makeFailure<AudioFailure>(*listFailure));
    co_return Outcome<std::vector<LocalInputDevice>>(devices);
  }
  QCoro::Task<Outcome<Unit>> saveMicPreference(SelectedMicrophonePreference preference) override {
    writes.push_back(preference);
    // The new value also replaces the loaded one, so a load after this save returns it; writes
    // keeps the whole sequence, repeats included.
    saved = preference;
    co_return Outcome<Unit>(Unit{});
  }
};

class ScriptedRecentlyAddedDevices final : public RecentlyAddedDevices {
 public:
  std::vector<Text> recent;
  std::vector<Text> recentlyAddedIds() override { return recent; }
};

class ScriptedEngineMicrophones final : public EngineMicrophoneLink {
 public:
  // Reported by isConnected and not consulted elsewhere: the requests below still record and reply
  // while it is false.
  bool connected = true;
  std::vector<EngineAudioDevice> devices;
  // Replies to the selections in turn; a selection past the script gets
  // the chosen device back as the active one.
  std::deque<std::optional<std::string>> selectFailures;
  // Runs inside each selection, before it replies (a user's pick meanwhile).
  std::function<void()> duringSelect;
  std::vector<std::string> requests;
  std::vector<CorvaneClient::DeviceChoice> choices;
  std::vector<std::vector<CorvaneClient::LocalDevice>> syncs;
  // When set, each sync waits here until the test opens it.
  ManualGate* syncGate = nullptr;

  bool isConnected() const override { return connected; }
  QCoro::Task<Outcome<Unit>> syncLocalDevices(std::vector<CorvaneClient::LocalDevice> local) override {
    // Recorded ahead of the gate, so a test can see that the sync was asked for while it is still
    // held.
    requests.push_back("audio.sync_local_devices");
    syncs.push_back(local);
    if (syncGate) {
      auto waiter = syncGate->wait();
      co_await waiter;
    }
    co_return Outcome<Unit>(Unit{});
  }
  QCoro::Task<Outcome<std::vector<EngineAudioDevice>>> listDevices() override {
    requests.push_back("devices.list");
    co_return Outcome<std::vector<EngineAudioDevice>>(devices);
  }
  QCoro::Task<Outcome<EngineSelectedDevice>> selectAudioDevice(CorvaneClient::DeviceChoice choice) override {
    requests.push_back("audio.select_device");
    choices.push_back(choice);
    // Runs after the choice is recorded and before a scripted failure is taken, so the hook can
    // still queue the result of this same selection.
    if (duringSelect) duringSelect();
    std::optional<std::string> failure;
    // Each entry serves one selection, and an empty optional is a scripted success: with nullopt
    // and then "busy" queued, the first selection succeeds, the second fails with "busy" and the
    // third succeeds again.
    if (!selectFailures.empty()) {
      failure = selectFailures.front();
      selectFailures.pop_front();
    }
    if (failure) co_return Outcome<EngineSelectedDevice>(makeFailure<AudioFailure>(*failure));
    EngineMicDevice active({.deviceId = toText(choice.deviceId.value_or("")),
                            .deviceName = toText(choice.deviceName.value_or("Engine mic")),
                            .windowsEndpointId = toText(choice.windowsEndpointId.value_or("")),
                            .hostApi = U"Windows WASAPI",
                            .isDefault = false});
    co_return Outcome<EngineSelectedDevice>(EngineSelectedDevice({.activeDevice = active,
                                                                  .requestedDevice = std::nullopt,
                                                                  .resolvedDevice = std::nullopt,
                                                                  .noOp = false,
                                                                  .fallback = false,
                                                                  .fallbackReason = {}}));
  }
};

}  // namespace app::test
