#pragma once
// A PortAudio that lets no query or open overlap an initialise or
// terminate: PortAudio's device lists are rebuilt on re-initialisation, so
// a reader on the event loop must not walk them while the audio thread
// renumbers them. Queries share a reader-writer lock; initialise, terminate
// and reinitialize hold it alone. Streams already open are not guarded.
#include <memory>
#include <shared_mutex>

#include "platform/portaudio/portaudio.h"

namespace platform::portaudio {

class GuardedPortAudio final : public PortAudio {
 public:
  explicit GuardedPortAudio(std::unique_ptr<PortAudio> inner);

  // Terminate and initialise as one step, so no reader sees the gap.
  void reinitialize();

  void initialize() override;
  void terminate() override;
  int device_count() const override;
  DeviceInfo device_info(int index) const override;
  int host_api_count() const override;
  HostApiInfo host_api_info(int index) const override;
  int default_input_device() const override;
  std::unique_ptr<InputStream> open_input_stream(const InputStreamParameters& parameters,
                                                 InputCallback callback) override;

 private:
  std::unique_ptr<PortAudio> inner_;
  mutable std::shared_mutex lock_;
};

}  // namespace platform::portaudio
