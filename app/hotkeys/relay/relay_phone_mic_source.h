#pragma once
// The relay client's phone as the microphone picker sees it.
#include <utility>

#include "app/hotkeys/audio/phone_mic_source.h"
#include "app/hotkeys/relay/relay_remote_control_server.h"

namespace app {

class RelayPhoneMicSource final : public PhoneMicSource {
 public:
  explicit RelayPhoneMicSource(RelayRemoteControlServer& relay) : relay_(relay) {}

  PhoneMicState phoneMicState() const override {
    return {.peerConnected = relay_.peerConnected(),
            .phoneMicPreferred = relay_.phoneMicPreferred(),
            .streaming = relay_.phoneAudioStream().has_value()};
  }
  void setPhoneMicPreferred(bool preferred) override { relay_.setPhoneMicPreferred(preferred); }
  Unsubscribe listenPhoneMicState(std::function<void()> listener) override {
    const uiruntime::ListenerId id = relay_.listenToChanges(std::move(listener));
    return [relay = &relay_, id] { relay->stopListeningToChanges(id); };
  }

 private:
  RelayRemoteControlServer& relay_;
};

}  // namespace app
