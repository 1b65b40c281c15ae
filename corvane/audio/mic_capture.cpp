/*
 * Keeps the microphone selection and turns names, device ids and Windows endpoint ids into
 * PortAudio indices, which mean something only until PortAudio is re-initialised. A selection is
 * resolved, retried once after a catalogue refresh, and stored with the device's current metadata.
 * A refresh takes catalog_lock_ exclusively, notes which device each stored index names,
 * re-initialises PortAudio and renumbers the indices; readers of the catalogue share that lock.
 * state_mutex_ guards the stored state and, where both are held, is taken second. The warm hold
 * belongs to the audio thread, and publish_capture_state turns it and the stream handles into the
 * flags behind is_running.
 */
#include "corvane/audio/mic_capture.h"

#include <algorithm>
#include <exception>


#include <iterator>
#include <stdexcept>
#include <utility>

#include "base/json.h"
#include "base/log.h"
#include "base/text_forms.h"
#include "corvane/audio/device_catalog.h"
#include "corvane/audio/device_lookups.h"
#include "corvane/audio/device_rebind.h"
#include "corvane/audio/open_attempt.h"
#include "corvane/audio/open_policy.h"
#include "corvane/audio/portaudio_host.h"
#include "corvane/audio/ring_buffer.h"
#include "corvane/audio/serial_audio_thread.h"
#include "corvane/config/host_platform.h"
#include "platform/env/environment.h"

