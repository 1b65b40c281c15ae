/*
 * Carries one microphone change through the engine and turns the outcome into a log line and, on
 * success, a cache entry. prewarmIdleMicrophone completes the device list, runs prewarm for the
 * engine steps and then acts on the result. A newer change can begin at any co_await, so the
 * sequence number is compared again before each request and before the result is used.
 */
#include "app/dictation/idle_mic_prewarm.h"

#include "app/dictation/mid_session_mic_switch.h"

namespace app {
namespace {

using Status = IdleMicPrewarmStatus;

// Leaves selected empty, so a failure result offers no device to read.
IdleMicPrewarmResult failed(Status status, const Failure& failure) {
  return IdleMicPrewarmResult{.status = status, .message = toUtf8(failure.message()), .selected = std::nullopt};
}

}  // namespace

// The parameters are taken by value because the coroutine reads them after it has been suspended,
// when a caller's references might be gone. No result means a newer change took over; a failed
// step instead returns a result with its own status.
QCoro::Task<std::optional<IdleMicPrewarmResult>> IdleMicPrewarm::prewarm(LocalInputDevice target,
                                                                          std::vector<LocalInputDevice> devices,
                                                                          std::string reason, std::int64_t sequence) {
  if (!deps_.engine.isConnected()) {
    co_return IdleMicPrewarmResult{
        .status = Status::skippedNotConnected, .message = "Engine not connected (reason=" + reason + ")", .selected = {}};
  }
  // An empty list would sync nothing, so the target alone stands in and the engine is told at
  // least of the device about to be selected.
  if (devices.empty()) devices.push_back(target);
  std::vector<CorvaneClient::LocalDevice> sync;
  for (const auto& device : devices) sync.push_back({toUtf8(device->id), toUtf8(device->label)});
  // Catches a change that began while the caller was still awaiting the device list. No co_await
  // lies between this test and the request.
  if (!current(sequence)) co_return std::nullopt;
  const auto synced = co_await deps_.engine.syncLocalDevices(std::move(sync));
  if (!synced.ok()) co_return failed(Status::failedSync, synced.failure());
  if (!current(sequence)) co_return std::nullopt;
  const auto listed = co_await deps_.engine.listDevices();
  if (!listed.ok()) co_return failed(Status::failedListDevices, listed.failure());
  // The preference built from the local device holds no engine reference or endpoint, so the match
  // cannot rest on ids of an earlier choice.
  const EngineDeviceResolution resolution = matcher_.match(listed.value(), target, preferenceFromLocalDevice(target));
  if (!resolution->device) {
    co_return IdleMicPrewarmResult{.status = Status::failedResolve, .message = toUtf8(resolution->message), .selected = {}};
  }
  // The listing may have taken a while. Without this test an older change could still switch the
  // engine's device after a newer one began.
  if (!current(sequence)) co_return std::nullopt;
  const auto selected = co_await deps_.engine.selectAudioDevice(exactDeviceChoice(*resolution->device, target));
  if (!selected.ok()) co_return failed(Status::failedSelect, selected.failure());
  const EngineMicDevice& active = selected.value()->activeDevice;
  co_return IdleMicPrewarmResult{.status = Status::selected,
                                 .message = "Prewarm select ok: \"" + toUtf8(active->deviceName) + "\" (endpoint=\"" +
                                            toUtf8(active->windowsEndpointId) + "\", reason=" + reason + ")",
                                 .selected = selected.value()};
}

QCoro::Task<> IdleMicPrewarm::prewarmIdleMicrophone(LocalInputDevice target, std::int64_t sequence,
                                                    std::vector<LocalInputDevice> devices, std::string reason) {
  const std::string label = toUtf8(target->label);
  // This await comes before the first sequence test, and its outcome replaces the list passed in.
  devices = co_await devicesOrListing(deps_.settings, deps_.log, "Idle mic prewarm catalog fetch failed: ", target,
                                      std::move(devices));
  const std::optional<IdleMicPrewarmResult> result = co_await prewarm(target, devices, reason, sequence);
  // Tested again because a change can begin during the select itself. If sequence 4 finishes while
  // 5 is current, even a successful select is not cached, and a failure gives a debug line and no
  // warning.
  if (!result || !current(sequence)) {
    deps_.debug("Ignoring stale idle mic prewarm completion (seq=" + std::to_string(sequence) +
                " current=" + std::to_string(deps_.currentSequence()) + " device=\"" + label + "\")");
    co_return;
  }
  switch (result->status) {
    case Status::skippedNotConnected:
      deps_.debug("Idle mic prewarm skipped — " + result->message);
      break;
    case Status::failedSync:
      deps_.log.warning("Idle mic prewarm sync failed: " + result->message);
      break;
    case Status::failedListDevices:
      deps_.log.warning("Idle mic prewarm listDevices failed: " + result->message);
      break;
    case Status::failedResolve:
      deps_.log.warning("Idle mic prewarm could not resolve \"" + label + "\": " + result->message);
      break;
    case Status::failedSelect:
      deps_.log.warning("Idle mic prewarm select failed: " + result->message);
      break;
    case Status::selected:
      deps_.log.info(result->message);
      // selected may be read without a test here: Status::selected is returned only together with
      // the engine's answer.
      deps_.cache.store(confirmedPreference(target, (*result->selected)->activeDevice), deps_.deviceGeneration());
      break;
  }
}

}  // namespace app
