#pragma once
// The controller's face of the engine's microphone requests: they end with
// the controller (see EndingWaits), so that no helper waiting on one
// resumes in a controller that is gone.
#include "app/dictation/ending_waits.h"
#include "app/dictation/microphone_services.h"

namespace app {

class EndingMicrophoneLink final : public EngineMicrophoneLink {
 public:
  explicit EndingMicrophoneLink(EngineMicrophoneLink& link);
  ~EndingMicrophoneLink() override { end(); }
  EndingMicrophoneLink(const EndingMicrophoneLink&) = delete;
  EndingMicrophoneLink& operator=(const EndingMicrophoneLink&) = delete;

  // Resumes every waiting request with a failure; idempotent.
  void end() { waits_.end(); }
  bool ended() const { return waits_.ended(); }
  std::size_t waiting() const { return waits_.waiting(); }

  bool isConnected() const override { return !waits_.ended() && link_.isConnected(); }
  QCoro::Task<Outcome<Unit>> syncLocalDevices(std::vector<CorvaneClient::LocalDevice> devices) override;
  QCoro::Task<Outcome<std::vector<EngineAudioDevice>>> listDevices() override;
  QCoro::Task<Outcome<EngineSelectedDevice>> selectAudioDevice(CorvaneClient::DeviceChoice choice) override;

 private:
  EngineMicrophoneLink& link_;
  EndingWaits waits_;
};

}  // namespace app
