#pragma once
// The phone relay client: one outgoing WebSocket to the backend's relay,
// registered as the desktop of the signed-in account, over which a paired
// phone sends its buttons (handed on as the HID buttons of "Mobile
// Remote") and its microphone audio (the phone audio stream the engine
// link forwards). Everything runs on the UI thread; timers are the
// scheduler's, the back-off jitter comes from the given random source.
//
// One connection attempt at a time: an attempt that an identity change
// supersedes while it dials closes whatever socket it later yields, and
// the socket's frames and end reach the client only while that socket is
// the one it keeps. A socket the relay never registers is closed after
// 10 s and retried with the back-off.
#include <QByteArray>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "app/engine_link/phone_audio_stream.h"
#include "app/hotkeys/relay/relay_socket.h"
#include "app/shell/registration/pending_services.h"
#include "app/store/records/account_records.h"
#include "base/json.h"
#include "uiruntime/plugins/listeners.h"

namespace app {

class LoggingService;
class Scheduler;

// A phone button as the HID service's handler receives it.
struct PhoneButtonEvent {
  std::string action;
  bool pressed = false;
  std::string deviceName;
  std::string buttonName;
};

struct RelayClientDeps {
  LoggingService& logging;
  Scheduler& scheduler;
  RelayDialer& dialer;
  // The HID service's button handler.
  std::function<void(const PhoneButtonEvent&)> onHIDButtonEvent;
  // The impersonation token when one is stored, else the sign-in token.
  std::function<std::optional<std::string>()> activeToken;
  // An impersonation token is stored.
  std::function<bool()> impersonating;
  // The account's flags now, and their changes.
  std::function<FeatureFlag()> currentFlags;
  std::function<uiruntime::ListenerId(std::function<void(const FeatureFlag&)>)> listenToFlags;
  std::function<void(uiruntime::ListenerId)> stopListeningToFlags;
  // The speech-cloud WebSocket base address of the environment.
  std::function<std::string()> socketBaseUrl;
  std::function<std::optional<std::string>()> hostName;
  // A uniform whole number in [0, bound).
  std::function<std::uint32_t(std::uint32_t bound)> random;
};

class RelayRemoteControlServer final : public RemoteControlServer {
 public:
  static constexpr std::chrono::milliseconds kDialTimeout{10000};
  static constexpr std::chrono::milliseconds kRelayPingInterval{25000};
  static constexpr std::chrono::milliseconds kStablePeriod{30000};
  static constexpr std::chrono::milliseconds kGateRetry{5000};

  explicit RelayRemoteControlServer(RelayClientDeps deps);
  ~RelayRemoteControlServer() override;
  RelayRemoteControlServer(const RelayRemoteControlServer&) = delete;
  RelayRemoteControlServer& operator=(const RelayRemoteControlServer&) = delete;

  QCoro::Task<> start() override;
  QCoro::Task<> stop() override;
  QCoro::Task<> onIdentityChanged() override;

  std::optional<PhoneAudioStream> phoneAudioStream() const override { return phoneAudio_; }
  bool phoneMicLive() const override { return peerConnected_ && phoneMicPreferred_ && phoneAudio_.has_value(); }
  uiruntime::ListenerId listenToPhoneMicLost(std::function<void()> listener) override {
    return phoneAudioLost_.add(std::move(listener));
  }
  void stopListeningToPhoneMicLost(uiruntime::ListenerId id) override { phoneAudioLost_.remove(id); }
  void sendDictatingStatus(bool dictating) override;
  void setMicStartTriggers(std::string value) override;
  void setPhoneMicPreferred(bool preferred) override;

  bool running() const { return running_; }
  bool registered() const { return registered_; }
  bool peerConnected() const { return peerConnected_; }
  bool phoneMicPreferred() const { return phoneMicPreferred_; }
  int attempt() const { return attempt_; }
  const std::optional<std::string>& relaySessionId() const { return relaySessionId_; }
  const std::set<std::string>& heldButtons() const { return heldButtons_; }
  uiruntime::ListenerId listenToChanges(std::function<void()> listener) { return changes_.add(std::move(listener)); }
  void stopListeningToChanges(uiruntime::ListenerId id) { changes_.remove(id); }

  // The delay before the next retry, from the current attempt counter.
  std::chrono::milliseconds backoffDelay() const;

 private:
  // One of the client's timers: arming replaces the pending one.
  struct TimerSlot {
    std::uint64_t generation = 0;
    bool armed = false;
  };

  void connect();
  void onDialed(std::uint64_t attemptId, std::string token, RelayDialer::Result result);
  void keepSocket(std::shared_ptr<RelaySocket> socket);
  void connectFailed(const std::string& error);
  void scheduleReconnect(std::chrono::milliseconds delay, bool raiseAttempt = true);
  void arm(TimerSlot& slot, std::chrono::milliseconds delay, std::function<void()> action);
  void cancel(TimerSlot& slot);
  void armRelayPing();

  void handleMessage(const QString& text);
  void handleBinary(const QByteArray& bytes);
  void onSocketClosed(int code, const QString& reason);
  void onFeatureFlags(const FeatureFlag& flags);
  void onRelayReady(const base::Json& message);
  void markPeerConnected();
  void onButton(const std::string& action, bool pressed);
  void onAudioStart(int sampleRate, int channels);
  void onAudioStop();
  void releaseAll(const std::string& reason);
  void closeSocket(int code, const QString& reason);
  void cancelLinkTimers();
  void writeToSocket(const base::Json& message);
  void sendToRelay(const base::Json& message);
  void fireChanges();
  void setPeerConnected(bool value);
  void startListeningToFlags();

  void info(const std::string& message);
  void warning(const std::string& message);

  RelayClientDeps deps_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

  bool running_ = false;
  int attempt_ = 0;
  std::optional<std::string> connectToken_;
  std::shared_ptr<RelaySocket> socket_;
  // The attempt whose dial is in flight (0: none); a dial that completes
  // for another id was superseded.
  std::uint64_t dialingAttempt_ = 0;
  std::uint64_t nextAttempt_ = 0;
  // Attempts whose dial outlived its time-out.
  std::set<std::uint64_t> timedOutDials_;
  // Which socket the subscription belongs to; frames of any other are
  // ignored.
  std::uint64_t socketGeneration_ = 0;
  TimerSlot reconnectTimer_;
  TimerSlot relayPingTimer_;
  TimerSlot stableTimer_;
  std::optional<uiruntime::ListenerId> flagSubscription_;
  bool registered_ = false;
  std::optional<std::string> relaySessionId_;
  bool peerConnected_ = false;
  bool phoneMicPreferred_ = true;
  bool dictating_ = false;
  std::optional<std::string> micStartTriggers_;
  std::set<std::string> heldButtons_;
  std::optional<PhoneAudioStream> phoneAudio_;
  int sampleRate_ = 16000;
  int channels_ = 1;
  uiruntime::Listeners<> phoneAudioLost_;
  uiruntime::Listeners<> changes_;
  std::string deviceName_;
};

}  // namespace app
