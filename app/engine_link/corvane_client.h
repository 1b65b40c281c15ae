#pragma once
// CorvaneClient: the module's one client of the engine's UI link. It opens
// and keeps the loopback WebSocket (one attempt at a time, shared by every
// caller), publishes the link state, reconnects once after a drop but never
// after an eviction, matches requests with their responses and publishes
// the engine's events, each kind on its own stream. Everything runs on the
// UI thread's event loop.
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <QObject>
#include <qcoro/qcorotask.h>

#include "app/core/failures/failures.h"
#include "app/engine_link/engine_clock.h"
#include "app/engine_link/engine_event_records.h"
#include "app/engine_link/engine_process_state.h"
#include "app/engine_link/event_stream.h"
#include "app/engine_link/link_frame_reader.h"
#include "app/engine_link/link_socket.h"
#include "app/engine_link/one_shot.h"
#include "app/engine_link/phone_audio_stream.h"
#include "app/store/records/engine_link_records.h"
#include "base/json.h"
#include "base/secret.h"
#include "uiruntime/plugins/listeners.h"

namespace app {

class LoggingService;

// What the client reads from the rest of the module.
struct CorvaneClientContext {
  // The process-wide quitting flag.
  std::function<bool()> isQuitting = [] { return false; };
  // The link token of the engine the client talks to, if any.
  std::function<std::optional<base::Secret>()> linkToken = [] { return std::optional<base::Secret>(); };
  // The token the module acts with (the impersonation token, else the
  // user's); none when signed out.
  std::function<std::optional<base::Secret>()> readActiveJwt = [] { return std::optional<base::Secret>(); };
  // The module starts the engine itself (auto-launch): until that engine
  // runs there is no port to dial, and a connect waits for it, at most
  // kConnectLimit.
  bool launchesEngine = false;
};

// The eight keys of one commit's timing, as the engine sent them.
using CommitTiming = JsonMap;

class CorvaneClient {
 public:
  static constexpr std::chrono::seconds kConnectLimit{5};
  static constexpr int kMaxReconnectAttempts = 5;
  static constexpr std::chrono::milliseconds kReconnectStep{2000};
  static constexpr std::chrono::seconds kRequestLimit{3};
  // The engine closes the link on a larger message.
  static constexpr std::size_t kMaxOutgoingBytes = 1024 * 1024;
  static constexpr std::size_t kSessionFlagsKept = 8;

  CorvaneClient(EngineClock& clock, LinkSocketFactory& sockets, LoggingService& logging,
                CorvaneClientContext context = {});
  ~CorvaneClient();
  CorvaneClient(const CorvaneClient&) = delete;
  CorvaneClient& operator=(const CorvaneClient&) = delete;

  // Brings the link up; callers during one attempt share its result. With
  // an engine the module launches, a connect before it runs waits until it
  // does, at most kConnectLimit; an engine given up, not found or not
  // running by then leaves the link in error: the engine is not running.
  QCoro::Task<Outcome<Unit>> connect();
  // The engine process's state: the port to use and, when its status turns
  // running, a connect.
  void onEngineProcessState(const EngineProcessState& state);
  void dispose();

  const CorvaneState& state() const { return state_; }
  uiruntime::ListenerId listenState(std::function<void(const CorvaneState&)> listener) {
    return state_listeners_.add(std::move(listener));
  }
  void cancelStateListener(uiruntime::ListenerId id) { state_listeners_.remove(id); }
  // The port of the open link, when one is open.
  std::optional<int> connectedPort() const;
  // Whether the engine at the other end of the open link answers a ping
  // within `limit`: an open socket alone says nothing of a stopped or hung
  // engine, whose kernel keeps the connection up. False without a link.
  QCoro::Task<bool> answersPing(std::chrono::milliseconds limit);

  // Requests and one-way messages.
  QCoro::Task<Outcome<base::Json>> request(std::string type, base::Json payload, std::string responseType,
                                           std::chrono::milliseconds limit = kRequestLimit);
  // False when nothing was written.
  bool send(const base::Json& message);
  // Writes one frame that was built already (the shutdown command).
  bool sendRawOnOpenLink(const std::string& text);
  bool hasOpenSocket() const { return socket_ != nullptr; }
  // A connection is being opened (its handshake is bounded by kConnectLimit).
  bool connecting() const { return in_flight_.has_value(); }
  // Calls `settled` once the connection being opened has opened or failed;
  // at once when none is.
  void whenConnectionSettles(std::function<void()> settled);

