#pragma once
// A phone microphone the test sets: attached, preferred, streaming; every
// change (the test's or the picker's) is told to the listeners.
#include <functional>
#include <utility>

#include "app/hotkeys/audio/phone_mic_source.h"
#include "uiruntime/plugins/listeners.h"

namespace app::test {

class FakePhoneMicSource final : public PhoneMicSource {
 public:
  PhoneMicState phoneMicState() const override { return state; }
  void setPhoneMicPreferred(bool preferred) override {
    state.phoneMicPreferred = preferred;
    ++preferenceWrites;
    listeners.notify();
  }
  Unsubscribe listenPhoneMicState(std::function<void()> listener) override {
    const uiruntime::ListenerId id = listeners.add(std::move(listener));
    return [this, id] { listeners.remove(id); };
  }
  void set(PhoneMicState next) {
    state = next;
    listeners.notify();
  }

  PhoneMicState state;
  int preferenceWrites = 0;
  uiruntime::Listeners<> listeners;
};

}  // namespace app::test
