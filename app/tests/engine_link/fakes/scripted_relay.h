#pragma once
// A phone relay whose phone the test plays: its audio start opens the phone
// audio stream (an existing one is kept), each binary message goes into it,
// its audio stop ends it, and its going away ends it and then tells the
// phone-microphone-lost listeners, as the relay client does.
#include <optional>
#include <utility>

#include <QByteArray>

#include "app/engine_link/phone_audio_stream.h"
#include "app/shell/registration/pending_services.h"
#include "uiruntime/plugins/listeners.h"

namespace app::test {

class ScriptedRelay final : public RemoteControlServer {
 public:
  QCoro::Task<> start() override { co_return; }
  QCoro::Task<> stop() override { co_return; }
  QCoro::Task<> onIdentityChanged() override { co_return; }
  std::optional<PhoneAudioStream> phoneAudioStream() const override { return stream_; }
  bool phoneMicLive() const override { return ready && stream_.has_value(); }
  uiruntime::ListenerId listenToPhoneMicLost(std::function<void()> listener) override {
    return lost_.add(std::move(listener));
  }
  void stopListeningToPhoneMicLost(uiruntime::ListenerId id) override { lost_.remove(id); }

  void audioStart(int sampleRate = 16000, int channels = 1) {
    if (!stream_) stream_.emplace(sampleRate, channels);
  }
  void binary(const QByteArray& bytes) {
    if (stream_) stream_->add(bytes);
  }
  void audioError(std::string error) {
    if (stream_) stream_->addError(std::move(error));
  }
  void audioStop() {
    if (std::optional<PhoneAudioStream> stream = std::exchange(stream_, std::nullopt)) stream->close();
  }
  void phoneGone() {
    const bool streaming = stream_.has_value();
    audioStop();
    if (streaming) lost_.notify();
  }

  bool ready = true;

 private:
  std::optional<PhoneAudioStream> stream_;
  uiruntime::Listeners<> lost_;
};

}  // namespace app::test