namespace corvane::audio {

namespace {

const base::log::Logger& logger() {
  static const base::log::Logger log("corvane.audio.mic_capture");
  return log;
}

using Text = std::optional<std::string>;

// Empty text counts as not given.
Text given(const Text& text) {
  // Callers can then test one condition: a selector field that arrives as "" takes the same path
  // as an absent one, so resolve moves on to the next kind of selector instead of searching for an
  // empty name.
  if (!text || text->empty()) return std::nullopt;
  return text;
}

std::string index_text(std::optional<int> index) {
  return index ? std::to_string(*index) : std::string(base::kNoneText);
}

// Absent text comes back as empty, and so does text of nothing but blanks, so one empty() test
// covers both where endpoint ids are compared.
std::string trimmed(const Text& text) { return text ? trim_text(*text) : std::string(); }

base::Json map_or_empty(const std::optional<DeviceSnapshot>& snapshot) {
  if (!snapshot) return base::Json::object();
  return base::Json(*snapshot);
}

// Names sorted ascending, in the list form of the sync's log lines.
std::string sorted_list_text(const std::set<std::string>& ids) {
  std::string out = "[";
  for (const std::string& id : ids) {
    // The opening bracket alone has size 1, so the first entry gets no separator and each later
    // one does. An empty set gives "[]".
    if (out.size() > 1) out += ", ";
    out += base::repr_text(id);
  }
  return out + "]";
}

std::string names_text(const std::vector<DeviceCatalogEntry>& entries) {
  std::string out = "[";
  for (const DeviceCatalogEntry& entry : entries) {
    if (out.size() > 1) out += ", ";
    out += base::repr_text(entry.name);
  }
  return out + "]";
}

bool is_wasapi_entry(const DeviceCatalogEntry& entry) {
  // Host API names are compared in lower case and by substring, so "Windows WASAPI" counts.
  return lower_text(entry.hostapi).find("wasapi") != std::string::npos;
}

}  // namespace

// Hands out a copy, so a caller works on one consistent moment without holding state_mutex_. The
// preferred host API is looked up on the first call rather than at construction, and its index is
// kept apart from state_ and laid over the copy here. This takes state_mutex_, so it must not be
// called while that mutex is held.
MicCapture::State MicCapture::state() const {
  std::call_once(host_api_asked_, [this] {
    std::optional<int> found;
    // The exception is swallowed inside the call_once body, which therefore counts as done: a
    // failed lookup is not repeated on the next call. The index then stays empty until a
    // successful catalogue refresh looks it up again.
    try {
      found = preferred_host_api_index(pa_, host_, config_.audio_host_api);
    } catch (const std::exception& error) {
      // Without PortAudio there is no host API to prefer; every device
      // query reports the failure itself.
      logger().warning("Could not look up the preferred host API: {}", error.what());
    }
    const std::lock_guard hold(state_mutex_);
    host_api_idx_ = found;
  });
  const std::lock_guard hold(state_mutex_);
  State copy = state_;
  copy.host_api_idx = host_api_idx_;
  return copy;
}

// Takes no lock itself; callers hold catalog_lock_, shared for reading or exclusively during a
// refresh. Locking here would make the refresh block on its own lock.
std::vector<DeviceCatalogEntry> MicCapture::catalog(const std::vector<LocalEndpointEntry>& local) const {
  return list_audio_devices(pa_, host_, local);
}

std::optional<DeviceCatalogEntry> MicCapture::catalog_entry(int idx,
                                                            const std::vector<LocalEndpointEntry>& local) const {
  for (DeviceCatalogEntry& entry : catalog(local)) {
    // The list is a temporary owned by this loop, so the matching entry can be moved out instead
    // of copied.
    if (entry.index == idx) return std::move(entry);
  }
  return std::nullopt;
}

// -- Device list and payloads ---------------------------------------------------

std::vector<DeviceCatalogEntry> MicCapture::list_devices() {
  // The shared lock keeps PortAudio from being re-initialised halfway through the walk, while
  // other readers can still run.
  const std::shared_lock walk(catalog_lock_);
  return catalog(state().local_windows_devices);
}

std::vector<DeviceCatalogEntry> MicCapture::current_wasapi_devices() const {
  std::vector<DeviceCatalogEntry> entries;
  {
    const std::shared_lock walk(catalog_lock_);
    entries = catalog(state().local_windows_devices);
  }
  // Filtering works on the local copy, so it runs after the lock is released and does not delay a
  // waiting refresh.
  std::erase_if(entries, [](const DeviceCatalogEntry& entry) { return !is_wasapi_entry(entry); });
  return entries;
}

// Needs catalog_lock_ held by the caller. The live catalogue entry wins while the stored index
// still finds one; otherwise the snapshot is built from the stored texts. With index, id, name and
// endpoint all absent or empty, the last field is true, which marks the system default.
DeviceSnapshot MicCapture::snapshot_of(const State& state) const {
  if (state.device_index) {
    if (auto entry = catalog_entry(*state.device_index, state.local_windows_devices)) {
      return device_snapshot_from_catalog_entry(*entry);
    }
  }
  // A selection whose microphone is gone keeps its texts but no index; it
  // is still a selection, not the system default.
  const bool selected = state.device_index || given(state.device_id) || given(state.device_name) ||
                        given(state.windows_endpoint_id);
  return DeviceSnapshot{state.device_id.value_or(""), state.device_name.value_or(""),
                        state.windows_endpoint_id.value_or(""), "", !selected};
}

DeviceSnapshot MicCapture::current_device_snapshot() const {
  const std::shared_lock walk(catalog_lock_);
  return snapshot_of(state());
}

base::Json MicCapture::current_device_payload() const { return base::Json(current_device_snapshot()); }

base::Json MicCapture::selection_context() const {
  // The lock is taken once here and snapshot_of is called directly. Going through
  // current_device_snapshot would lock catalog_lock_ a second time on the same thread, which can
  // deadlock when a refresh is waiting for it.
  const std::shared_lock walk(catalog_lock_);
  const State now = state();
  base::Json context = base::Json::object();
  context["requested_device"] = map_or_empty(now.last_requested_device);
  context["resolved_device"] = map_or_empty(now.last_resolved_device);
  // Until an open has been recorded, the current selection stands in for the opened device, so
  // this key is filled even before the first capture.
  context["opened_device"] =
      now.last_opened_device ? base::Json(*now.last_opened_device) : base::Json(snapshot_of(now));
  context["fallback_reason"] = now.last_fallback_reason;
  return context;
}

// Echoes what was asked for without any lookup, so it can describe a microphone that is not
// present. The last field is false because a request names a device and is not the system default.
DeviceSnapshot MicCapture::requested_device_payload(const Text& device_name, const Text& device_id,
                                                    const Text& windows_endpoint_id) {
  return DeviceSnapshot{device_id.value_or(""), device_name.value_or(""), windows_endpoint_id.value_or(""), "",
                        false};
}

DeviceSelector MicCapture::selected_device_selector() const {
  const State now = state();
  return DeviceSelector{now.device_name.value_or(""), now.device_id.value_or(""),
                        now.windows_endpoint_id.value_or("")};
}

void MicCapture::set_last_requested_device(std::optional<DeviceSnapshot> requested) {
  const std::lock_guard hold(state_mutex_);
  state_.last_requested_device = std::move(requested);
}

std::optional<int> MicCapture::device_index() const { return state().device_index; }
std::optional<std::string> MicCapture::device_name() const { return state().device_name; }
std::optional<std::string> MicCapture::device_id() const { return state().device_id; }
std::optional<std::string> MicCapture::windows_endpoint_id() const { return state().windows_endpoint_id; }

// -- Selection ------------------------------------------------------------------

std::optional<int> MicCapture::resolve(const State& state, const Text& name, const Text& device_id,
                                       const Text& windows_endpoint_id) const {
  std::optional<int> found;
  // The selectors are tried from most to least specific: endpoint id, then device id, then name,
  // and a later one is used only if the earlier ones found nothing. With an endpoint that is
  // unknown and a device id that is known, the device id decides. The caller holds catalog_lock_.
  if (const Text endpoint = given(windows_endpoint_id)) {
    found = find_device_by_windows_endpoint_id(pa_, host_, *endpoint, state.local_windows_devices);
  }
  if (!found) {
    if (const Text id = given(device_id)) found = find_device_by_id(pa_, *id);
  }
  if (!found) {
    if (const Text wanted = given(name)) {
      // One microphone can be listed under several host APIs with the same name, so the preferred
      // host API is searched first and the search over names in general is only the fallback.
      found = find_device_on_host_api(pa_, wanted, state.host_api_idx);
      if (!found) found = find_device_by_name(pa_, *wanted);
    }
  }
  return found;
}

std::optional<int> MicCapture::resolve_device_index(const Text& name, const Text& device_id,
                                                    const Text& windows_endpoint_id) const {
  const std::shared_lock walk(catalog_lock_);
  return resolve(state(), name, device_id, windows_endpoint_id);
}

bool MicCapture::select_device(const Text& name, const Text& device_id, const Text& windows_endpoint_id,
                               bool require_exact_open) {
  std::optional<int> idx = resolve_device_index(name, device_id, windows_endpoint_id);
  // A miss may only mean that the device was plugged in after PortAudio enumerated, so one refresh
  // and one retry follow. The refresh returns false while capture is running or when
  // re-initialising fails, and the first miss then stands.
  if (!idx && refresh_portaudio_device_catalog("select_device_retry")) {
    logger().info("Retrying device selection after PortAudio refresh (device_id={}, windows_endpoint_id={}, "
                  "device_name={})",
                  base::repr_text(device_id), base::repr_text(windows_endpoint_id), base::repr_text(name));
    idx = resolve_device_index(name, device_id, windows_endpoint_id);
  }
  if (!idx) {
    {
      const std::lock_guard hold(state_mutex_);
      // Only the resolved device is cleared. The selection itself stays as it was, so a failed
      // request does not take away the microphone already chosen.
      state_.last_resolved_device = std::nullopt;
    }
    logger().warning("Device not found by selector: device_id={} windows_endpoint_id={} device_name={}",
                     base::repr_text(device_id), base::repr_text(windows_endpoint_id), base::repr_text(name));
    return false;
  }

  // This has to run before set_selected_device, which overwrites the stored name, endpoint and
  // index that the new choice is compared with. On a match the open stream and the remembered open
  // method stay usable; otherwise both belong to another microphone and are dropped.
  if (is_same_physical_mic_selection(*idx, name, windows_endpoint_id)) {
    std::string endpoint = trimmed(windows_endpoint_id);
    if (endpoint.empty()) endpoint = state().windows_endpoint_id.value_or("");
    logger().info("select_device same physical mic (idx={} endpoint={}) — preserving warm hold / sticky open", *idx,
                  endpoint_log_id(endpoint));
  } else {
    release_warm_hold();
    const std::lock_guard hold(state_mutex_);
    state_.sticky = StickyOpen{};
  }

  set_selected_device(*idx, require_exact_open);

  // The catalogue could not join the endpoint; a native cold open still
  // needs it. The resolved payload keeps the catalogue's empty id.
  const std::string requested_endpoint = trimmed(windows_endpoint_id);
  if (!requested_endpoint.empty()) {
    const std::lock_guard hold(state_mutex_);
    // Only fills a gap: an endpoint found through the catalogue is kept even if the request named
    // another. It must follow set_selected_device, which rewrites this field and has already taken
    // the resolved snapshot.
    if (!state_.windows_endpoint_id) state_.windows_endpoint_id = requested_endpoint;
  }
  return true;
}

// Rewrites the four identifying fields from what the index means now. A device absent from the
// catalogue list is described straight from PortAudio, in which case no endpoint id is known and
// the stored one is cleared.
void MicCapture::refresh_selected_device_metadata(int idx) {
  std::string name;
  std::string ref;
  std::string host_api;
  Text endpoint;
  {
    const std::shared_lock walk(catalog_lock_);
    if (const auto entry = catalog_entry(idx, state().local_windows_devices)) {
      name = entry->name;
      ref = entry->device_id;
      host_api = entry->hostapi;
      if (std::string id = trim_text(entry->windows_endpoint_id.value_or("")); !id.empty()) endpoint = std::move(id);
    } else {
      const platform::portaudio::DeviceInfo info = pa_.device_info(idx);
      name = info.name;
      host_api = pa_.host_api_info(info.host_api).name;
      ref = build_device_ref(pa_, info);
    }
  }
  {
    // All four fields change under one lock, so a concurrent state() copy cannot pair the new
    // index with the old name or endpoint.
    const std::lock_guard hold(state_mutex_);
    state_.device_index = idx;
    state_.device_name = name;
    state_.device_id = ref;
    state_.windows_endpoint_id = endpoint;
  }
  logger().info("Selected mic device: [{}] {} ({}, ref={}, endpoint_id={})", idx, name, host_api, ref,
                endpoint.value_or(std::string(base::kNoneText)));
}

void MicCapture::set_selected_device(int idx, bool require_exact_open) {
  refresh_selected_device_metadata(idx);
  {
    const std::lock_guard hold(state_mutex_);
    // What was learnt about exclusive mode applied to the previous device, so the probe mark is
    // cleared and the configured preference is restored for the new one.
    state_.exclusive_probed = false;
    state_.use_exclusive = config_.audio_wasapi_exclusive;
    state_.require_exact_open = require_exact_open;
  }
  // Taken before locking, because building the snapshot calls state(), which locks state_mutex_
  // itself; doing it under the lock below would block this thread on itself. It also follows the
  // metadata refresh so that it describes the new device.
  DeviceSnapshot resolved = current_device_snapshot();
  const std::lock_guard hold(state_mutex_);
  state_.last_resolved_device = std::move(resolved);
}

bool MicCapture::matches_selected_device(const Text& device_name, const Text& device_id,
                                         const Text& windows_endpoint_id) const {
  const State now = state();
  // A given endpoint id settles the answer alone: if it differs, an equal device id or name is not
  // considered, since two identical microphones can share a name.
  if (const std::string endpoint = trimmed(windows_endpoint_id); !endpoint.empty()) {
    return now.windows_endpoint_id && trim_text(*now.windows_endpoint_id) == endpoint;
  }
  if (const Text id = given(device_id)) {
    if (now.device_id && *now.device_id == *id) return true;
    // A device id may also be the index written as text: with index 7 selected, "7" matches. An id
    // that matches neither way does not end the check; the name is still compared below.
    if (now.device_index && std::to_string(*now.device_index) == *id) return true;
  }
  if (!given(device_name) || !given(now.device_name)) return false;
  return canonical_device_name(*device_name) == canonical_device_name(*now.device_name);
}

// Decides whether a new choice may inherit the warm hold and sticky open. It compares the request
// with the selection, the held stream and the sticky open in turn: endpoint ids first, then
// indices, canonical names and finally handheld product family. Unlike matches_selected_device, a
// differing endpoint does not end the search, because the same microphone can be reached by
// another route.
bool MicCapture::is_same_physical_mic_selection(int idx, const Text& name, const Text& windows_endpoint_id) const {
  const State now = state();
  // The hold is the audio thread's, like this call.
  const WarmHold& warm = warm_;
  // The index in the hold counts only while the hold is active; otherwise it is left out, as are
  // the hold's endpoint and name below.
  const std::optional<int> warm_index = warm.held ? warm.device_index : std::nullopt;
  if (const std::string endpoint = trimmed(windows_endpoint_id); !endpoint.empty()) {
    const Text warm_endpoint = warm.held ? warm.endpoint_id : std::nullopt;
    for (const Text* held : {&now.windows_endpoint_id, &warm_endpoint, &now.sticky.endpoint_id,
                             &now.sticky.native_endpoint_id}) {
      if (given(*held) && **held == endpoint) return true;
    }
  }
  // An empty optional never equals a plain int, so an absent selection, hold or sticky index
  // cannot match by accident.
  if (idx == now.device_index || idx == warm_index || idx == now.sticky.device_index) return true;

  std::vector<std::string> held_names;
  std::string requested;
  {
    const std::shared_lock walk(catalog_lock_);
    const DeviceLookups names(pa_, host_, LookupContext{now.host_api_idx, now.device_name, {}});
    // A request made by id or endpoint alone carries no name, so the display name of the resolved
    // index is used and the name comparison still works.
    requested = given(name) ? *name : names.device_display_name(idx);
    for (std::string held : {now.device_name.value_or(""), warm.held ? warm.device_name : std::string(),
                             names.device_display_name(warm_index),
                             names.device_display_name(now.sticky.device_index)}) {
      // Unknown names are left out so that two devices without a name are not taken for the same
      // one.
      if (!held.empty()) held_names.push_back(std::move(held));
    }
  }
  if (requested.empty() || held_names.empty()) return false;
  const std::string requested_key = canonical_device_name(requested);
  for (const std::string& held : held_names) {
    if (canonical_device_name(held) == requested_key) return true;
  }
  // Two handhelds are one microphone only within one product family: a
  // SpeechMike never inherits a PowerMic's hold.
  return std::any_of(held_names.begin(), held_names.end(),
                     [&](const std::string& held) { return same_handheld_product_family(requested, held); });
}

// Drops the hold, the sticky open and each identifying field, after which snapshot_of reports the
// system default. The synced endpoint list, the host API index and the last requested device are
// kept, as they do not depend on the selection.
void MicCapture::reset_to_default() {
  release_warm_hold();
  {
    const std::lock_guard hold(state_mutex_);
    state_.sticky = StickyOpen{};
    state_.device_index.reset();
    state_.device_id.reset();
    state_.device_name.reset();
    state_.windows_endpoint_id.reset();
    state_.exclusive_probed = false;
    state_.use_exclusive = config_.audio_wasapi_exclusive;
    state_.require_exact_open = false;
    state_.last_resolved_device.reset();
    state_.last_opened_device.reset();
    state_.last_fallback_reason.clear();
  }
  logger().info("Mic device reset to system default");
}

// -- After a failed open ----------------------------------------------------------

void MicCapture::log_device_open_failure_context(std::optional<int> attempted_device, std::string_view error) const {
  const DeviceSelector selector = selected_device_selector();
  if (!attempted_device) {
    logger().warning("Device open failure on system default (selected_device_id={}, selected_endpoint_id={}, "
                     "error={})",
                     base::repr_text(selector.device_id), base::repr_text(selector.windows_endpoint_id), error);
    return;
  }
  // Asking PortAudio about a device that has just failed can fail as well. That second error is
  // logged beside the first, so the original open error is not lost and the caller's recovery goes
  // on.
  try {
    platform::portaudio::DeviceInfo info;
    std::string host_api;
    {
      // Both queries share one lock because the host API index in info is valid only under the
      // numbering it was read from.
      const std::shared_lock walk(catalog_lock_);
      info = pa_.device_info(*attempted_device);
      host_api = pa_.host_api_info(info.host_api).name;
    }
    logger().warning("Device open failure context: device={} name={} host_api={} max_input_channels={} "
                     "default_samplerate={} selected_device_id={} selected_endpoint_id={} error={}",
                     *attempted_device, base::repr_text(info.name), host_api, info.max_input_channels,
                     base::real_text(info.default_sample_rate), base::repr_text(selector.device_id),
                     base::repr_text(selector.windows_endpoint_id), error);
  } catch (const std::exception& query_error) {
    logger().warning("Device open failure context unavailable (device={}, selected_device_id={}, "
                     "selected_endpoint_id={}, error={}): {}",
                     *attempted_device, base::repr_text(selector.device_id),
                     base::repr_text(selector.windows_endpoint_id), error, query_error.what());
  }
}

// Answers a failed open by assuming that the index has gone stale: refresh, look the same selector
// up again and return the new index to try. Empty means there is nothing to retry, which includes
// the system default, a selection without any text, a refused refresh and a device that is still
// missing.
std::optional<int> MicCapture::refresh_selected_device_after_open_failure(std::optional<int> attempted_device,
                                                                          std::string_view error) {
  if (!refresh_allowed_here() || !attempted_device) return std::nullopt;
  // Copied before the refresh so that the request and its later log lines use the identity that
  // was selected at the time of the failure.
  const DeviceSelector selector = selected_device_selector();
  if (selector.device_name.empty() && selector.device_id.empty() && selector.windows_endpoint_id.empty()) {
    return std::nullopt;
  }
  if (!refresh_portaudio_device_catalog("start_requested_device_open_failed")) return std::nullopt;
  const std::optional<int> found =
      resolve_device_index(selector.device_name, selector.device_id, selector.windows_endpoint_id);
  if (!found) {
    logger().warning("Requested mic could not be re-resolved after open failure (attempted_device={}, "
                     "selected_device_id={}, selected_endpoint_id={}, error={})",
                     *attempted_device, base::repr_text(selector.device_id),
                     base::repr_text(selector.windows_endpoint_id), error);
    return std::nullopt;
  }
  // The exact-open requirement came with the original selection, so it is carried over; the other
  // open settings start afresh for the re-resolved device.
  set_selected_device(*found, require_exact_open());
  logger().info("Re-resolved selected mic after open failure (attempted_device={}, refreshed_device={}, "
                "selected_device_id={}, selected_endpoint_id={})",
                *attempted_device, *found, base::repr_text(selector.device_id),
                base::repr_text(selector.windows_endpoint_id));
  return found;
}

// -- Endpoint sync and catalogue refresh ------------------------------------------------

std::int64_t MicCapture::sync_local_devices(const base::Json& devices) {
  std::vector<LocalEndpointEntry> kept = sanitize_local_windows_devices(devices);
  // Counted before the list is moved into the state. The result is the number of entries kept by
  // sanitising, not the number sent.
  const auto count = static_cast<std::int64_t>(kept.size());
  {
    const std::lock_guard hold(state_mutex_);
    state_.local_windows_devices = std::move(kept);
  }
  // Releasing a hold and re-initialising PortAudio must not run beside an
  // open on the audio thread, so they queue behind it.
  post_audio_job([this] { run_sync_job(); });
  logger().info("Synced {} local audio devices into engine catalog", count);
  return count;
}

void MicCapture::run_sync_job() {
  try {
    // Runs first, before any early return, so a hold on an unplugged microphone is dropped even
    // when the new list is empty or no refresh is needed.
    release_warm_hold_if_endpoint_gone();
    // The list is read when the job runs, not when it was queued, so after several quick syncs
    // each job works with the newest one.
    const std::vector<LocalEndpointEntry> local = local_windows_devices();
    if (local.empty()) return;
    if (host_.is_linux) {
      refresh_for_devices_missing_by_name(local);
      return;
    }
    if (!host_.is_windows) return;
    std::set<std::string> local_ids;
    for (const LocalEndpointEntry& entry : local) local_ids.insert(entry.id);
    std::set<std::string> engine_ids;
    for (const DeviceCatalogEntry& entry : current_wasapi_devices()) {
      if (entry.windows_endpoint_id && !entry.windows_endpoint_id->empty()) engine_ids.insert(*entry.windows_endpoint_id);
    }
    std::set<std::string> missing;
    // set_difference needs sorted input, which std::set gives. With local ids {A, B} and engine
    // ids {A, C} the result is {B}: only a device the engine lacks calls for a refresh, while the
    // surplus C does not.
    std::set_difference(local_ids.begin(), local_ids.end(), engine_ids.begin(), engine_ids.end(),
                        std::inserter(missing, missing.end()));
    if (missing.empty()) return;
    // The refresh would refuse during capture anyway; checking here lets the log name the missing
    // ids. Nothing is queued for later, so the mismatch is looked at again on the next sync.
    if (is_running()) {
      logger().info("Local Windows device sync saw missing endpoint IDs in engine catalog but capture is active; "
                    "skipping PortAudio refresh (missing={}, local={}, engine={})",
                    sorted_list_text(missing), sorted_list_text(local_ids), sorted_list_text(engine_ids));
      return;
    }
    logger().info("Local Windows device sync saw missing endpoint IDs in engine catalog; refreshing PortAudio "
                  "(missing={}, local={}, engine={})",
                  sorted_list_text(missing), sorted_list_text(local_ids), sorted_list_text(engine_ids));
    refresh_portaudio_device_catalog("sync_local_devices_endpoint_mismatch");
  } catch (const std::exception& error) {
    // A queued job has no caller to hand the failure to.
    logger().warning("Local Windows device sync could not check the engine catalog: {}", error.what());
  }
}

// Linux has no endpoint ids: the app lists the inputs of its own PortAudio,
// which it initialises afresh for every listing, so a name that no entry of
// the engine's catalogue carries is a microphone plugged in after the
// engine's PortAudio enumerated its devices.
void MicCapture::refresh_for_devices_missing_by_name(const std::vector<LocalEndpointEntry>& local) {
  std::set<std::string> engine_keys;
  std::set<std::string> engine_names;
  {
    const std::shared_lock walk(catalog_lock_);
    for (const DeviceCatalogEntry& entry : catalog(local)) {
      engine_keys.insert(entry.match_key);
      engine_names.insert(entry.name);
    }
  }
  std::set<std::string> local_names;
  std::set<std::string> missing;
  for (const LocalEndpointEntry& entry : local) {
    local_names.insert(entry.name);
    // Match keys decide and names are only collected for the log, so a device whose plain name
    // differs between the two lists still counts as present when its key agrees.
    if (!engine_keys.contains(entry.match_key)) missing.insert(entry.name);
  }
  if (missing.empty()) return;
  if (is_running()) {
    logger().info("Local device sync saw devices missing from engine catalog but capture is active; skipping "
                  "PortAudio refresh (missing={}, local={}, engine={})",
                  sorted_list_text(missing), sorted_list_text(local_names), sorted_list_text(engine_names));
    return;
  }
  logger().info("Local device sync saw devices missing from engine catalog; refreshing PortAudio (missing={}, "
                "local={}, engine={})",
                sorted_list_text(missing), sorted_list_text(local_names), sorted_list_text(engine_names));
  refresh_portaudio_device_catalog("sync_local_devices_endpoint_mismatch");
}

std::vector<LocalEndpointEntry> MicCapture::local_windows_devices() const { return state().local_windows_devices; }

std::optional<int> MicCapture::host_api_index() const { return state().host_api_idx; }

// PortAudio enumerates devices only when it initialises, on Linux too (a
// USB microphone is a new ALSA card).
bool MicCapture::refresh_allowed_here() const { return host_.is_windows || host_.is_linux || is_macos(); }

// Re-initialises PortAudio and keeps stored selections pointing at the same microphones. The order
// matters: release a PortAudio hold, lock out readers, record what the indices mean,
// re-initialise, then renumber before unlocking. Returns true only if PortAudio was
// re-initialised. It reads and changes the warm hold, so it belongs on the audio thread.
bool MicCapture::refresh_portaudio_device_catalog(std::string_view reason) {
  if (!refresh_allowed_here()) return false;
  if (is_running()) {
    logger().info("Skipping PortAudio device refresh while capture is active (reason={})", reason);
    return false;
  }
  if (warm_.held && warm_.backend == WARM_BACKEND_PORTAUDIO) {
    // Terminating PortAudio would leave the held stream dangling.
    logger().info("Releasing PortAudio warm hold before device catalog refresh (reason={})", reason);
    release_warm_hold();
  }

  // Held until the return, so no reader sees the new device list with old indices. Code called
  // from here on must not lock catalog_lock_, which is why catalog and the bind helpers leave
  // locking to their caller.
  const std::unique_lock alone(catalog_lock_);
  const State before = state();
  const std::vector<DeviceCatalogEntry> before_entries = catalog(before.local_windows_devices);
  std::vector<DeviceCatalogEntry> before_wasapi = before_entries;
  std::erase_if(before_wasapi, [](const DeviceCatalogEntry& entry) { return !is_wasapi_entry(entry); });
  // What each stored index means now, to find the same microphones under
  // the new numbering.
  const StoredBindings bindings = bind_stored_indices(before);
  const std::optional<int> warm_before = warm_.held ? warm_.device_index : std::nullopt;
  try {
    pa_.reinitialize();
  } catch (const std::exception& error) {
    logger().warning("Failed to refresh PortAudio device catalog (reason={}): {}", reason, error.what());
    // Stored indices and the generation counter are left untouched on this path, but a PortAudio
    // warm hold released above does not come back.
    return false;
  }
  // Host API indices are numbered by PortAudio too, so the preferred one is looked up again
  // instead of being carried across the re-initialisation.
  const std::optional<int> host_api_idx = preferred_host_api_index(pa_, host_, config_.audio_host_api);
  {
    const std::lock_guard hold(state_mutex_);
    host_api_idx_ = host_api_idx;
  }
  ++catalog_generation_;
  rebind_stored_indices(before, warm_before, bindings);
  std::vector<DeviceCatalogEntry> after_wasapi = catalog(before.local_windows_devices);
  const std::size_t after_count = after_wasapi.size();
  std::erase_if(after_wasapi, [](const DeviceCatalogEntry& entry) { return !is_wasapi_entry(entry); });
  logger().info("Refreshed PortAudio device catalog (reason={}, before_inputs={}, after_inputs={}, "
                "before_wasapi={}, after_wasapi={})",
                reason, before_entries.size(), after_count, names_text(before_wasapi), names_text(after_wasapi));
  return true;
}

MicCapture::StoredBindings MicCapture::bind_stored_indices(const State& state) const {
  auto bind = [&](std::optional<int> index) -> std::optional<DeviceBinding> {
    if (!index) return std::nullopt;
    return bind_device(pa_, host_, state.local_windows_devices, *index);
  };
  // The warm index is bound only for a hold that is still active, such as a native one, which a
  // refresh does not release. Empty indices stay unbound.
  return StoredBindings{bind(state.device_index), bind(state.sticky.device_index),
                        bind(warm_.held ? warm_.device_index : std::nullopt)};
}

void MicCapture::rebind_stored_indices(const State& before, std::optional<int> warm_before,
                                       const StoredBindings& bindings) {
  // An index whose microphone is gone is dropped, never left to name
  // whatever PortAudio numbered there now.
  auto rebind = [&](const std::optional<DeviceBinding>& binding) -> std::optional<int> {
    if (!binding) return std::nullopt;
    return rebind_device(pa_, host_, before.local_windows_devices, *binding);
  };
  // If the selected microphone moved from 5 to 7, the binding yields 7; if it was unplugged, the
  // result is empty. The stored name and ids are not touched here, so a later lookup can find the
  // device once it returns.
  const std::optional<int> selected = rebind(bindings.selected);
  const std::optional<int> sticky = rebind(bindings.sticky);
  const std::optional<int> warm = rebind(bindings.warm);
  {
    const std::lock_guard hold(state_mutex_);
    state_.device_index = selected;
    state_.sticky.device_index = sticky;
    // The endpoint is cleared along with the index, so a vanished device's sticky endpoint cannot
    // make a new selection look like the same microphone.
    if (!sticky) state_.sticky.endpoint_id.reset();
  }
  if (warm_.held) warm_.device_index = warm;
  if (selected == before.device_index && sticky == before.sticky.device_index && warm == warm_before) return;
  logger().info("Re-resolved stored devices after PortAudio refresh (selected={}->{}, sticky={}->{}, warm={}->{})",
                index_text(before.device_index), index_text(selected), index_text(before.sticky.device_index),
                index_text(sticky), index_text(warm_before), index_text(warm));
}

void MicCapture::release_warm_hold() {
  // The audio:: prefix is required: inside the class the plain name finds this member, not the
  // free function. The opened index and the published flags follow the release, so is_running and
  // is_warm_held reflect the handles as they are afterwards.
  audio::release_warm_hold(warm_, handles_, [this] { clear_native_idle_pump(); });
  opened_device_index_.reset();
  publish_capture_state();
}

void MicCapture::release_warm_hold_if_endpoint_gone() {
  // The flags and the opened index change only if the helper reports a release; a hold whose
  // endpoint is still listed is left alone.
  if (audio::release_warm_hold_if_endpoint_gone(warm_, handles_, local_windows_devices(),
                                                [this] { clear_native_idle_pump(); })) {
    opened_device_index_.reset();
    publish_capture_state();
  }
}

// -- Lookups and the ladder -----------------------------------------------------------------

DeviceLookups MicCapture::lookups() const {
  const State now = state();
  return DeviceLookups(pa_, host_, LookupContext{now.host_api_idx, now.device_name, now.local_windows_devices});
}

std::vector<MicOpenCandidate> MicCapture::build_open_candidates(std::optional<int> requested_device) const {
  // Held for the whole build so that all candidates come from one device numbering. The builder
  // gets this object and can call its lookup methods, which must therefore not lock catalog_lock_
  // again.
  const std::shared_lock walk(catalog_lock_);
  return audio::build_open_candidates(*this, requested_device);
}

LadderSelection MicCapture::selection() const {
  // One copy feeds all six fields, so the selection and the sticky open belong to the same moment.
  const State now = state();
  return LadderSelection{now.device_name,
                         now.device_id,
                         now.windows_endpoint_id,
                         now.sticky.skip_portaudio_wasapi_endpoint_id,
                         now.sticky.device_index,
                         now.sticky.endpoint_id};
}

const platform::portaudio::PortAudio& MicCapture::portaudio() const { return pa_; }

std::string MicCapture::device_display_name(int device) const { return lookups().device_display_name(device); }

std::optional<int> MicCapture::default_input_device_index() const { return lookups().default_input_device_index(); }

std::optional<int> MicCapture::find_same_mic_mme_sibling(int device) const {
  return lookups().find_same_mic_mme_sibling(device);
}

std::optional<int> MicCapture::resolve_host_api_index_for_device(int device) const {
  return lookups().resolve_host_api_index_for_device(device);
}

std::optional<int> MicCapture::default_input_device_for_host(int host_api) const {
  return lookups().default_input_device_for_host(host_api);
}

std::optional<int> MicCapture::first_input_device_for_host(int host_api, const std::set<int>& exclude) const {
  return lookups().first_input_device_for_host(host_api, exclude);
}

// No device means the system default and gives "default"; a device PortAudio cannot describe gives
// empty text instead of an exception.
std::string MicCapture::host_api_name_for_device(std::optional<int> device) const {
  if (!device) return "default";
  try {
    return pa_.host_api_info(pa_.device_info(*device).host_api).name;
  } catch (const std::exception&) {
    return {};
  }
}

// -- Endpoint queries -------------------------------------------------------------------------

std::optional<EndpointCapabilities> MicCapture::endpoint_capabilities(const Text& endpoint_id) {
  // An explicit endpoint takes precedence over the selected one. With neither there is nothing to
  // read, and a failed read is also returned as empty, so callers treat both as unknown
  // capabilities.
  std::string id = given(endpoint_id) ? *endpoint_id : state().windows_endpoint_id.value_or("");
  id = trim_text(id);
  if (id.empty()) return std::nullopt;
  try {
    return capability_reader_->read(id);
  } catch (const std::exception& error) {
    logger().debug("Endpoint capability read raised: {}", error.what());
    return std::nullopt;
  }
}

StreamCategory MicCapture::stream_category_for(const std::optional<EndpointCapabilities>& capabilities) const {
  return resolve_stream_category(capabilities, stream_category_override_);
}

// -- Capture state ------------------------------------------------------------------------------

bool MicCapture::is_running() const { return capture_open_ && !warm_held_; }

bool MicCapture::is_warm_held() const { return warm_held_; }

std::int64_t MicCapture::capture_rate() const { return state().effective_capture_rate; }

bool MicCapture::krisp_active() const { return conditioner_.krisp_active(); }

void MicCapture::set_krisp_enabled(bool enabled) { conditioner_.set_krisp_enabled(enabled); }

std::vector<std::int16_t> MicCapture::apply_noise_suppression(std::span<const std::int16_t> pcm) {
  // When the conditioner returns no block, the caller gets an empty vector, so an empty result has
  // to be accepted.
  return conditioner_.apply_noise_suppression(pcm).value_or(PcmBlock{});
}

WarmHold MicCapture::warm_hold() const { return warm_; }

void MicCapture::set_warm_hold(WarmHold hold) {
  warm_ = std::move(hold);
  // is_running and is_warm_held read the published flags, not warm_ itself, so they would be out
  // of date without this call.
  publish_capture_state();
}

StickyOpen MicCapture::sticky_open() const { return state().sticky; }

void MicCapture::set_sticky_open(StickyOpen sticky) {
  const std::lock_guard lock(state_mutex_);
  state_.sticky = std::move(sticky);
}

void MicCapture::record_opened_device(std::optional<DeviceSnapshot> opened, std::string fallback_reason) {
  // The device and its fallback reason are replaced together, so selection_context cannot report a
  // new device with the reason from an earlier open.
  const std::lock_guard lock(state_mutex_);
  state_.last_opened_device = std::move(opened);
  state_.last_fallback_reason = std::move(fallback_reason);
}

bool MicCapture::use_exclusive() const { return state().use_exclusive; }

bool MicCapture::require_exact_open() const { return state().require_exact_open; }

std::optional<std::string> MicCapture::last_validation_failure() const { return last_validation_failure_; }

// Has to be called after each change to the hold or the stream handles. A PortAudio stream counts
// as open as soon as it exists, whereas a native capture must also report that it is running.
void MicCapture::publish_capture_state() {
  const bool native_running = handles_.native && handles_.native->is_running();
  capture_open_ = handles_.portaudio.stream != nullptr || native_running;
  warm_held_ = warm_.held;
}

}  // namespace corvane::audio
