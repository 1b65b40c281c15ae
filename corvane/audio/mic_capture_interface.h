#pragma once
// The microphone capture as the device and session commands and the session
// orchestrator use it. Device maps (switch results, selection context) are
// JSON objects because they are handed to the app as they are.
//
// The capture writes into the engine's ring buffer, which it is built with.
// The blocking operations (start, stop, prewarm, switch_device) run on the
// engine's audio thread, one at a time.
//
// Its implementation over PortAudio is corvane::audio::MicCapture
// (mic_capture.h); code inside corvane::audio names this interface in full.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/json_fwd.h"
#include "corvane/audio/devices.h"

namespace corvane::audio {
class SerialAudioThread;
}

namespace corvane {

class MicCapture {
 public:
  virtual ~MicCapture() = default;

  // Receives the capture's status texts ("input overflow", a failed capture
  // callback, a dead native pump) on the capture's threads; empty clears
  // it. Set once before the first open.
  virtual void set_status_handler(std::function<void(const std::string& status)> handler) = 0;
  // The engine's audio thread: the capture queues its own audio-thread jobs
  // there and drains a native client as its idle work. Before the first
  // open; the thread outlives the capture's use of it.
  virtual void bind_audio_thread(audio::SerialAudioThread* thread) = 0;

  // The device catalogue: every input device with at least one input
  // channel, with the app's Windows endpoint ids joined on. Runs on the
  // caller's thread.
  virtual std::vector<audio::DeviceCatalogEntry> list_devices() = 0;

  // Takes the app's list of Windows capture endpoints (a JSON list), keeps
  // the usable entries as the local endpoint catalogue and gives how many it
  // kept.
  virtual std::int64_t sync_local_devices(const base::Json& devices) = 0;

  // Switches the microphone to the device that the selectors name (each
  // absent when not given). Blocking: it may stop, reopen and restore
  // streams, so it belongs on the audio thread. Gives the switch result map:
  // `success`, `error` (on failure), `device_name`, `device_id`,
  // `windows_endpoint_id`, `requested_device`, `resolved_device`,
  // `active_device`, `fallback`, `no_op`, `fallback_reason`.
  virtual base::Json switch_device(const std::optional<std::string>& device_name,
                                   const std::optional<std::string>& device_id,
                                   const std::optional<std::string>& windows_endpoint_id,
                                   bool require_exact_open) = 0;

  // {`requested_device`, `resolved_device`, `opened_device`,
  // `fallback_reason`} of the last selection.
  virtual base::Json selection_context() const = 0;

  // {`device_id`, `device_name`, `windows_endpoint_id`, `hostapi`,
  // `is_default`} of the selected device.
  virtual base::Json current_device_payload() const = 0;

  // The current selection; absent when nothing was selected.
  virtual std::optional<std::string> device_name() const = 0;
  virtual std::optional<std::string> device_id() const = 0;
  virtual std::optional<std::string> windows_endpoint_id() const = 0;

  // False while the stream is only warm-held; true while capture runs.
  virtual bool is_running() const = 0;
  // Forgets the selection, so that the next open takes the system default
  // input device. Belongs on the audio thread with the opens.
  virtual void reset_to_default() {}

  // -- Session capture ---------------------------------------------------------

  // Blocking: opens the selected microphone (fallbacks, rate ladder,
  // validation) and starts capture into the ring buffer, resuming a matching
  // warm-held stream. Throws the last open error when nothing opens.
  virtual void start() = 0;
  // Blocking: stops capture after flushing its tail. With `hold_warm` the
  // stream stays open and paused for the next start; without, any warm hold
  // is released.
  virtual void stop(bool hold_warm) = 0;
  // True while a stopped stream is held open for a warm resume.
  virtual bool is_warm_held() const = 0;
  // Blocking: opens the selected endpoint's native capture into a warm hold,
  // so that the next start is a warm resume; does nothing (with an info
  // line) for a device that has no native capture, while capture runs, or
  // when a warm hold exists.
  virtual void prewarm() = 0;
  // The rate the microphone was actually opened at, in Hz.
  virtual std::int64_t capture_rate() const = 0;

  // Noise cancellation of the next captured chunk: whether it will run, and
  // the session's switch for it (local and phone audio alike).
  virtual bool krisp_active() const = 0;
  virtual void set_krisp_enabled(bool enabled) = 0;
  // A PCM block through the noise canceller when one is active, otherwise
  // unchanged. Any thread (the phone-audio worker calls it).
  virtual std::vector<std::int16_t> apply_noise_suppression(std::span<const std::int16_t> pcm) = 0;
};

}  // namespace corvane
