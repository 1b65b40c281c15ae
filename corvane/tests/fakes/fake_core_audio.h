#pragma once
// A scriptable stand-in for the Core Audio runtime and its objects: endpoints
// with property values of any kind, level and mute, a mix format and packet
// queues; every call can be given scripted HRESULTs in turn; live references,
// open events, task-memory blocks and uncleared property values are counted,
// and every call checks that it runs on the bound worker thread.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/core_audio/core_audio.h"

namespace corvane::test {

namespace ca = platform::core_audio;

struct FakeProperty {
  std::uint16_t vt = ca::VT_EMPTY;
  std::uint32_t number = 0;
  std::u16string text = {};
  bool null_text = false;  // VT_LPWSTR with a null pointer
};

struct FakePacket {
  std::uint32_t frames = 0;
  std::uint32_t flags = 0;
  std::vector<std::uint8_t> bytes;       // frames x block_align
  std::optional<std::uint32_t> next_size;  // what GetNextPacketSize reports (default: frames)
};

struct FakeEndpoint {
  std::map<std::uint32_t, FakeProperty> device_properties;    // PKEY_Device_* by pid
  std::map<std::uint32_t, FakeProperty> endpoint_properties;  // PKEY_AudioEndpoint_* by pid
  float level = 0.5f;
  bool muted = false;
  bool supports_client2 = true;
  // What GetMixFormat hands out: the first `mix_block_bytes` of this block.
  ca::WaveFormatExtensible mix_format = float_stereo_48k();
  std::size_t mix_block_bytes = sizeof(ca::WaveFormatExtensible);
  std::deque<FakePacket> packets;

  static ca::WaveFormatExtensible float_stereo_48k();
  static ca::WaveFormatExtensible extensible(std::uint32_t rate, std::uint16_t channels, std::uint16_t bits,
                                             const ca::Guid& sub_format);
};

// Packet helpers: interleaved samples in native byte order.
FakePacket float_packet(const std::vector<float>& samples, std::uint16_t channels);
FakePacket int16_packet(const std::vector<std::int16_t>& samples, std::uint16_t channels);

class FakeCoreAudio final : public ca::ComRuntime {
 public:
  FakeCoreAudio();
  ~FakeCoreAudio() override;

  // Scripts: the next calls of `call` answer these results in turn, then S_OK.
  void fail(const std::string& call, ca::Hresult hr, int times = 1);
  void script(const std::string& call, std::vector<ca::Hresult> results);
  // Every later call must come from this thread (unset: any thread).
  void bind_worker(std::thread::id id);

  FakeEndpoint& endpoint(const std::string& id);

  // Counts and records.
  int live_objects() const;
  int open_events() const;
  int task_blocks() const;
  int uncleared_variants() const;
  int off_worker_calls() const;
  int calls(const std::string& call) const;
  std::vector<std::string> call_log() const;
  std::vector<ca::WaveFormatEx> initialize_formats() const;
  std::vector<std::int32_t> client_categories() const;
  std::vector<float> level_writes() const;
  std::vector<bool> mute_writes() const;
  std::vector<std::uint32_t> released_frames() const;
  int co_uninitialize_calls() const;
  // The mix-format blocks once freed are poisoned, so that a late read shows.
  bool create_event_fails = false;
  // WaitForSingleObject results in turn (then WAIT_OBJECT_0 while packets
  // wait, WAIT_TIMEOUT otherwise); each time-out advances `clock_s` by the wait.
  std::deque<std::uint32_t> wait_results;
  double clock_s = 0.0;
  std::function<double()> clock() {
    return [this] { return now(); };
  }

  // ComRuntime
  ca::Hresult co_initialize_apartment_threaded() override;
  void co_uninitialize() override;
  ca::Hresult create_device_enumerator(ca::IMMDeviceEnumerator** out) override;
  void co_task_mem_free(void* block) override;
  ca::Hresult prop_variant_clear(ca::PropVariant* pv) override;
  ca::EventHandle create_event() override;
  std::uint32_t wait_for_single_object(ca::EventHandle event, std::uint32_t timeout_ms) override;
  bool close_handle(ca::EventHandle event) override;

  // Used by the fake objects.
  struct State;
  State& state() { return *state_; }

 private:
  double now();
  std::unique_ptr<State> state_;
};

}  // namespace corvane::test
