#pragma once
// Our own declarations of the few Windows Core Audio COM interfaces,
// structures and constants that native microphone capture uses: the device
// enumerator and device, the property store, the audio and capture clients
// and the endpoint volume. No Windows header is involved; the structure
// layouts are those of 64-bit Windows and are checked below, and each
// interface lists its methods in the order of the system's method table, so
// a method's position decides which entry a call reaches. Methods no caller
// uses keep their place as parameterless slots that must never be called.
//
// The system functions around them (COM initialisation, the enumerator's
// creation, task-memory and property-value frees, kernel events) sit behind
// ComRuntime, so each OS supplies its own and tests a scriptable fake.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace platform::core_audio {

using Hresult = std::int32_t;
using ReferenceTime = std::int64_t;  // 100 ns units
using Bool = std::int32_t;           // 0 false, anything else true
using EventHandle = void*;

inline constexpr Hresult S_OK = 0;
inline constexpr Hresult S_FALSE = 1;
inline constexpr Hresult E_NOTIMPL = static_cast<Hresult>(0x80004001u);
inline constexpr Hresult E_NOINTERFACE = static_cast<Hresult>(0x80004002u);
inline constexpr Hresult E_POINTER = static_cast<Hresult>(0x80004003u);
inline constexpr Hresult E_FAIL = static_cast<Hresult>(0x80004005u);
inline constexpr Hresult RPC_E_CHANGED_MODE = static_cast<Hresult>(0x80010106u);

// S_OK and S_FALSE are success; every other value, positive ones included,
// is treated as failure by the callers.
constexpr bool is_success(Hresult hr) { return hr == S_OK || hr == S_FALSE; }
// Eight lower-case hexadecimal digits of the unsigned 32-bit value.
std::string hresult_hex(Hresult hr);

// A failing HRESULT of a call whose failure leaves the calling step.
class ComError : public std::runtime_error {
 public:
  ComError(std::string_view call, Hresult hr);
  Hresult code() const { return hr_; }

 private:
  Hresult hr_;
};
// Throws ComError "<call> failed hr=0x........" unless `hr` is success.
void check(Hresult hr, std::string_view call);

struct Guid {
  std::uint32_t data1 = 0;
  std::uint16_t data2 = 0;
  std::uint16_t data3 = 0;
  std::uint8_t data4[8] = {};
  bool operator==(const Guid&) const = default;
};
static_assert(sizeof(Guid) == 16);

// A GUID from its registry text ("{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}",
// braces optional, any letter case); throws std::invalid_argument otherwise.
Guid parse_guid(std::string_view text);
// Lower-case registry form without braces.
std::string guid_text(const Guid& guid);

#pragma pack(push, 1)
struct WaveFormatEx {
  std::uint16_t format_tag = 0;
  std::uint16_t num_channels = 0;
  std::uint32_t samples_per_sec = 0;
  std::uint32_t avg_bytes_per_sec = 0;
  std::uint16_t block_align = 0;
  std::uint16_t bits_per_sample = 0;
  std::uint16_t cb_size = 0;
};
struct WaveFormatExtensible {
  WaveFormatEx format;
  // valid_bits_per_sample, samples_per_block or reserved: one uint16.
  std::uint16_t samples = 0;
  std::uint32_t channel_mask = 0;
  Guid sub_format;
};
#pragma pack(pop)
static_assert(sizeof(WaveFormatEx) == 18);
static_assert(offsetof(WaveFormatEx, block_align) == 12 && offsetof(WaveFormatEx, cb_size) == 16);
static_assert(sizeof(WaveFormatExtensible) == 40);
static_assert(offsetof(WaveFormatExtensible, samples) == 18 && offsetof(WaveFormatExtensible, channel_mask) == 20 &&
              offsetof(WaveFormatExtensible, sub_format) == 24);
// Bytes of extension an extensible block carries after its header.
inline constexpr std::uint16_t kExtensibleExtraBytes = sizeof(WaveFormatExtensible) - sizeof(WaveFormatEx);

struct AudioClientProperties {
  std::uint32_t cb_size = sizeof(AudioClientProperties);
  Bool b_is_offload = 0;
  std::int32_t e_category = 0;
  std::uint32_t options = 0;
};
static_assert(sizeof(AudioClientProperties) == 16);

