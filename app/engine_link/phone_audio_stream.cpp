#include "app/engine_link/phone_audio_stream.h"

#include <deque>
#include <optional>
#include <utility>

namespace app {

struct PhoneAudioStream::State {
  int sampleRate = 16000;
  int channels = 1;
  std::optional<Handlers> handlers;
  // Events before the first listener, in order.
  std::deque<std::function<void(const Handlers&)>> waiting;
  std::size_t waitingBytes = 0;
  int dropped = 0;
  bool listened = false;
  bool closed = false;
};

PhoneAudioStream::PhoneAudioStream(int sampleRate, int channels) : state_(std::make_shared<State>()) {
  state_->sampleRate = sampleRate;
  state_->channels = channels;
}

int PhoneAudioStream::sampleRate() const { return state_->sampleRate; }
int PhoneAudioStream::channels() const { return state_->channels; }
bool PhoneAudioStream::isClosed() const { return state_->closed; }
bool PhoneAudioStream::hasListener() const { return state_->handlers.has_value(); }
int PhoneAudioStream::droppedBeforeListener() const { return state_->dropped; }

void PhoneAudioStream::deliver(const std::function<void(const Handlers&)>& event) const {
  if (state_->handlers) {
    // A copy: the listener may cancel, or listen anew, from inside.
    const Handlers handlers = *state_->handlers;
    event(handlers);
  } else if (!state_->listened) {
    state_->waiting.push_back(event);
  }
}

void PhoneAudioStream::add(QByteArray chunk) const {
  if (state_->closed) return;
  if (!state_->handlers && !state_->listened) {
    if (state_->waitingBytes > kMaxWaitingBytes) {
      ++state_->dropped;
      return;
    }
    state_->waitingBytes += static_cast<std::size_t>(chunk.size());
  }
  deliver([chunk = std::move(chunk)](const Handlers& h) {
    if (h.chunk) h.chunk(chunk);
  });
}

void PhoneAudioStream::addError(std::string error) const {
  if (state_->closed) return;
  deliver([error = std::move(error)](const Handlers& h) {
    if (h.error) h.error(error);
  });
}

void PhoneAudioStream::close() const {
  if (state_->closed) return;
  state_->closed = true;
  deliver([](const Handlers& h) {
    if (h.end) h.end();
  });
}

void PhoneAudioStream::listen(Handlers handlers) const {
  // Held across the deliveries, in case the listener drops its handle.
  const std::shared_ptr<State> state = state_;
  state->handlers = std::move(handlers);
  state->listened = true;
  while (!state->waiting.empty() && state->handlers) {
    std::function<void(const Handlers&)> event = std::move(state->waiting.front());
    state->waiting.pop_front();
    const Handlers current = *state->handlers;
    event(current);
  }
  state->waiting.clear();
  state->waitingBytes = 0;
}

void PhoneAudioStream::cancel() const { state_->handlers.reset(); }

}  // namespace app
