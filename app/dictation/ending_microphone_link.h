#pragma once
// The controller's face of the engine's microphone requests. The link's
// requests outlive the controller (they end when the engine link does, a
// timeout or a reply later), so a helper waiting on one would resume in a
// controller that is gone. This face ends with the controller instead:
// ending fails every request still waiting at once, while the helpers are
// all here, and any later request fails straight away; the link's own
// request runs on to its end by itself and its reply goes nowhere.
#include <cstdint>
#include <functional>
#include <map>

#include "app/dictation/microphone_services.h"

namespace app {

class EndingMicrophoneLink final : public EngineMicrophoneLink {
 public:
  explicit EndingMicrophoneLink(EngineMicrophoneLink& link) : link_(link) {}
  ~EndingMicrophoneLink() override { end(); }
  EndingMicrophoneLink(const EndingMicrophoneLink&) = delete;
  EndingMicrophoneLink& operator=(const EndingMicrophoneLink&) = delete;

  // Resumes every waiting request with a failure; idempotent.
  void end();
  bool ended() const { return ended_; }
  std::size_t waiting() const { return waiting_.size(); }

  bool isConnected() const override { return !ended_ && link_.isConnected(); }
  QCoro::Task<Outcome<Unit>> syncLocalDevices(std::vector<CorvaneClient::LocalDevice> devices) override;
  QCoro::Task<Outcome<std::vector<EngineAudioDevice>>> listDevices() override;
  QCoro::Task<Outcome<EngineSelectedDevice>> selectAudioDevice(CorvaneClient::DeviceChoice choice) override;

 private:
  template <class T>
  QCoro::Task<Outcome<T>> pass(QCoro::Task<Outcome<T>> request);

  EngineMicrophoneLink& link_;
  bool ended_ = false;
  std::uint64_t nextWait_ = 0;
  std::map<std::uint64_t, std::function<void()>> waiting_;
};

}  // namespace app
