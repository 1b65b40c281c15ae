#pragma once
// The microphone resolution's engine requests over the engine link.
#include "app/dictation/microphone_services.h"
#include "app/engine_link/corvane_client.h"

namespace app {

class CorvaneMicrophoneLink final : public EngineMicrophoneLink {
 public:
  explicit CorvaneMicrophoneLink(CorvaneClient& client) : client_(client) {}
  bool isConnected() const override { return client_.state()->connection == EngineConnectionState::connected; }
  QCoro::Task<Outcome<Unit>> syncLocalDevices(std::vector<CorvaneClient::LocalDevice> devices) override {
    return client_.syncLocalDevices(std::move(devices));
  }
  QCoro::Task<Outcome<std::vector<EngineAudioDevice>>> listDevices() override { return client_.listDevices(); }
  QCoro::Task<Outcome<EngineSelectedDevice>> selectAudioDevice(CorvaneClient::DeviceChoice choice) override {
    return client_.selectAudioDevice(std::move(choice));
  }

 private:
  CorvaneClient& client_;
};

}  // namespace app
