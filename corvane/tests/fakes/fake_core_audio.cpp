/*
 * Plays the Windows Core Audio and COM calls in memory, so a test can script failures and inspect
 * what was called, written and left unreleased. FakeCoreAudio owns one State, and the enumerator,
 * device, client, volume and property store objects hold a reference to it. The enumerator hands
 * out devices, a device activates clients or a volume, and an audio client hands out the capture
 * client that drains an endpoint's packets. Calls pass through State::note first, which logs them
 * and picks their result. One non-recursive mutex guards State, so note, alloc and the creation or
 * last release of an object must happen with it unlocked.
 */
#include "corvane/tests/fakes/fake_core_audio.h"

#include <cstdlib>
#include <cstring>
#include <set>

namespace corvane::test {

struct FakeCoreAudio::State {
  mutable std::mutex mutex;
  // Queued results per call name; each call uses up one, and a name with an empty queue succeeds.
  std::map<std::string, std::deque<ca::Hresult>> scripts;
  std::map<std::string, FakeEndpoint> endpoints;
  // Unset until bind_worker runs; calls made before that are not checked for their thread.
  std::optional<std::thread::id> worker;
  int off_worker = 0;
  // Fake COM objects constructed and not yet destroyed; above zero at the end of a test means a
  // reference was not released.
  int live = 0;
  std::set<void*> events;
  // Memory handed to the caller that it still has to give back through co_task_mem_free.
  std::set<void*> blocks;
  // Successful GetValue calls minus prop_variant_clear calls, so a balanced caller brings it back
  // to zero.
  int variants = 0;
  std::vector<std::string> log;
  std::vector<ca::WaveFormatEx> formats;
  std::vector<std::int32_t> categories;
  std::vector<float> level_writes;
  std::vector<bool> mute_writes;
  std::vector<std::uint32_t> released;
  int uninitialize_calls = 0;
  std::uintptr_t next_event = 0x1000;

  // Records the call and answers its next scripted result.
  ca::Hresult note(const std::string& call) {
    // Takes the mutex itself, so a method must call note before locking State; the other way round
    // would deadlock.
    std::lock_guard lock(mutex);
    log.push_back(call);
    if (worker && *worker != std::this_thread::get_id()) ++off_worker;
    auto it = scripts.find(call);
    // With {E_FAIL} queued for "Start", the first Start returns E_FAIL and the second finds the
    // queue empty and returns S_OK.
    if (it == scripts.end() || it->second.empty()) return ca::S_OK;
    const ca::Hresult hr = it->second.front();
    it->second.pop_front();
    return hr;
  }
  void* alloc(std::size_t bytes) {
    // Zeroed memory lets callers copy text without its terminator and leaves any unfilled tail of
    // a format block at zero.
    void* block = std::calloc(1, bytes);
    std::lock_guard lock(mutex);
    blocks.insert(block);
    return block;
  }
};

namespace {

using State = FakeCoreAudio::State;

// Reference counting shared by every fake object.
template <class I>
class Counted : public I {
 public:
  // Locks State to count the object, which is why the factory methods close their locked scope
  // before they use new.
  explicit Counted(State& state) : state_(state) {
    std::lock_guard lock(state_.mutex);
    ++state_.live;
  }
  // Virtual because Release deletes through this base. It touches State, so each object must be
  // gone before its FakeCoreAudio is destroyed.
  virtual ~Counted() {
    std::lock_guard lock(state_.mutex);
    --state_.live;
  }
  // No fake can be queried for another interface; the out pointer is cleared so a caller cannot
  // pick up a stale one.
  ca::Hresult QueryInterface(const ca::Guid*, void** out) override {
    if (out) *out = nullptr;
    return ca::E_NOINTERFACE;
  }
  std::uint32_t AddRef() override { return ++refs_; }
  // The count is a plain integer, not guarded by State's mutex, so AddRef and Release on one
  // object must not run at the same time on two threads.
  std::uint32_t Release() override {
    const std::uint32_t left = --refs_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  State& state_;

 private:
  // A new object already carries the reference its creator receives, so one Release without any
  // AddRef destroys it.
  std::uint32_t refs_ = 1;
};

// Setters record each attempt, even a failed one, but change the endpoint only on success. Levels
// and mute live in State, so two volume objects for one id see the same values.
class FakeVolume final : public Counted<ca::IAudioEndpointVolume> {
 public:
  FakeVolume(State& state, std::string id) : Counted(state), id_(std::move(id)) {}
  ca::Hresult SetMasterVolumeLevelScalar(float level, const ca::Guid* context) override {
    const ca::Hresult hr = state_.note("SetMasterVolumeLevelScalar");
    std::lock_guard lock(state_.mutex);
    // A write that passes an event context is recorded as -1 instead of its level, so a test
    // comparing levels notices the context.
    state_.level_writes.push_back(context ? -1.0f : level);
    if (ca::is_success(hr)) state_.endpoints[id_].level = level;
    return hr;
  }
  ca::Hresult GetMasterVolumeLevelScalar(float* level) override {
    const ca::Hresult hr = state_.note("GetMasterVolumeLevelScalar");
    std::lock_guard lock(state_.mutex);
    if (ca::is_success(hr)) *level = state_.endpoints[id_].level;
    return hr;
  }
  ca::Hresult SetMute(ca::Bool mute, const ca::Guid* context) override {
    const ca::Hresult hr = state_.note("SetMute");
    std::lock_guard lock(state_.mutex);
    // Only an unmute without an event context is recorded as false; an unmute with a context shows
    // up as true, just like a mute.
    state_.mute_writes.push_back(mute != 0 || context != nullptr);
    if (ca::is_success(hr)) state_.endpoints[id_].muted = mute != 0;
    return hr;
  }
  ca::Hresult GetMute(ca::Bool* muted) override {
    const ca::Hresult hr = state_.note("GetMute");
    std::lock_guard lock(state_.mutex);
    if (ca::is_success(hr)) *muted = state_.endpoints[id_].muted ? 1 : 0;
    return hr;
  }

