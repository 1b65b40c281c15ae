#pragma once
// The phone microphone as the picker shows it: whether a phone is attached
// to the relay session, whether dictation should use its microphone, and
// whether it sends audio now. The choice lives with the relay client, not
// in the saved microphone preference.
#include <functional>

#include "app/dictation/dictation_seams.h"

namespace app {

struct PhoneMicState {
  bool peerConnected = false;
  bool phoneMicPreferred = true;
  bool streaming = false;
  bool operator==(const PhoneMicState&) const = default;
};

class PhoneMicSource {
 public:
  virtual ~PhoneMicSource() = default;
  virtual PhoneMicState phoneMicState() const = 0;
  // Sets the preference and tells the listeners.
  virtual void setPhoneMicPreferred(bool preferred) = 0;
  // Heard after every change of the state.
  virtual Unsubscribe listenPhoneMicState(std::function<void()> listener) = 0;
};

}  // namespace app