  QCoro::Task<Outcome<std::vector<EngineAudioDevice>>> listDevices();
  struct DeviceChoice {
    std::optional<std::string> deviceId;
    std::optional<std::string> deviceName;
    std::optional<std::string> windowsEndpointId;
    bool requireExactOpen = false;
  };
  QCoro::Task<Outcome<EngineSelectedDevice>> selectAudioDevice(DeviceChoice choice);
  static constexpr std::chrono::seconds kTailSyncLimit{4};
  static constexpr std::chrono::seconds kCaretContextLimit{2};
  // "context.sync_tail" {"tail_text"}.
  QCoro::Task<Outcome<Unit>> syncContextTail(std::string tailText, std::chrono::milliseconds limit = kTailSyncLimit);
  // "context.caret": the text round the caret of the focused field, its
  // key, and the commit the engine may take as confirmed in it.
  struct CaretContext {
    std::string textBefore;
    std::string textAfter;
    std::string fieldKey;
    std::string afterCommitId;
  };
  QCoro::Task<Outcome<Unit>> sendCaretContext(CaretContext context,
                                              std::chrono::milliseconds limit = kCaretContextLimit);
  struct LocalDevice {
    std::string id;
    std::string label;
  };
  QCoro::Task<Outcome<Unit>> syncLocalDevices(std::vector<LocalDevice> devices);
  // The entry objects as the dictionary push maps them, in order.
  QCoro::Task<Outcome<Unit>> pushPersonalDictionary(base::Json entries);
  struct DocumentPostEditRequest {
    std::int64_t anchorOffset = 0;
    base::Json commandSpans = base::Json::array();
    std::string contextAfter;
    std::string contextBefore;
    std::string customInstructions;
    std::string dispatchId;
    base::Json protectedSpans = base::Json::array();
    base::Json spanMetadata = base::Json::array();
    base::Json structureHints = base::Json::object();
    std::optional<std::string> systemPrompt;
    std::string targetHash;
    std::string targetRevision;
    std::string targetText;
    std::optional<std::string> userHints;
  };
  // The request's payload, keys in the engine's order.
  static base::Json documentPostEditPayload(const DocumentPostEditRequest& request);
  QCoro::Task<Outcome<DocumentPostEditResponse>> documentPostEdit(DocumentPostEditRequest request);
  QCoro::Task<Outcome<Unit>> stopSession();
  // The active token pushed to the engine, or cleared there when there is
  // none; a failure to read the token is logged as the sync's failure.
  void syncAuthToken();
  // Each logs its line once the message went to the link's write, which
  // logs a message it dropped or could not write.
  void sendAuthToken(const base::Secret& token);
  void clearAuthToken();
  void sendInjectAck(std::string_view commitId, std::optional<base::Json> timing = std::nullopt);
  void sendTurnReconcileAck(std::int64_t turnOrder, std::int64_t appliedTsMs);
  // One chunk of phone microphone audio as one binary frame; false when it
  // was not written (no link: dropped silently).
  bool forwardPhoneAudioChunk(const QByteArray& bytes);

  // The phone microphone's audio while a phone dictation runs: the client
  // listens to the relay's stream and forwards every chunk; the stream's
  // end or error completes the waiter `drainPhoneAudio` waits for and
  // forgets the subscription (an error leaves the listener in place).
  static constexpr std::chrono::milliseconds kPhoneAudioDrainLimit{300};
  // Replaces the subscription of an earlier stream.
  void startRemoteAudioForwarding(PhoneAudioStream stream);
  // Cancels the subscription and releases the waiter (the session's stop
  // and cancel).
  void stopRemoteAudioForwarding();
  // Completes the waiter, if any, and forgets it.
  void releaseRemoteAudioWaiter();
  // Before a session's stop: waits up to 300 ms for the phone's stream to
  // end; at once without one.
  QCoro::Task<> drainPhoneAudio();
  bool phoneAudioAttached() const { return phone_stream_.has_value(); }
  int forwardedPhoneChunks() const { return phone_chunks_; }
  // Chunks of the current forwarding that never went out: dropped before
  // the forwarding started listening.
  int droppedPhoneChunks() const { return phone_dropped_; }

  // One text frame from the engine (public for the benchmarks).
  void handleText(const std::string& utf8);

  std::optional<JsonMap> sessionFlags(const Text& sessionId) const;
  const std::optional<SttUpstreamStatusEvent>& lastSttStatus() const { return last_stt_status_; }
  const std::optional<EnginePipelineLifecycleEvent>& lastLifecycleEvent() const { return last_lifecycle_; }
  std::optional<std::chrono::system_clock::time_point> lastLifecycleEventAt() const { return last_lifecycle_at_; }
  int reconnectAttempts() const { return reconnect_attempts_; }
  // A session start forgets the last recognition status and pipeline event,
  // so that what arrives next belongs to the new session.
  void forgetSessionStartMemory() {
    last_stt_status_.reset();
    last_lifecycle_.reset();
    last_lifecycle_at_.reset();
  }