 private:
  std::string id_;
};

class FakeCaptureClient final : public Counted<ca::IAudioCaptureClient> {
 public:
  FakeCaptureClient(State& state, std::string id) : Counted(state), id_(std::move(id)) {}
  ca::Hresult GetBuffer(void** data, std::uint32_t* frames, std::uint32_t* flags, std::uint64_t* device_position,
                        std::uint64_t* qpc_position) override {
    const ca::Hresult hr = state_.note("GetBuffer");
    if (!ca::is_success(hr)) return hr;
    std::lock_guard lock(state_.mutex);
    // The packet stays at the head of the queue until ReleaseBuffer pops it, so the data pointer
    // handed out here remains valid in between.
    auto& packets = state_.endpoints[id_].packets;
    if (packets.empty()) return ca::E_FAIL;
    FakePacket& packet = packets.front();
    // A silent packet hands out no readable memory: reading it would fault.
    *data = (packet.flags & ca::AUDCLNT_BUFFERFLAGS_SILENT) || packet.bytes.empty() ? nullptr : packet.bytes.data();
    *frames = packet.frames;
    *flags = packet.flags;
    if (device_position) *device_position = 0;
    if (qpc_position) *qpc_position = 0;
    return hr;
  }
  ca::Hresult ReleaseBuffer(std::uint32_t frames_read) override {
    const ca::Hresult hr = state_.note("ReleaseBuffer");
    std::lock_guard lock(state_.mutex);
    // The frame count is recorded even when the release fails. A failed release keeps the packet
    // queued, so the next GetBuffer delivers it again.
    state_.released.push_back(frames_read);
    auto& packets = state_.endpoints[id_].packets;
    if (ca::is_success(hr) && !packets.empty()) packets.pop_front();
    return hr;
  }
  ca::Hresult GetNextPacketSize(std::uint32_t* frames) override {
    const ca::Hresult hr = state_.note("GetNextPacketSize");
    if (!ca::is_success(hr)) return hr;
    std::lock_guard lock(state_.mutex);
    // A packet's next_size, when set, is announced in place of its real frame count, which lets a
    // test make this answer disagree with GetBuffer. An empty queue reports 0 frames.
    const auto& packets = state_.endpoints[id_].packets;
    *frames = packets.empty() ? 0 : packets.front().next_size.value_or(packets.front().frames);
    return hr;
  }