struct PropertyKey {
  Guid fmtid;
  std::uint32_t pid = 0;
  bool operator==(const PropertyKey&) const = default;
};
static_assert(sizeof(PropertyKey) == 20);

union PropVariantValue {
  std::int32_t l_val;
  std::uint16_t ui_val;
  std::uint32_t ul_val;
  std::uint32_t uint_val;
  char16_t* pwsz_val;
  void* p_val;
  std::uint8_t reserved[16];
};
struct PropVariant {
  std::uint16_t vt = 0;
  std::uint16_t w_reserved1 = 0;
  std::uint16_t w_reserved2 = 0;
  std::uint16_t w_reserved3 = 0;
  PropVariantValue value{.reserved = {}};
};
static_assert(sizeof(PropVariantValue) == 16);
static_assert(sizeof(PropVariant) == 24 && offsetof(PropVariant, value) == 8);

inline constexpr std::uint32_t STGM_READ = 0;
inline constexpr std::uint16_t VT_EMPTY = 0;
inline constexpr std::uint16_t VT_I4 = 3;
inline constexpr std::uint16_t VT_UI4 = 19;
inline constexpr std::uint16_t VT_UINT = 23;
inline constexpr std::uint16_t VT_LPWSTR = 31;
inline constexpr std::uint32_t EDATAFLOW_CAPTURE = 1;
inline constexpr std::uint32_t EROLE_MULTIMEDIA = 1;
inline constexpr std::int32_t AUDCLNT_SHAREMODE_SHARED = 0;
inline constexpr std::uint32_t AUDCLNT_STREAMFLAGS_EVENTCALLBACK = 0x00040000;
inline constexpr std::uint32_t AUDCLNT_STREAMFLAGS_AUTOCONVERTPCM = 0x80000000;
inline constexpr std::uint32_t AUDCLNT_STREAMFLAGS_SRC_DEFAULT_QUALITY = 0x08000000;
inline constexpr std::uint32_t AUDCLNT_BUFFERFLAGS_SILENT = 2;
inline constexpr std::uint32_t CLSCTX_ALL = 23;
inline constexpr std::uint16_t WAVE_FORMAT_PCM = 1;
inline constexpr std::uint16_t WAVE_FORMAT_IEEE_FLOAT = 3;
inline constexpr std::uint16_t WAVE_FORMAT_EXTENSIBLE = 0xFFFE;
inline constexpr std::uint32_t WAIT_OBJECT_0 = 0;
inline constexpr std::uint32_t WAIT_TIMEOUT = 258;
inline constexpr std::uint32_t WAIT_FAILED = 0xFFFFFFFF;
inline constexpr std::string_view KSDATAFORMAT_SUBTYPE_IEEE_FLOAT_TEXT = "{00000003-0000-0010-8000-00aa00389b71}";
extern const Guid KSDATAFORMAT_SUBTYPE_IEEE_FLOAT;
// Extensible sub-formats carry the plain wave-format tag in their first
// field; integer PCM is the float sub-format with tag 1.
extern const Guid KSDATAFORMAT_SUBTYPE_PCM;

inline constexpr std::string_view PKEY_AUDIO_ENDPOINT_FMTID = "{1DA5D803-D492-4EDD-8C23-E0C0FFEE7F0E}";
inline constexpr std::string_view PKEY_DEVICE_FMTID = "{A45C254E-DF1C-4EFD-8020-67D146A850E0}";
PropertyKey make_property_key(std::string_view fmtid, std::uint32_t pid);
extern const PropertyKey PKEY_AudioEndpoint_FormFactor;
extern const PropertyKey PKEY_Device_FriendlyName;
extern const PropertyKey PKEY_Device_EnumeratorName;

// Interface ids. A Windows build defines them with the system's values; a
// build for another host, where no system object exists, defines its own
// distinct values so that a stand-in can tell the requests apart.
extern const Guid IID_IMMDeviceEnumerator;
extern const Guid IID_IMMDevice;
extern const Guid IID_IPropertyStore;
extern const Guid IID_IAudioClient;
extern const Guid IID_IAudioClient2;
extern const Guid IID_IAudioCaptureClient;
extern const Guid IID_IAudioEndpointVolume;

