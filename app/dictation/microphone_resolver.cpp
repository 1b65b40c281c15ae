/*
 * Turns the saved microphone choice into a device the engine has opened. resolveSelectedMicrophone
 * finds a local device that is present, syncs the local devices to the engine, tries a direct
 * select with the stored engine ids and otherwise lists, matches and selects. The resolved choice
 * goes to the cache, but to the settings only when the saved device was present and the stored
 * choice has not changed meanwhile. The boot prewarm runs the same path and logs how it ended.
 */
#include "app/dictation/microphone_resolver.h"

#include <algorithm>
#include <string>

#include "base/unicode.h"

namespace app {
namespace {

std::string utf8(const Text& text) { return toUtf8(text); }
std::string utf8(const std::optional<Text>& text) { return toUtf8(text.value_or(Text())); }
Text trimmed(TextView text) { return Text(base::unicode::strip(text)); }

MicResolution audioFailure(const std::string& message) { return MicResolution(makeFailure<AudioFailure>(message)); }

std::string failureText(const Failure& failure) { return toUtf8(failure.message()); }

// Leaves a field of the device choice unset where an empty string would otherwise be sent as an
// id.
std::optional<std::string> nonEmpty(TextView text) {
  if (text.empty()) return std::nullopt;
  return toUtf8(text);
}

// The endpoint id the engine opened, else the matched device's, else the
// local one: the first that is not blank, trimmed.
Text chooseEngineEndpointId(TextView localId, TextView matchedId, TextView activeId) {
  // With an empty active id, a matched id of " ep2 " and a local id of "ep1" the result is "ep2".
  for (TextView value : {activeId, matchedId, localId}) {
    Text candidate = trimmed(value);
    if (!candidate.empty()) return candidate;
  }
  return Text();
}

}  // namespace

std::optional<LocalInputDevice> selectRecentlyPluggedMic(const std::vector<LocalInputDevice>& devices,
                                                         const std::vector<Text>& recentlyAdded,
                                                         const TaggedLogger& log) {
  for (const auto& device : devices) {
    if (std::find(recentlyAdded.begin(), recentlyAdded.end(), device->id) == recentlyAdded.end()) continue;
    log.info("Fallback: preferring recently-plugged device \"" + utf8(device->label) + "\" (id=\"" + utf8(device->id) +
             "\")");
    return device;
  }
  // Given "Microphone Array (Audio)" and "USB Headset", the headset is taken although it comes
  // second. The label is lowered first, so its case does not matter.
  for (const auto& device : devices) {
    if (base::unicode::to_lower(device->label).find(U"microphone array") == Text::npos) return device;
  }
  // Reached when the list is empty or every device in it is a microphone array.
  if (devices.empty()) return std::nullopt;
  return devices.front();
}

// Has three outcomes callers must tell apart: a failure, a success without a value (nothing saved,
// so the system default is used) and a success with the resolved choice.
QCoro::Task<MicResolution> MicrophoneResolver::resolveSelectedMicrophone() {
  const MicResolution loaded = co_await deps_.settings.loadMicPreference();
  if (!loaded.ok()) co_return loaded;
  // A stored choice with a blank local id counts as none saved, so it ends in the system default
  // and not in an error.
  if (!loaded.value() || trimmed((*loaded.value())->localEndpointId->value).empty()) {
    deps_.debug("No mic preference saved — using system default");
    co_return MicResolution(std::optional<SelectedMicrophonePreference>());
  }
  // Stays as loaded to the end, because savedChoiceUnchanged compares the stored choice with it.
  // What the engine is asked for comes from working, which a fallback replaces.
  const SelectedMicrophonePreference saved = *loaded.value();
  const Text savedId = saved->localEndpointId->value;
  const Text savedLabel = saved->localLabel.value_or(Text());

  const auto listed = co_await deps_.settings.listDevices();
  if (!listed.ok()) co_return audioFailure("Failed to load audio devices: " + failureText(listed.failure()));
  const std::vector<LocalInputDevice>& devices = listed.value();
  // Only the exact id counts as present; a device with the same label and another id leads to the
  // fallback.
  auto present = std::find_if(devices.begin(), devices.end(),
                              [&](const LocalInputDevice& device) { return device->id == savedId; });

  std::optional<LocalInputDevice> local;
  SelectedMicrophonePreference working = saved;
  const bool savedPresent = present != devices.end();
  if (savedPresent) {
    local = *present;
  } else {
    // A lone device is taken without looking at what was recently plugged in. With no devices at
    // all the selection returns none, and the resolution fails below.
    local = devices.size() == 1 ? std::optional(devices.front())
                                : selectRecentlyPluggedMic(devices, deps_.monitor.recentlyAddedIds(), deps_.log);
    if (!local) {
      co_return audioFailure("Saved microphone \"" + utf8(savedLabel.empty() ? savedId : savedLabel) +
                             "\" is not connected and no fallback devices are available.");
    }
    deps_.log.info("Saved device not connected, falling back to: \"" + utf8((*local)->label) + "\" (savedLabel=\"" +
                   utf8(savedLabel) + "\", savedId=\"" + utf8(savedId) + "\")");
    // Drops the stored engine reference and endpoint, which belong to the absent microphone. If
    // they were kept, the fast selection below would ask the engine for that one and not for the
    // fallback.
    working = preferenceFromLocalDevice(*local);
  }
  const std::string localLabel = utf8((*local)->label);

  // Sent before either way of selecting, with all local devices and not just the chosen one. If it
  // fails, nothing is selected and the engine's failure is passed on as it is.
  std::vector<CorvaneClient::LocalDevice> sync;
  for (const auto& device : devices) sync.push_back({utf8(device->id), utf8(device->label)});
  const auto synced = co_await deps_.engine.syncLocalDevices(std::move(sync));
  if (!synced.ok()) co_return MicResolution(synced.failurePtr());

  std::optional<EngineSelectedDevice> selected;
  std::optional<EngineAudioDevice> matched;
  // The fast way needs ids from an earlier selection. A fallback device has none at this point, so
  // it goes straight to the listing.
  if (hasEngineSelection(working)) {
    // When only an engine reference is stored, the local id serves as the endpoint.
    const Text endpoint = preferredEndpointId(working->engineWindowsEndpointId.value_or(Text()), working->localEndpointId->value);
    CorvaneClient::DeviceChoice choice;
    choice.deviceId = nonEmpty(engineRefText(working));
    choice.windowsEndpointId = nonEmpty(endpoint);
    choice.requireExactOpen = true;
    const auto fast = co_await deps_.engine.selectAudioDevice(std::move(choice));
    if (fast.ok()) {
      const EngineMicDevice& active = fast.value()->activeDevice;
      deps_.log.info("Fast mic pre-selection succeeded: \"" + utf8(active->deviceName) + "\" (engineRef=\"" +
                     utf8(active->deviceId) + "\", windowsEndpointId=\"" + utf8(active->windowsEndpointId) +
                     "\", localLabel=\"" + localLabel + "\")");
      selected = fast.value();
    } else {
      // Not an error yet: selected stays empty, which leads into the full resolution below. Stored
      // engine ids that no longer work thus cost one extra request and do not fail the resolution.
      deps_.log.warning("Fast mic pre-selection failed; falling back to engine device resolution (localLabel=\"" +
                        localLabel + "\", engineRef=\"" + utf8(engineRefText(working)) + "\", engineEndpointId=\"" +
                        utf8(working->engineWindowsEndpointId) + "\", error=\"" + failureText(fast.failure()) +
                        "\")");
    }
  }

  // Each path through this block either returns a failure or sets selected, so it can be read
  // without a test afterwards.
  if (!selected) {
    const auto engineDevices = co_await deps_.engine.listDevices();
    if (!engineDevices.ok()) co_return MicResolution(engineDevices.failurePtr());
    const EngineDeviceResolution resolution = matcher_.match(engineDevices.value(), local, working);
    if (!resolution->device) {
      co_return audioFailure(resolution->message.empty() ? "Could not resolve the selected microphone in the dictation engine."
                                                         : toUtf8(resolution->message));
    }
    // Kept beyond this block to fill in an endpoint or host API that the opened device does not
    // report. After a fast selection it stays empty.
    matched = *resolution->device;
    deps_.log.info("Resolving mic preference: localEndpointId=\"" + utf8(working->localEndpointId->value) +
                   "\", localLabel=\"" + localLabel + "\", engineRef=\"" + utf8((*matched)->deviceId) +
                   "\", engineEndpointId=\"" + utf8((*matched)->windowsEndpointId) +
                   "\", resolution=" + std::string(memberName(resolution->kind)));
    CorvaneClient::DeviceChoice choice;
    choice.deviceId = nonEmpty((*matched)->deviceId);
    choice.deviceName = nonEmpty((*matched)->name);
    choice.windowsEndpointId = nonEmpty((*matched)->windowsEndpointId);
    choice.requireExactOpen = true;
    const auto full = co_await deps_.engine.selectAudioDevice(std::move(choice));
    if (!full.ok()) {
      co_return audioFailure("Could not activate microphone \"" + localLabel + "\": " + failureText(full.failure()));
    }
    selected = full.value();
  }

  const EngineMicDevice& active = (*selected)->activeDevice;
  // The opened device's host API comes first, then the matched device's, then the stored one.
  // After a fast selection without a reported host API the stored text is therefore carried over.
  const Text hostApi = !active->hostApi.empty()                ? active->hostApi
                       : matched && !(*matched)->hostApi.empty() ? (*matched)->hostApi
                                                                 : working->engineHostApi.value_or(Text());
  // Takes the engine fields from the device that was opened, not from the ids asked for, so the
  // next fast selection starts from what the engine last reported. The local id and label are
  // those of the device in use, which may be the fallback.
  const SelectedMicrophonePreference resolved({
      .localEndpointId = LocalMicEndpointId({.value = (*local)->id}),
      .localLabel = (*local)->label,
      .engineMicRef = EngineMicRef({.value = active->deviceId}),
      .engineDeviceName = active->deviceName,
      .engineWindowsEndpointId = chooseEngineEndpointId(
          (*local)->id, matched ? (*matched)->windowsEndpointId : Text(), active->windowsEndpointId),
      .engineHostApi = hostApi,
  });

  // A fallback holds for this resolution only. Writing it to the settings would lose the user's
  // choice, which should be found again once that microphone is back.
  if (!savedPresent) {
    deps_.log.info("Keeping saved microphone preference unchanged after automatic fallback (sessionLocalId=\"" +
                   utf8((*local)->id) + "\", savedLocalId=\"" + utf8(savedId) + "\")");
  } else if (co_await savedChoiceUnchanged(saved)) {
    // Awaited, but a failed save does not change the result: the microphone is already selected in
    // the engine.
    co_await persistMicPreference(resolved);
  } else {
    // The user picked another microphone while this one was resolved:
    // saving now would silently undo that choice.
    deps_.log.info("Microphone preference changed during resolution — keeping the newer choice (resolvedLocalId=\"" +
                   utf8((*local)->id) + "\")");
  }
  deps_.log.info("Engine mic pre-selected: \"" + utf8(active->deviceName) + "\" (engineRef=\"" + utf8(active->deviceId) +
                 "\", windowsEndpointId=\"" + utf8(resolved->engineWindowsEndpointId) +
                 "\", noOp=" + ((*selected)->noOp ? "true" : "false") + ")");
  // Also done for a fallback that was not saved. isHit() compares local ids, so while "A" is saved
  // and the fallback "B" is cached, the lookup misses and a resolution looks for "A" again.
  cacheMicPreference(resolved);
  co_return MicResolution(std::optional(resolved));
}

// Reads the settings afresh, since the user can pick another microphone during the awaits of the
// resolution. A failed load or a choice that has been removed counts as changed, so in doubt
// nothing is overwritten.
QCoro::Task<bool> MicrophoneResolver::savedChoiceUnchanged(const SelectedMicrophonePreference& loaded) {
  const MicResolution current = co_await deps_.settings.loadMicPreference();
  co_return current.ok() && current.value() && *current.value() == loaded;
}

// Takes its own copy, which it can move into the save while the caller goes on using the resolved
// choice. A failure ends here as a warning.
QCoro::Task<> MicrophoneResolver::persistMicPreference(SelectedMicrophonePreference preference) {
  const auto saved = co_await deps_.settings.saveMicPreference(std::move(preference));
  if (!saved.ok()) deps_.log.warning("Failed to persist microphone preference: " + failureText(saved.failure()));
}

void MicrophoneResolver::cacheMicPreference(const SelectedMicrophonePreference& preference) {
  deps_.cache.store(preference, deps_.deviceGeneration());
}

// Returns nothing to its caller: success shows in the engine's selection, the cache and the log,
// and a failure is only a warning, so start-up does not depend on a microphone.
QCoro::Task<> MicrophoneResolver::prewarmBootMicrophone() {
  const MicResolution result = co_await resolveSelectedMicrophone();
  if (!result.ok()) {
    deps_.log.warning("Boot mic prewarm select failed: " + failureText(result.failure()));
  } else if (!result.value()) {
    deps_.debug("Boot mic prewarm skipped — no saved preference");
  } else {
    const SelectedMicrophonePreference& resolved = *result.value();
    cacheMicPreference(resolved);
    deps_.log.info("Boot mic prewarm select ok: \"" + utf8(resolved->engineDeviceName) + "\" (endpoint=\"" +
                   utf8(resolved->engineWindowsEndpointId) + "\")");
  }
}

}  // namespace app
