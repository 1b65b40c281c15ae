// Linux has no Core Audio: the null runtime. Nothing in the engine reaches
// it on this host (every caller checks the host first); should anything do,
// it gets failures, never an object.
#include "platform/core_audio/core_audio.h"

namespace platform::core_audio {

namespace {

// Stand-in identifiers under one private prefix: they only need to differ
// from each other, since no system object ever answers to them here.
Guid local_iid(std::uint32_t n) {
  Guid guid = parse_guid("{c0a7e000-0000-4000-8000-00000000c0de}");
  guid.data1 += n;
  return guid;
}

class NullComRuntime final : public ComRuntime {
 public:
  Hresult co_initialize_apartment_threaded() override { return E_NOTIMPL; }
  void co_uninitialize() override {}
  Hresult create_device_enumerator(IMMDeviceEnumerator** out) override {
    if (out) *out = nullptr;
    return E_NOTIMPL;
  }
  void co_task_mem_free(void*) override {}
  Hresult prop_variant_clear(PropVariant* pv) override {
    if (pv) *pv = PropVariant{};
    return S_OK;
  }
  EventHandle create_event() override { return nullptr; }
  std::uint32_t wait_for_single_object(EventHandle, std::uint32_t) override { return WAIT_FAILED; }
  bool close_handle(EventHandle) override { return false; }
};

}  // namespace

const Guid IID_IMMDeviceEnumerator = local_iid(1);
const Guid IID_IMMDevice = local_iid(2);
const Guid IID_IPropertyStore = local_iid(3);
const Guid IID_IAudioClient = local_iid(4);
const Guid IID_IAudioClient2 = local_iid(5);
const Guid IID_IAudioCaptureClient = local_iid(6);
const Guid IID_IAudioEndpointVolume = local_iid(7);

std::shared_ptr<ComRuntime> make_com_runtime() { return std::make_shared<NullComRuntime>(); }

}  // namespace platform::core_audio