// Objects are reference-counted and released by their holders, never
// deleted through these interfaces.
class IUnknown {
 public:
  virtual Hresult QueryInterface(const Guid* iid, void** out) = 0;
  virtual std::uint32_t AddRef() = 0;
  virtual std::uint32_t Release() = 0;

 protected:
  ~IUnknown() = default;
};

class IPropertyStore;

class IMMDevice : public IUnknown {
 public:
  virtual Hresult Activate(const Guid* iid, std::uint32_t cls_ctx, void* activation_params, void** out) = 0;
  virtual Hresult OpenPropertyStore(std::uint32_t stgm_access, IPropertyStore** out) = 0;
  // The id text (UTF-16, NUL-terminated) in task memory the caller frees.
  virtual Hresult GetId(void** out_id) = 0;
  virtual Hresult GetState() { return E_NOTIMPL; }  // slot only

 protected:
  ~IMMDevice() = default;
};

class IMMDeviceEnumerator : public IUnknown {
 public:
  virtual Hresult EnumAudioEndpoints() { return E_NOTIMPL; }  // slot only
  virtual Hresult GetDefaultAudioEndpoint(std::uint32_t data_flow, std::uint32_t role, IMMDevice** out) = 0;
  virtual Hresult GetDevice(const char16_t* id, IMMDevice** out) = 0;
  virtual Hresult RegisterEndpointNotificationCallback() { return E_NOTIMPL; }    // slot only
  virtual Hresult UnregisterEndpointNotificationCallback() { return E_NOTIMPL; }  // slot only

 protected:
  ~IMMDeviceEnumerator() = default;
};

class IPropertyStore : public IUnknown {
 public:
  virtual Hresult GetCount() { return E_NOTIMPL; }  // slot only
  virtual Hresult GetAt() { return E_NOTIMPL; }     // slot only
  // The caller owns the filled value and clears it.
  virtual Hresult GetValue(const PropertyKey* key, PropVariant* pv) = 0;
  virtual Hresult SetValue() { return E_NOTIMPL; }  // slot only
  virtual Hresult Commit() { return E_NOTIMPL; }    // slot only

 protected:
  ~IPropertyStore() = default;
};

class IAudioClient : public IUnknown {
 public:
  virtual Hresult Initialize(std::int32_t share_mode, std::uint32_t stream_flags, ReferenceTime buffer_duration,
                             ReferenceTime periodicity, const WaveFormatEx* format, const Guid* session_guid) = 0;
  virtual Hresult GetBufferSize() { return E_NOTIMPL; }      // slot only
  virtual Hresult GetStreamLatency() { return E_NOTIMPL; }   // slot only
  virtual Hresult GetCurrentPadding() { return E_NOTIMPL; }  // slot only
  virtual Hresult IsFormatSupported() { return E_NOTIMPL; }  // slot only
  // The mix format in task memory the caller frees.
  virtual Hresult GetMixFormat(WaveFormatEx** out) = 0;
  virtual Hresult GetDevicePeriod() { return E_NOTIMPL; }  // slot only
  virtual Hresult Start() = 0;
  virtual Hresult Stop() = 0;
  virtual Hresult Reset() = 0;
  virtual Hresult SetEventHandle(EventHandle event) = 0;
  virtual Hresult GetService(const Guid* riid, void** out) = 0;

 protected:
  ~IAudioClient() = default;
};

class IAudioClient2 : public IAudioClient {
 public:
  virtual Hresult IsOffloadCapable(std::int32_t category, Bool* offload_capable) = 0;
  virtual Hresult SetClientProperties(const AudioClientProperties* properties) = 0;

 protected:
  ~IAudioClient2() = default;
};

class IAudioCaptureClient : public IUnknown {
 public:
  virtual Hresult GetBuffer(void** data, std::uint32_t* frames_to_read, std::uint32_t* flags,
                            std::uint64_t* device_position, std::uint64_t* qpc_position) = 0;
  virtual Hresult ReleaseBuffer(std::uint32_t frames_read) = 0;
  virtual Hresult GetNextPacketSize(std::uint32_t* frames_in_next_packet) = 0;

 protected:
  ~IAudioCaptureClient() = default;
};

