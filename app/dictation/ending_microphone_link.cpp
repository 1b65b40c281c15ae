/*
 * Forwards each microphone request to the wrapped link and passes its reply through waits_, which
 * fails it as an AudioFailure once this object has ended.
 */
#include "app/dictation/ending_microphone_link.h"

namespace app {

EndingMicrophoneLink::EndingMicrophoneLink(EngineMicrophoneLink& link)
    : link_(link),
      waits_([](std::string message) { return makeFailure<AudioFailure>(std::move(message)); },
             "Dictation ended before the engine replied") {}

QCoro::Task<Outcome<Unit>> EndingMicrophoneLink::syncLocalDevices(std::vector<CorvaneClient::LocalDevice> devices) {
  // The argument is evaluated first, so the link is asked even after end(); only the reply is then
  // dropped.
  return waits_.pass(link_.syncLocalDevices(std::move(devices)));
}

QCoro::Task<Outcome<std::vector<EngineAudioDevice>>> EndingMicrophoneLink::listDevices() {
  return waits_.pass(link_.listDevices());
}

QCoro::Task<Outcome<EngineSelectedDevice>> EndingMicrophoneLink::selectAudioDevice(CorvaneClient::DeviceChoice choice) {
  return waits_.pass(link_.selectAudioDevice(std::move(choice)));
}

}  // namespace app
