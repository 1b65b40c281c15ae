#pragma once
// The phone microphone's audio as the phone relay receives it: byte chunks
// of raw PCM (16 kHz mono unless the phone says otherwise) from the phone's
// audio start until it stops, fails or goes away. The relay adds to it and
// ends it; one listener hears it (the UI link, which forwards each chunk to
// the engine). What arrives before the first listener waits for it, in
// order, so that the first words spoken are not lost while a session
// starts, up to a backlog of `kMaxWaitingBytes` (a phone that streams while
// no session ever starts must not fill the memory): while more than that
// waits, further chunks are dropped and counted. Once a listener has
// cancelled, later chunks go nowhere.
//
// A copy is a handle to the same stream. Events reach the listener from
// inside the relay's call, on the GUI thread.
#include <QByteArray>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace app {

class PhoneAudioStream {
 public:
  struct Handlers {
    std::function<void(const QByteArray&)> chunk;
    std::function<void(const std::string&)> error;
    std::function<void()> end;
  };

  // The most phone audio that may wait unsent, here for a first listener
  // and on the UI link for the engine, before further chunks are dropped.
  static constexpr std::size_t kMaxWaitingBytes = 1024 * 1024;

  explicit PhoneAudioStream(int sampleRate = 16000, int channels = 1);

  int sampleRate() const;
  int channels() const;

  // The relay's side. Nothing is added once the stream ended.
  void add(QByteArray chunk) const;
  void addError(std::string error) const;
  void close() const;
  bool isClosed() const;

  // The listener's side: replaces an earlier listener; the events waiting
  // for a first listener reach it at once.
  void listen(Handlers handlers) const;
  // The listener hears nothing more.
  void cancel() const;
  bool hasListener() const;
  // Chunks dropped while they waited for a first listener.
  int droppedBeforeListener() const;

 private:
  struct State;
  void deliver(const std::function<void(const Handlers&)>& event) const;

  std::shared_ptr<State> state_;
};

}  // namespace app
