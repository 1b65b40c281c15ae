/*
 * Looks a capture endpoint up by id through COM and gathers its form factor, bus, level and mute
 * state. The lookup runs in steps, enumerator, then device, then property store and volume
 * interface, and each step returns an empty pointer when it fails. Only a missing device makes the
 * whole read absent; later failures leave single fields empty and a debug line.
 */
#include "corvane/audio/endpoint_info.h"

#include <algorithm>

#include "base/failure.h"
#include "base/log.h"
#include "base/unicode.h"
#include "base/utf.h"
#include "corvane/config/config.h"

namespace corvane::audio {

namespace ca = platform::core_audio;

namespace {

const base::log::Logger& logger() {
  static const base::log::Logger log("corvane.wasapi_endpoint_info");
  return log;
}

std::string trimmed(const std::string& text) { return std::string(strip_whitespace(text)); }

// Runs after the value has been taken, so a failed clear is logged and dropped instead of losing
// that value.
void clear_prop_variant(ca::ComRuntime& com, ca::PropVariant& pv) {
  try {
    com.prop_variant_clear(&pv);
  } catch (...) {
    logger().debug("PropVariantClear failed\n{}", base::describe_failure(std::current_exception()));
  }
}

// One property fetch: `take` reads the value when the kind is accepted; the
// variant is cleared whatever it held.
template <class T, class Take>
T read_property(ca::ComRuntime& com, ca::IPropertyStore& store, const ca::PropertyKey& key, T empty, Take take) {
  ca::PropVariant pv;
  if (!ca::is_success(store.GetValue(&key, &pv))) return empty;
  // `take` must return a value that owns its data, because the clear below frees what the variant
  // points to, such as a string's buffer. A variant of another kind yields `empty`.
  T value = take(pv).value_or(empty);
  clear_prop_variant(com, pv);
  return value;
}

// The outer optional of the lambda tells whether the kind was accepted, the inner one is the value
// itself. A refused kind therefore falls back to the empty inner optional.
std::optional<std::int64_t> read_uint(ca::ComRuntime& com, ca::IPropertyStore& store, const ca::PropertyKey& key) {
  return read_property(com, store, key, std::optional<std::int64_t>(),
                       [](const ca::PropVariant& pv) -> std::optional<std::optional<std::int64_t>> {
                         if (pv.vt != ca::VT_UI4 && pv.vt != ca::VT_UINT && pv.vt != ca::VT_I4) return std::nullopt;
                         return std::optional<std::int64_t>(pv.value.ul_val);
                       });
}

std::string read_string(ca::ComRuntime& com, ca::IPropertyStore& store, const ca::PropertyKey& key) {
  return read_property(com, store, key, std::string(), [](const ca::PropVariant& pv) -> std::optional<std::string> {
    if (pv.vt != ca::VT_LPWSTR) return std::nullopt;
    return ca::from_wide(pv.value.pwsz_val);
  });
}

// Gives the form that the exact lookups in EndpointCapabilities need: " usb " becomes "USB".
std::string upper_trimmed(const std::string& text) {
  return base::u32_to_utf8(base::unicode::to_upper(base::unicode::strip(base::utf8_to_u32(text))));
}

}  // namespace

ca::ComPtr<ca::IMMDeviceEnumerator> create_device_enumerator(const AudioHost& host) {
  if (!host.is_windows || !host.com) return {};
  ca::ComPtr<ca::IMMDeviceEnumerator> enumerator;
  const ca::Hresult hr = host.com->create_device_enumerator(enumerator.put());
  // Both the result code and the pointer are checked, so callers need to test only the returned
  // pointer.
  if (!ca::is_success(hr) || !enumerator) {
    logger().debug("Failed to create MMDeviceEnumerator\nCoCreateInstance failed hr=0x{}", ca::hresult_hex(hr));
    return {};
  }
  return enumerator;
}

ca::ComPtr<ca::IMMDevice> resolve_endpoint_device(const AudioHost& host, const std::string& endpoint_id) {
  const std::string id = trimmed(endpoint_id);
  // A blank id ends here, before any COM object is created.
  if (id.empty()) return {};
  auto enumerator = create_device_enumerator(host);
  if (!enumerator) return {};
  ca::ComPtr<ca::IMMDevice> device;
  const std::u16string wide = ca::to_wide(id);
  const ca::Hresult hr = enumerator->GetDevice(wide.c_str(), device.put());
  if (!ca::is_success(hr) || !device) {
    logger().debug("Failed to resolve MMDevice for endpoint {}\nGetDevice failed hr=0x{}", endpoint_log_id(id),
                   ca::hresult_hex(hr));
    return {};
  }
  return device;
}

// Activate hands over an untyped pointer with a reference the caller owns. attach takes that
// reference over, and the returned ComPtr becomes responsible for releasing it.
ca::ComPtr<ca::IAudioEndpointVolume> activate_endpoint_volume(ca::IMMDevice& device) {
  void* raw = nullptr;
  const ca::Hresult hr = device.Activate(&ca::IID_IAudioEndpointVolume, ca::CLSCTX_ALL, nullptr, &raw);
  if (!ca::is_success(hr) || !raw) {
    logger().debug("IAudioEndpointVolume unavailable\nActivate failed hr=0x{}", ca::hresult_hex(hr));
    return {};
  }
  return ca::ComPtr<ca::IAudioEndpointVolume>::attach(static_cast<ca::IAudioEndpointVolume*>(raw));
}

EndpointVolumeReading read_endpoint_volume_state(ca::IAudioEndpointVolume& volume) {
  EndpointVolumeReading reading;
  float level = 0.0f;
  // Windows reports the level as a float. Widened to double, a level set to 0.9 reads as about
  // 0.89999998, which comparisons against a double must allow for.
  if (const ca::Hresult hr = volume.GetMasterVolumeLevelScalar(&level); ca::is_success(hr)) {
    reading.level = level;
  } else {
    logger().debug("GetMasterVolumeLevelScalar failed\nhr=0x{}", ca::hresult_hex(hr));
  }
  ca::Bool muted = 0;
  if (const ca::Hresult hr = volume.GetMute(&muted); ca::is_success(hr)) {
    reading.muted = muted != 0;
  } else {
    logger().debug("GetMute failed\nhr=0x{}", ca::hresult_hex(hr));
  }
  return reading;
}

std::optional<EndpointCapabilities> NullEndpointCapabilityReader::read(const std::string&) { return std::nullopt; }

MmDeviceEndpointCapabilityReader::MmDeviceEndpointCapabilityReader(AudioHost host) : host_(std::move(host)) {}

// The result carries the trimmed id, not the text passed in. Level and mute are still read when
// the property store cannot be opened, since they come from a separate interface.
std::optional<EndpointCapabilities> MmDeviceEndpointCapabilityReader::read(const std::string& endpoint_id) {
  const std::string id = trimmed(endpoint_id);
  auto device = resolve_endpoint_device(host_, id);
  if (!device) return std::nullopt;
  EndpointCapabilities capabilities;
  capabilities.endpoint_id = id;
  {
    // The inner block ends the store's lifetime before the volume interface is activated.
    ca::ComPtr<ca::IPropertyStore> store;
    const ca::Hresult hr = device->OpenPropertyStore(ca::STGM_READ, store.put());
    if (ca::is_success(hr) && store) {
      // Dereferencing host_.com relies on the device check above: create_device_enumerator returns
      // nothing without a COM runtime, so a resolved device implies that one is present.
      capabilities.form_factor = read_uint(*host_.com, *store, ca::PKEY_AudioEndpoint_FormFactor);
      capabilities.enumerator = upper_trimmed(read_string(*host_.com, *store, ca::PKEY_Device_EnumeratorName));
    } else {
      logger().debug("OpenPropertyStore failed\nhr=0x{}", ca::hresult_hex(hr));
    }
  }
  if (auto volume = activate_endpoint_volume(*device)) {
    const EndpointVolumeReading reading = read_endpoint_volume_state(*volume);
    capabilities.volume_scalar = reading.level;
    capabilities.is_muted = reading.muted;
  }
  return capabilities;
}

std::unique_ptr<EndpointCapabilityReader> make_endpoint_capability_reader(AudioHost host) {
  // The choice rests on is_windows alone. A Windows host without a COM runtime gets the MMDevice
  // reader, whose reads then come back absent.
  if (host.is_windows) return std::make_unique<MmDeviceEndpointCapabilityReader>(std::move(host));
  return std::make_unique<NullEndpointCapabilityReader>();
}

}  // namespace corvane::audio
