/*
 * Plans what a device change calls for and carries out the in-place switch. The planning depends
 * on its arguments alone. The switch runs as a chain of waits: a local listing if the caller gave
 * none, the sync of local devices, the engine's own listing, then the selection. Other actions can
 * start during each wait, so the sequence number is compared again before the next request goes
 * out and before a result is applied. The active microphone, the cache and the saved choice are
 * updated from what the engine confirms, after the selection has succeeded.
 */
#include "app/dictation/mid_session_mic_switch.h"

#include <algorithm>

#include "base/unicode.h"

namespace app {
namespace {

using Kind = DeviceChangeMicActionKind;
using Origin = AudioDeviceChangeOrigin;

DeviceChangeMicAction act(Kind kind, const LocalInputDevice& target, std::string reason,
                          const std::vector<LocalInputDevice>& devices) {
  return DeviceChangeMicAction{.kind = kind, .target = target, .reason = std::move(reason), .devices = devices};
}

// Empty text becomes no value, so an unknown id or name is left out of the engine's request
// instead of being sent as an empty string.
std::optional<std::string> nonEmpty(const Text& text) {
  if (text.empty()) return std::nullopt;
  return toUtf8(text);
}

constexpr const char* kKeepCurrent = "Mic switch failed. Keeping current microphone.";

}  // namespace

CorvaneClient::DeviceChoice exactDeviceChoice(const EngineAudioDevice& matched, const LocalInputDevice& target) {
  CorvaneClient::DeviceChoice choice;
  choice.deviceId = nonEmpty(matched->deviceId);
  choice.deviceName = nonEmpty(matched->name);
  choice.windowsEndpointId = nonEmpty(preferredEndpointId(matched->windowsEndpointId, target->id));
  choice.requireExactOpen = true;
  return choice;
}

// The engine fields are taken from the device the engine reports as active, not from the listing
// entry that was matched, so the saved choice names what was really opened.
SelectedMicrophonePreference confirmedPreference(const LocalInputDevice& target, const EngineMicDevice& active) {
  return SelectedMicrophonePreference({.localEndpointId = LocalMicEndpointId({.value = target->id}),
                                       .localLabel = target->label,
                                       .engineMicRef = EngineMicRef({.value = active->deviceId}),
                                       .engineDeviceName = active->deviceName,
                                       .engineWindowsEndpointId = active->windowsEndpointId,
                                       .engineHostApi = active->hostApi});
}

// `settings` and `log` are held by reference across the wait and must outlive the task; the target
// and the list are the coroutine's own copies.
QCoro::Task<std::vector<LocalInputDevice>> devicesOrListing(AudioSettings& settings, const TaggedLogger& log,
                                                            std::string failureLine, LocalInputDevice target,
                                                            std::vector<LocalInputDevice> devices) {
  if (devices.empty()) {
    const auto listed = co_await settings.listDevices();
    if (!listed.ok()) {
      log.warning(failureLine + toUtf8(listed.failure().message()));
    } else {
      devices = listed.value();
    }
  }
  // The result is never empty: after a failed or empty listing it holds just the target.
  if (devices.empty()) devices.push_back(std::move(target));
  co_return devices;
}

// While idle, a selected device leads at most to a prewarm. In a session the initial selection is
// ignored, a manual or automatic selection switches, and everything else falls through to the
// check for a removed device. With "A" active, devices B and C, no selection and sequence 7, the
// action is a switch to B with the reason "current_device_removed_seq_7".
DeviceChangeMicAction planDeviceChange(const std::optional<Text>& activeLocalMicId,
                                       const AudioDeviceChangeEvent& event, bool sessionActive) {
  const std::string seq = std::to_string(event.sequence);
  if (!sessionActive) {
    if (!event.selected) return {};
    switch (event.origin) {
      case Origin::autoSwitch:
        return act(Kind::idlePrewarm, *event.selected, "idle_auto_switch_seq_" + seq, event.devices);
      case Origin::manualSelection:
        return act(Kind::idlePrewarm, *event.selected, "idle_manual_selection", event.devices);
      case Origin::initialSelection:
        return act(Kind::idlePrewarm, *event.selected, "idle_initial_selection", event.devices);
      case Origin::none:
        return {};
    }
    return {};
  }
  if (event.origin == Origin::initialSelection) return {};
  if (event.selected && event.origin == Origin::manualSelection) {
    return act(Kind::midSessionSwitch, *event.selected, "manual_selection", event.devices);
  }
  if (event.selected && event.origin == Origin::autoSwitch) {
    return act(Kind::midSessionSwitch, *event.selected, "auto_switch_seq_" + seq, event.devices);
  }
  // An empty list is not read as a removal: none_of is true for an empty range, and front() below
  // needs an element.
  if (activeLocalMicId && !event.devices.empty() &&
      std::none_of(event.devices.begin(), event.devices.end(),
                   [&](const LocalInputDevice& device) { return device->id == *activeLocalMicId; })) {
    return act(Kind::midSessionSwitch, event.devices.front(), "current_device_removed_seq_" + seq, event.devices);
  }
  return {};
}

bool MidSessionMicSwitch::stillCurrent(std::int64_t sequence, const LocalInputDevice& target) const {
  const std::int64_t current = deps_.currentSequence();
  if (current == sequence) return true;
  deps_.debug("Ignoring stale mid-session mic switch completion (seq=" + std::to_string(sequence) +
              " current=" + std::to_string(current) + " device=\"" + toUtf8(target->label) + "\")");
  return false;
}

QCoro::Task<> MidSessionMicSwitch::switchMicrophoneMidSession(LocalInputDevice target, std::int64_t sequence,
                                                              std::vector<LocalInputDevice> devices,
                                                              std::string reason) {
  const std::string label = toUtf8(target->label);
  const std::string localId = toUtf8(target->id);
  // Read once, before the first wait; the local id check here and the engine id check further down
  // both use this copy.
  const SessionEventHandlers::ActiveMicrophone active = deps_.activeMicrophone();
  if (active.localId == target->id) {
    deps_.log.info("Skipping mid-session mic switch to same device (localId=\"" + localId + "\", label=\"" + label +
                   "\", reason=" + reason + ")");
    co_return;
  }
  devices = co_await devicesOrListing(deps_.settings, deps_.log, "Mid-session mic switch catalog fetch failed: ",
                                      target, std::move(devices));

  // Every request below is sent only while this is still the newest
  // action: a stale one must not move the engine to an older device.
  if (!stillCurrent(sequence, target)) co_return;
  std::vector<CorvaneClient::LocalDevice> sync;
  for (const auto& device : devices) sync.push_back({toUtf8(device->id), toUtf8(device->label)});
  // A failed sync ends the switch before the engine is asked for its devices, so the current
  // microphone stays open.
  const auto synced = co_await deps_.engine.syncLocalDevices(std::move(sync));
  if (!synced.ok()) {
    deps_.log.warning("Failed to sync local devices before mid-session switch: " + toUtf8(synced.failure().message()));
    // The failure is already logged above, so the sequence is compared directly here, without the
    // extra stale line of stillCurrent. An overtaken action keeps its message off the overlay,
    // where a newer one may be reporting.
    if (deps_.currentSequence() == sequence) deps_.overlay.setWarningMessage(std::string(kKeepCurrent));
    co_return;
  }
  if (!stillCurrent(sequence, target)) co_return;
  const auto listed = co_await deps_.engine.listDevices();
  if (!listed.ok()) {
    deps_.log.warning("Failed to list engine devices before mid-session switch: " + toUtf8(listed.failure().message()));
    if (deps_.currentSequence() == sequence) deps_.overlay.setWarningMessage(std::string(kKeepCurrent));
    co_return;
  }
  // The preference is built from the target, so the saved choice has no say in this match.
  const EngineDeviceResolution resolution = matcher_.match(listed.value(), target, preferenceFromLocalDevice(target));
  if (!resolution->device) {
    deps_.log.warning("Could not resolve engine device for \"" + label +
                      "\" during mid-session switch: " + toUtf8(resolution->message));
    if (deps_.currentSequence() == sequence) {
      deps_.overlay.setWarningMessage(std::string("Mic switch failed. Re-select the microphone."));
    }
    co_return;
  }
  const EngineAudioDevice& matched = *resolution->device;
  // Two local ids can lead to one engine device. The engine is then left alone and just the
  // session's local id and label move to the target; the cache and the saved choice stay as they
  // were.
  if (active.engineDeviceId && *active.engineDeviceId == matched->deviceId) {
    if (deps_.currentSequence() == sequence) {
      deps_.log.info("Skipping mid-session mic switch to same engine device (engineId=\"" + toUtf8(matched->deviceId) +
                     "\", engineName=\"" + toUtf8(matched->name) + "\", reason=" + reason + ")");
      deps_.setActiveMicrophone({target->id, target->label, active.engineDeviceId});
    }
    co_return;
  }
  if (!stillCurrent(sequence, target)) co_return;
  // Dropped before the request, so the earlier choice is not served while the engine is changing
  // devices. A switch that fails or is overtaken after this point stores nothing in its place.
  deps_.cache.invalidate();
  deps_.log.info("Mid-session mic switch requested: reason=" + reason + ", localId=\"" + localId + "\", localLabel=\"" +
                 label + "\", engineId=\"" + toUtf8(matched->deviceId) + "\", engineName=\"" + toUtf8(matched->name) +
                 "\", engineEndpointId=\"" + toUtf8(matched->windowsEndpointId) +
                 "\", resolution=" + std::string(memberName(resolution->kind)));
  const auto selected = co_await deps_.engine.selectAudioDevice(exactDeviceChoice(matched, target));
  // Checked before the result is read: an overtaken action reports neither failure nor success and
  // leaves the session's active microphone untouched.
  if (!stillCurrent(sequence, target)) co_return;
  if (!selected.ok()) {
    deps_.log.warning("Mid-session mic switch to \"" + label + "\" failed: " + toUtf8(selected.failure().message()));
    deps_.overlay.setWarningMessage(std::string(kKeepCurrent));
    co_return;
  }
  const EngineMicDevice& activeDevice = selected.value()->activeDevice;
  const SelectedMicrophonePreference confirmed = confirmedPreference(target, activeDevice);
  // The engine id stored here is the one the next switch compares its match against, so it has to
  // be the device reported as open.
  deps_.setActiveMicrophone({target->id, target->label, activeDevice->deviceId});
  deps_.cache.store(confirmed, deps_.deviceGeneration());
  deps_.persistMicPreference(confirmed);
  const std::string name = toUtf8(activeDevice->deviceName);
  deps_.log.info("Mid-session mic switch confirmed: \"" + name + "\" (engineId=\"" + toUtf8(activeDevice->deviceId) +
                 "\", windowsEndpointId=\"" + toUtf8(activeDevice->windowsEndpointId) + "\", localId=\"" + localId +
                 "\", noOp=" + (selected.value()->noOp ? "true" : "false") + ")");
  // When the engine reports a no-op, the choice is still cached and saved as confirmed, but the
  // user sees no message.
  if (!selected.value()->noOp) deps_.overlay.setWarningMessage("Mic switched to \"" + name + "\".");
}

}  // namespace app