 private:
  // The context of the streams' deliveries; gone with the client.
  std::unique_ptr<QObject> dispatch_;

 public:
  // The event streams.
  EventStream<InjectCommitEvent> commits;
  EventStream<CommitTiming> commitTimings;
  EventStream<TurnReconcileEvent> turnReconciles;
  EventStream<TurnTimingEvent> turnTimings;
  EventStream<AudioPauseEvent> audioPauses;
  EventStream<SttActivityEvent> sttActivity;
  EventStream<double> audioAmplitude;
  EventStream<RecordingSavedEvent> recordingsSaved;
  EventStream<RecordingUploadedEvent> recordingsUploaded;
  EventStream<EngineAudioStatusEvent> audioStatus;
  EventStream<SessionAutoStoppedEvent> sessionAutoStopped;
  EventStream<SessionStatsEvent> sessionStats;
  EventStream<EnginePipelineLifecycleEvent> pipelineLifecycle;
  EventStream<SttUpstreamStatusEvent> sttStatus;
  EventStream<PreInjectUnavailableEvent> preInjectUnavailable;

 private:
  using Attempt = OneShot<Outcome<Unit>>;
  using Reply = std::variant<base::Json, std::string>;

  QCoro::Task<void> openConnection(Attempt attempt, int port);
  void failAttempt(const Attempt& attempt, const std::string& error);
  void onSocketError(const LinkSocket* socket, const std::string& error);
  void onSocketClosed(const LinkSocket* socket, std::optional<int> code, const std::string& reason);
  void scheduleReconnect();
  // No engine to dial: the link in error with the reason, and the connects
  // waiting for the engine fail.
  void giveUpOnEngine(EngineProcessStatus status);
  void dropSocket();
  // Cancels the phone stream's subscription and releases the waiter.
  void stopPhoneAudio();
  // "<n> chunk(s) dropped unsent", for the forwarding's end and stop lines.
  std::string phoneDropsText() const;
  void update(const std::function<void(CorvaneStateFields&)>& change);
  std::optional<std::string> encodeForSend(const base::Json& message);
  // Writes one message as one text frame; gives why it was not written (the
  // reason is logged here too), or nothing once it was.
  std::optional<std::string> writeMessage(const base::Json& message);

  // Message handling (corvane_client_events.cpp).
  void handleEvent(base::Json&& frame);
  void recordSessionFlags(const Text& sessionId, const JsonMap& flags);
  bool dispatchEvent(const EngineEvent& event);

  EngineClock& clock_;
  LinkSocketFactory& sockets_;
  LoggingService& logging_;
  CorvaneClientContext context_;

  CorvaneState state_;
  uiruntime::Listeners<CorvaneState> state_listeners_;
  std::unique_ptr<LinkSocket> socket_;
  int socket_port_ = 0;
  std::optional<Attempt> in_flight_;
  TimerHandle reconnect_timer_;
  int reconnect_attempts_ = 0;
  bool disposed_ = false;
  // The subscription: the stream listened to, until it ends.
  std::optional<PhoneAudioStream> phone_stream_;
  // Counts the forwardings started; tells a stream's late end from the current one's.
  int phone_forwardings_ = 0;
  std::optional<OneShot<bool>> phone_waiter_;
  int phone_chunks_ = 0;
  int phone_dropped_ = 0;
  int port_ = kDefaultEnginePort;
  std::optional<EngineProcessStatus> last_process_status_;
  // Set when the module's own engine runs (true) or is gone (false), for
  // the connects that wait for it.
  std::optional<OneShot<bool>> engine_up_;
  TimerHandle engine_wait_timer_;
  std::map<std::string, OneShot<Reply>, std::less<>> pending_;
  // The pings awaiting their pong on the open link, by payload; they fail
  // when the link goes.
  std::map<std::string, OneShot<bool>, std::less<>> pings_;
  std::uint64_t pings_sent_ = 0;
  // Keeps its buffers from one incoming frame to the next.
  LinkFrameReader frame_reader_;

  std::deque<std::pair<Text, JsonMap>> session_flags_;
  std::optional<SttUpstreamStatusEvent> last_stt_status_;
  std::optional<EnginePipelineLifecycleEvent> last_lifecycle_;
  std::optional<std::chrono::system_clock::time_point> last_lifecycle_at_;
  // Alive while the client is; lets a coroutine see that it is gone.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace app