 private:
  std::string id_;
};

class FakeAudioClient final : public Counted<ca::IAudioClient2> {
 public:
  FakeAudioClient(State& state, std::string id) : Counted(state), id_(std::move(id)) {}
  ca::Hresult Initialize(std::int32_t, std::uint32_t, ca::ReferenceTime, ca::ReferenceTime,
                         const ca::WaveFormatEx* format, const ca::Guid*) override {
    const ca::Hresult hr = state_.note("Initialize");
    std::lock_guard lock(state_.mutex);
    // Recorded for failed attempts too, so a caller that retries with another format leaves one
    // entry per try, in order. Only the base WaveFormatEx part is kept.
    state_.formats.push_back(*format);
    return hr;
  }
  ca::Hresult GetMixFormat(ca::WaveFormatEx** out) override {
    const ca::Hresult hr = state_.note("GetMixFormat");
    if (!ca::is_success(hr)) return hr;
    FakeEndpoint endpoint;
    {
      std::lock_guard lock(state_.mutex);
      endpoint = state_.endpoints[id_];
    }
    void* block = state_.alloc(endpoint.mix_block_bytes);
    // A mix_block_bytes below the structure's size yields a truncated format, and a larger one a
    // zero-filled tail; the smaller size bounds the copy both ways. The caller owns the block and
    // frees it with co_task_mem_free.
    std::memcpy(block, &endpoint.mix_format, std::min(endpoint.mix_block_bytes, sizeof(endpoint.mix_format)));
    *out = static_cast<ca::WaveFormatEx*>(block);
    return hr;
  }
  ca::Hresult Start() override { return state_.note("Start"); }
  ca::Hresult Stop() override { return state_.note("Stop"); }
  ca::Hresult Reset() override { return state_.note("Reset"); }
  ca::Hresult SetEventHandle(ca::EventHandle) override { return state_.note("SetEventHandle"); }
  ca::Hresult GetService(const ca::Guid* riid, void** out) override {
    *out = nullptr;
    const ca::Hresult hr = state_.note("GetService");
    if (!ca::is_success(hr)) return hr;
    // The capture client is the only service offered.
    if (*riid != ca::IID_IAudioCaptureClient) return ca::E_NOINTERFACE;
    *out = static_cast<ca::IAudioCaptureClient*>(new FakeCaptureClient(state_, id_));
    return hr;
  }
  ca::Hresult IsOffloadCapable(std::int32_t, ca::Bool* capable) override {
    *capable = 0;
    return state_.note("IsOffloadCapable");
  }
  ca::Hresult SetClientProperties(const ca::AudioClientProperties* properties) override {
    const ca::Hresult hr = state_.note("SetClientProperties");
    std::lock_guard lock(state_.mutex);
    // A structure whose cb_size does not match is recorded as category -1, so a wrongly filled
    // size shows up in client_categories.
    state_.categories.push_back(properties->cb_size == sizeof(ca::AudioClientProperties) ? properties->e_category
                                                                                        : -1);
    return hr;
  }

 private:
  std::string id_;
};

class FakePropertyStore final : public Counted<ca::IPropertyStore> {
 public:
  FakePropertyStore(State& state, std::string id) : Counted(state), id_(std::move(id)) {}
  ca::Hresult GetValue(const ca::PropertyKey* key, ca::PropVariant* pv) override {
    const ca::Hresult hr = state_.note("GetValue");
    if (!ca::is_success(hr)) return hr;
    std::optional<FakeProperty> property;
    {
      std::lock_guard lock(state_.mutex);
      const FakeEndpoint& endpoint = state_.endpoints[id_];
      // The key's format id picks the table and its pid the entry: the enumerator-name format id
      // reads the device properties, any other the endpoint properties.
      const auto& table = key->fmtid == ca::PKEY_Device_EnumeratorName.fmtid ? endpoint.device_properties
                                                                             : endpoint.endpoint_properties;
      if (auto it = table.find(key->pid); it != table.end()) property = it->second;
      // Counted even when the property is absent, because the caller must clear the variant after
      // every successful GetValue. A scripted failure returns earlier and is not counted.
      ++state_.variants;
    }
    *pv = ca::PropVariant{};
    if (!property) return hr;
    pv->vt = property->vt;
    if (property->vt == ca::VT_LPWSTR) {
      // With null_text set, the variant claims to be a string but gets no text, a case the caller
      // has to handle.
      if (!property->null_text) {
        auto* text = static_cast<char16_t*>(state_.alloc((property->text.size() + 1) * sizeof(char16_t)));
        std::memcpy(text, property->text.c_str(), property->text.size() * sizeof(char16_t));
        pv->value.pwsz_val = text;
      }
    } else {
      pv->value.ul_val = property->number;
    }
    return hr;
  }

