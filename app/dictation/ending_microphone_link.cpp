#include "app/dictation/ending_microphone_link.h"

#include <utility>

#include "app/engine_link/one_shot.h"
#include "base/failure.h"

namespace app {

namespace {

FailurePtr endedFailure() { return makeFailure<AudioFailure>("Dictation ended before the engine replied"); }

// Hands the link's reply on; runs on by itself (its task is dropped) and
// refers to nothing but the reply's shared state.
template <class T>
QCoro::Task<> relayReply(QCoro::Task<Outcome<T>> request, OneShot<Outcome<T>> reply) {
  try {
    reply.set(co_await request);
  } catch (...) {
    reply.set(Outcome<T>(makeFailure<AudioFailure>(base::failure_message(std::current_exception()))));
  }
}

}  // namespace

template <class T>
QCoro::Task<Outcome<T>> EndingMicrophoneLink::pass(QCoro::Task<Outcome<T>> request) {
  if (ended_) co_return Outcome<T>(endedFailure());
  OneShot<Outcome<T>> reply;
  {
    QCoro::Task<> relay = relayReply(std::move(request), reply);
  }
  if (reply.isSet()) co_return reply.value();
  const std::uint64_t id = nextWait_++;
  waiting_.emplace(id, [reply] { reply.set(Outcome<T>(endedFailure())); });
  auto waiter = reply.wait();
  Outcome<T> result = co_await waiter;
  // Resumed by the reply or by end(); this face is here either way.
  waiting_.erase(id);
  co_return result;
}

void EndingMicrophoneLink::end() {
  ended_ = true;
  auto waiting = std::exchange(waiting_, {});
  for (auto& [id, fail] : waiting) fail();
}

QCoro::Task<Outcome<Unit>> EndingMicrophoneLink::syncLocalDevices(std::vector<CorvaneClient::LocalDevice> devices) {
  return pass(link_.syncLocalDevices(std::move(devices)));
}

QCoro::Task<Outcome<std::vector<EngineAudioDevice>>> EndingMicrophoneLink::listDevices() {
  return pass(link_.listDevices());
}

QCoro::Task<Outcome<EngineSelectedDevice>> EndingMicrophoneLink::selectAudioDevice(CorvaneClient::DeviceChoice choice) {
  return pass(link_.selectAudioDevice(std::move(choice)));
}

}  // namespace app
