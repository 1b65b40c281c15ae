#pragma once
// The phone side of the relay client as a dictation session sees it; with
// no client, a relay with no phone attached.
#include <optional>
#include <utility>

#include "app/dictation/dictation_seams.h"
#include "app/shell/registration/pending_services.h"

namespace app {

class RelayPhoneSeam final : public PhoneRelay {
 public:
  explicit RelayPhoneSeam(RemoteControlServer* relay) : relay_(relay) {}

  bool phoneMicLive() const override { return relay_ != nullptr && relay_->phoneMicLive(); }
  std::optional<PhoneAudioStream> audioStream() const override {
    return relay_ != nullptr ? relay_->phoneAudioStream() : std::nullopt;
  }
  Unsubscribe listenMicLost(std::function<void()> listener) override {
    if (relay_ == nullptr) return {};
    const uiruntime::ListenerId id = relay_->listenToPhoneMicLost(std::move(listener));
    return [relay = relay_, id] { relay->stopListeningToPhoneMicLost(id); };
  }
  void sendDictatingStatus(bool dictating) override {
    if (relay_ != nullptr) relay_->sendDictatingStatus(dictating);
  }

 private:
  RemoteControlServer* relay_;
};

}  // namespace app