 private:
  std::string id_;
};

class FakeDevice final : public Counted<ca::IMMDevice> {
 public:
  FakeDevice(State& state, std::string id) : Counted(state), id_(std::move(id)) {}
  ca::Hresult Activate(const ca::Guid* iid, std::uint32_t cls_ctx, void* params, void** out) override {
    *out = nullptr;
    // The requested interface is part of the logged name, so a test can fail
    // "Activate(IAudioClient2)" while "Activate(IAudioClient)" still succeeds.
    std::string name = *iid == ca::IID_IAudioClient2       ? "Activate(IAudioClient2)"
                       : *iid == ca::IID_IAudioClient      ? "Activate(IAudioClient)"
                       : *iid == ca::IID_IAudioEndpointVolume ? "Activate(IAudioEndpointVolume)"
                                                               : "Activate(?)";
    const ca::Hresult hr = state_.note(name);
    if (!ca::is_success(hr)) return hr;
    // Checked after the call is logged, so a wrong context or unexpected parameters fail but still
    // appear in the log.
    if (cls_ctx != ca::CLSCTX_ALL || params != nullptr) return ca::E_FAIL;
    bool client2 = false;
    {
      std::lock_guard lock(state_.mutex);
      client2 = state_.endpoints[id_].supports_client2;
    }
    // An endpoint without client2 support refuses this interface yet still activates as
    // IAudioClient, which drives a caller's fallback. The pointer is cast to the requested
    // interface before it becomes a void pointer, since the caller reads it back as that type.
    if (*iid == ca::IID_IAudioClient2) {
      if (!client2) return ca::E_NOINTERFACE;
      *out = static_cast<ca::IAudioClient2*>(new FakeAudioClient(state_, id_));
    } else if (*iid == ca::IID_IAudioClient) {
      *out = static_cast<ca::IAudioClient*>(new FakeAudioClient(state_, id_));
    } else if (*iid == ca::IID_IAudioEndpointVolume) {
      *out = static_cast<ca::IAudioEndpointVolume*>(new FakeVolume(state_, id_));
    } else {
      return ca::E_NOINTERFACE;
    }
    return hr;
  }
  ca::Hresult OpenPropertyStore(std::uint32_t access, ca::IPropertyStore** out) override {
    *out = nullptr;
    const ca::Hresult hr = state_.note("OpenPropertyStore");
    if (!ca::is_success(hr)) return hr;
    if (access != ca::STGM_READ) return ca::E_FAIL;
    *out = new FakePropertyStore(state_, id_);
    return hr;
  }
  ca::Hresult GetId(void** out_id) override {
    const ca::Hresult hr = state_.note("GetId");
    if (!ca::is_success(hr)) return hr;
    const std::u16string wide = ca::to_wide(id_);
    // One extra unit leaves room for the terminator, already zero from alloc. The caller must free
    // the text with co_task_mem_free.
    auto* text = static_cast<char16_t*>(state_.alloc((wide.size() + 1) * sizeof(char16_t)));
    std::memcpy(text, wide.c_str(), wide.size() * sizeof(char16_t));
    *out_id = text;
    return hr;
  }