class IAudioEndpointVolume : public IUnknown {
 public:
  virtual Hresult RegisterControlChangeNotify() { return E_NOTIMPL; }    // slot only
  virtual Hresult UnregisterControlChangeNotify() { return E_NOTIMPL; }  // slot only
  virtual Hresult GetChannelCount() { return E_NOTIMPL; }                // slot only
  virtual Hresult SetMasterVolumeLevel() { return E_NOTIMPL; }           // slot only
  virtual Hresult SetMasterVolumeLevelScalar(float level, const Guid* event_context) = 0;
  virtual Hresult GetMasterVolumeLevel() { return E_NOTIMPL; }  // slot only
  virtual Hresult GetMasterVolumeLevelScalar(float* level) = 0;
  virtual Hresult SetChannelVolumeLevel() { return E_NOTIMPL; }        // slot only
  virtual Hresult SetChannelVolumeLevelScalar() { return E_NOTIMPL; }  // slot only
  virtual Hresult GetChannelVolumeLevel() { return E_NOTIMPL; }        // slot only
  virtual Hresult GetChannelVolumeLevelScalar() { return E_NOTIMPL; }  // slot only
  virtual Hresult SetMute(Bool mute, const Guid* event_context) = 0;
  virtual Hresult GetMute(Bool* muted) = 0;
  virtual Hresult GetVolumeStepInfo() { return E_NOTIMPL; }     // slot only
  virtual Hresult VolumeStepUp() { return E_NOTIMPL; }          // slot only
  virtual Hresult VolumeStepDown() { return E_NOTIMPL; }        // slot only
  virtual Hresult QueryHardwareSupport() { return E_NOTIMPL; }  // slot only
  virtual Hresult GetVolumeRange() { return E_NOTIMPL; }        // slot only

 protected:
  ~IAudioEndpointVolume() = default;
};

// Holds one reference and releases it exactly once.
template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  // Takes over a reference the caller already owns.
  static ComPtr attach(T* raw) {
    ComPtr p;
    p.ptr_ = raw;
    return p;
  }
  ComPtr(const ComPtr& other) : ptr_(other.ptr_) {
    if (ptr_) ptr_->AddRef();
  }
  ComPtr(ComPtr&& other) noexcept : ptr_(other.ptr_) { other.ptr_ = nullptr; }
  ComPtr& operator=(ComPtr other) noexcept {
    std::swap(ptr_, other.ptr_);
    return *this;
  }
  ~ComPtr() { reset(); }
  void reset() {
    if (T* p = ptr_) {
      ptr_ = nullptr;
      p->Release();
    }
  }
  // Releases what is held and gives the slot for an out-parameter.
  T** put() {
    reset();
    return &ptr_;
  }
  T* get() const { return ptr_; }
  T* operator->() const { return ptr_; }
  T& operator*() const { return *ptr_; }
  explicit operator bool() const { return ptr_ != nullptr; }

 private:
  T* ptr_ = nullptr;
};

// The system functions around the interfaces, as one OS provides them.
class ComRuntime {
 public:
  virtual ~ComRuntime() = default;
  // CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED) on the calling thread.
  virtual Hresult co_initialize_apartment_threaded() = 0;
  virtual void co_uninitialize() = 0;
  // CoCreateInstance of the device enumerator with CLSCTX_ALL.
  virtual Hresult create_device_enumerator(IMMDeviceEnumerator** out) = 0;
  virtual void co_task_mem_free(void* block) = 0;
  virtual Hresult prop_variant_clear(PropVariant* pv) = 0;
  // An automatic-reset event, not signalled, unnamed; null on failure.
  virtual EventHandle create_event() = 0;
  // WAIT_OBJECT_0, WAIT_TIMEOUT or another (failing) result.
  virtual std::uint32_t wait_for_single_object(EventHandle event, std::uint32_t timeout_ms) = 0;
  virtual bool close_handle(EventHandle event) = 0;
};

// This OS's runtime. Off Windows it is the null form: no COM, no enumerator,
// no events.
std::shared_ptr<ComRuntime> make_com_runtime();

// UTF-8 <-> NUL-terminated UTF-16 text as the interfaces pass it.
std::u16string to_wide(std::string_view utf8);
std::string from_wide(const char16_t* text);

}  // namespace platform::core_audio
