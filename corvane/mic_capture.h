#pragma once
// The microphone capture as the device and session commands use it. Device
// maps (switch results, selection context) are JSON objects because they are
// handed to the app as they are.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json_fwd.h"
#include "corvane/audio/devices.h"

namespace corvane {

class MicCapture {
 public:
  virtual ~MicCapture() = default;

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
};

}  // namespace corvane