 private:
  std::string id_;
};

class FakeEnumerator final : public Counted<ca::IMMDeviceEnumerator> {
 public:
  explicit FakeEnumerator(State& state) : Counted(state) {}
  ca::Hresult GetDefaultAudioEndpoint(std::uint32_t, std::uint32_t, ca::IMMDevice** out) override {
    *out = nullptr;
    const ca::Hresult hr = state_.note("GetDefaultAudioEndpoint");
    if (!ca::is_success(hr)) return hr;
    std::string first;
    {
      std::lock_guard lock(state_.mutex);
      if (state_.endpoints.empty()) return ca::E_FAIL;
      // The default is the lowest id in map order, not the first one added: with "b" added before
      // "a", it is "a".
      first = state_.endpoints.begin()->first;
    }
    *out = new FakeDevice(state_, first);
    return hr;
  }
  ca::Hresult GetDevice(const char16_t* id, ca::IMMDevice** out) override {
    *out = nullptr;
    const ca::Hresult hr = state_.note("GetDevice");
    if (!ca::is_success(hr)) return hr;
    const std::string key = ca::from_wide(id);
    {
      std::lock_guard lock(state_.mutex);
      // Looks the id up with count, because indexing the map would create the unknown endpoint and
      // make it exist from then on.
      if (!state_.endpoints.count(key)) return ca::E_FAIL;
    }
    *out = new FakeDevice(state_, key);
    return hr;
  }
};

}  // namespace

ca::WaveFormatExtensible FakeEndpoint::extensible(std::uint32_t rate, std::uint16_t channels, std::uint16_t bits,
                                                  const ca::Guid& sub_format) {
  ca::WaveFormatExtensible f;
  f.format.format_tag = ca::WAVE_FORMAT_EXTENSIBLE;
  f.format.num_channels = channels;
  f.format.samples_per_sec = rate;
  // For 48000 Hz, 2 channels and 32 bits, a frame is 2 * 32 / 8 = 8 bytes and a second is 48000 *
  // 8 = 384000 bytes.
  f.format.block_align = static_cast<std::uint16_t>(channels * bits / 8);
  f.format.avg_bytes_per_sec = rate * f.format.block_align;
  f.format.bits_per_sample = bits;
  f.format.cb_size = ca::kExtensibleExtraBytes;
  f.samples = bits;
  f.channel_mask = channels == 1 ? 0x4 : 0x3;
  f.sub_format = sub_format;
  return f;
}

ca::WaveFormatExtensible FakeEndpoint::float_stereo_48k() {
  return extensible(48000, 2, 32, ca::KSDATAFORMAT_SUBTYPE_IEEE_FLOAT);
}

// Samples are interleaved, so 960 of them in 2 channels make 480 frames and 3840 bytes. The
// channel count must not be zero.
FakePacket float_packet(const std::vector<float>& samples, std::uint16_t channels) {
  FakePacket packet;
  packet.frames = static_cast<std::uint32_t>(samples.size() / channels);
  packet.bytes.resize(samples.size() * sizeof(float));
  std::memcpy(packet.bytes.data(), samples.data(), packet.bytes.size());
  return packet;
}

FakePacket int16_packet(const std::vector<std::int16_t>& samples, std::uint16_t channels) {
  FakePacket packet;
  packet.frames = static_cast<std::uint32_t>(samples.size() / channels);
  packet.bytes.resize(samples.size() * sizeof(std::int16_t));
  std::memcpy(packet.bytes.data(), samples.data(), packet.bytes.size());
  return packet;
}

FakeCoreAudio::FakeCoreAudio() : state_(std::make_unique<State>()) {}

FakeCoreAudio::~FakeCoreAudio() {
  // Frees what the code under test left behind, so a leak shows in task_blocks without also
  // leaking from the test process.
  for (void* block : state_->blocks) std::free(block);
}

// Appends behind results already queued for that name, so earlier ones are answered first; a times
// of zero or less queues nothing.
void FakeCoreAudio::fail(const std::string& call, ca::Hresult hr, int times) {
  std::lock_guard lock(state_->mutex);
  for (int i = 0; i < times; ++i) state_->scripts[call].push_back(hr);
}

// Queue S_OK entries to let calls through first: {S_OK, E_FAIL} makes only the second call fail.
void FakeCoreAudio::script(const std::string& call, std::vector<ca::Hresult> results) {
  std::lock_guard lock(state_->mutex);
  for (ca::Hresult hr : results) state_->scripts[call].push_back(hr);
}

void FakeCoreAudio::bind_worker(std::thread::id id) {
  std::lock_guard lock(state_->mutex);
  state_->worker = id;
}

// Creates the endpoint on first use. The reference outlives the lock and stays valid as others are
// added, since map nodes do not move, but access through it is not guarded by the mutex.
FakeEndpoint& FakeCoreAudio::endpoint(const std::string& id) {
  std::lock_guard lock(state_->mutex);
  return state_->endpoints[id];
}

int FakeCoreAudio::live_objects() const {
  std::lock_guard lock(state_->mutex);
  return state_->live;
}
int FakeCoreAudio::open_events() const {
  std::lock_guard lock(state_->mutex);
  return static_cast<int>(state_->events.size());
}
int FakeCoreAudio::task_blocks() const {
  std::lock_guard lock(state_->mutex);
  return static_cast<int>(state_->blocks.size());
}
int FakeCoreAudio::uncleared_variants() const {
  std::lock_guard lock(state_->mutex);
  return state_->variants;
}
int FakeCoreAudio::off_worker_calls() const {
  std::lock_guard lock(state_->mutex);
  return state_->off_worker;
}
// Counts attempts, including failed ones, by exact name as passed to note, such as
// "Activate(IAudioClient2)".
int FakeCoreAudio::calls(const std::string& call) const {
  std::lock_guard lock(state_->mutex);
  int n = 0;
  for (const auto& c : state_->log) n += c == call ? 1 : 0;
  return n;
}
std::vector<std::string> FakeCoreAudio::call_log() const {
  std::lock_guard lock(state_->mutex);
  return state_->log;
}
std::vector<ca::WaveFormatEx> FakeCoreAudio::initialize_formats() const {
  std::lock_guard lock(state_->mutex);
  return state_->formats;
}
std::vector<std::int32_t> FakeCoreAudio::client_categories() const {
  std::lock_guard lock(state_->mutex);
  return state_->categories;
}
std::vector<float> FakeCoreAudio::level_writes() const {
  std::lock_guard lock(state_->mutex);
  return state_->level_writes;
}
std::vector<bool> FakeCoreAudio::mute_writes() const {
  std::lock_guard lock(state_->mutex);
  return state_->mute_writes;
}
std::vector<std::uint32_t> FakeCoreAudio::released_frames() const {
  std::lock_guard lock(state_->mutex);
  return state_->released;
}
int FakeCoreAudio::co_uninitialize_calls() const {
  std::lock_guard lock(state_->mutex);
  return state_->uninitialize_calls;
}

double FakeCoreAudio::now() {
  std::lock_guard lock(state_->mutex);
  return clock_s;
}

ca::Hresult FakeCoreAudio::co_initialize_apartment_threaded() { return state_->note("CoInitializeEx"); }

void FakeCoreAudio::co_uninitialize() {
  // The scripted result is consumed but dropped, as this call has none to return.
  state_->note("CoUninitialize");
  std::lock_guard lock(state_->mutex);
  ++state_->uninitialize_calls;
}

ca::Hresult FakeCoreAudio::create_device_enumerator(ca::IMMDeviceEnumerator** out) {
  *out = nullptr;
  // Logged and scripted as "CoCreateInstance", not under this method's name.
  const ca::Hresult hr = state_->note("CoCreateInstance");
  if (!ca::is_success(hr)) return hr;
  *out = new FakeEnumerator(*state_);
  return hr;
}

void FakeCoreAudio::co_task_mem_free(void* block) {
  state_->note("CoTaskMemFree");
  if (!block) return;
  std::lock_guard lock(state_->mutex);
  // Only a block still on record is freed, so a second free of the same pointer, or one that alloc
  // did not hand out, does nothing.
  if (state_->blocks.erase(block)) std::free(block);
}

ca::Hresult FakeCoreAudio::prop_variant_clear(ca::PropVariant* pv) {
  state_->note("PropVariantClear");
  // Clearing a string variant also logs "CoTaskMemFree", which a test counting frees must allow
  // for. State is locked only afterwards, because that call takes the mutex.
  if (pv->vt == ca::VT_LPWSTR) co_task_mem_free(pv->value.pwsz_val);
  *pv = ca::PropVariant{};
  std::lock_guard lock(state_->mutex);
  --state_->variants;
  return ca::S_OK;
}

ca::EventHandle FakeCoreAudio::create_event() {
  state_->note("CreateEventW");
  std::lock_guard lock(state_->mutex);
  if (create_event_fails) return nullptr;
  // Handles are just increasing numbers, not real objects: 0x1000, then 0x1001. None is reused, so
  // a closed handle is not mistaken for a newer one.
  void* handle = reinterpret_cast<void*>(state_->next_event++);
  state_->events.insert(handle);
  return handle;
}

std::uint32_t FakeCoreAudio::wait_for_single_object(ca::EventHandle event, std::uint32_t timeout_ms) {
  state_->note("WaitForSingleObject");
  std::lock_guard lock(state_->mutex);
  // A null, closed or unknown handle fails before wait_results is read, so a scripted result stays
  // queued for the next valid wait.
  if (!state_->events.count(event)) return ca::WAIT_FAILED;
  std::uint32_t result = ca::WAIT_OBJECT_0;
  if (!wait_results.empty()) {
    result = wait_results.front();
    wait_results.pop_front();
  } else {
    bool ready = false;
    // Without a scripted result, a packet queued on any endpoint counts as a signal, whichever
    // event is waited on.
    for (const auto& [id, endpoint] : state_->endpoints) ready = ready || !endpoint.packets.empty();
    result = ready ? ca::WAIT_OBJECT_0 : ca::WAIT_TIMEOUT;
  }
  // Nothing really sleeps: a timeout moves the fake clock instead, so a 200 ms wait adds 0.2 s to
  // what now() returns. A scripted timeout does the same.
  if (result == ca::WAIT_TIMEOUT) clock_s += timeout_ms / 1000.0;
  return result;
}

bool FakeCoreAudio::close_handle(ca::EventHandle event) {
  state_->note("CloseHandle");
  std::lock_guard lock(state_->mutex);
  // False when the handle was not open, as on a second close.
  return state_->events.erase(event) > 0;
}

}  // namespace corvane::test
