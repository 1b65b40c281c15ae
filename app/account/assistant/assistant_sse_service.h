#pragma once
// AssistantSSEService: the one client of the assistant's streamed reply.
// It posts the request on the app's network manager (TLS verified, plain
// http only to loopback, no time-out: the message store's silence bound
// ends a stall), cuts the body into events with the chunk handler and
// hands them to the reply's listener. One reply at a time: opening a new
// one tears the previous one down, whose listener is then told the body
// ended (onEnd, no failure), keeping the text it had. One attempt per
// reply, never a retry.
#include <memory>
#include <optional>
#include <string>

#include <QObject>
#include <QPointer>

#include "app/account/assistant/assistant_stream_parser.h"
#include "app/core/http/http_client.h"
#include "app/store/enums/assistant_enums.h"

class QNetworkAccessManager;
class QNetworkReply;

namespace app {

class LoggingService;

class SseListener {
 public:
  virtual ~SseListener() = default;
  virtual void onEvent(const SSEEvent& event) = 0;
  // The reply ends with this failure; nothing follows it.
  virtual void onFailure(const std::string& failure) = 0;
  // The body ended; nothing follows it.
  virtual void onEnd() = 0;
};

class AssistantSSEService {
 public:
  AssistantSSEService(QNetworkAccessManager& network, LoggingService& logging);
  ~AssistantSSEService();
  AssistantSSEService(const AssistantSSEService&) = delete;
  AssistantSSEService& operator=(const AssistantSSEService&) = delete;

  // Sends the reply's request. The caller's headers come after "Accept",
  // "Cache-Control" and "Accept-Encoding"; "Last-Event-ID" follows when an
  // id was seen; "Content-Type" is "application/json".
  void connect(const std::string& url, const HttpHeaders& headers, const base::Json& body,
               std::shared_ptr<SseListener> listener);
  // Ends the listener's reply, when it is the current one, without telling
  // it anything more.
  void cancel(const SseListener* listener);

  SSEConnectionState state() const { return state_; }
  const std::string& lastEventId() const { return parser_.lastEventId(); }

 private:
  void onReadyRead();
  void onFinished();
  // `decided` is the failure as the reply gave it, which tells a server
  // error; `failure` is what is logged and passed on.
  void failAttempt(const std::string& failure, const std::optional<std::string>& decided = std::nullopt);
  void failBody(const std::string& failure);
  // Detaches and aborts the current reply; its listener is dropped.
  void drop();
  void setState(SSEConnectionState state) { state_ = state; }

  QNetworkAccessManager& network_;
  LoggingService& logging_;
  AssistantStreamParser parser_;
  QObject context_;
  QPointer<QNetworkReply> reply_;
  std::shared_ptr<SseListener> listener_;
  std::string url_;
  std::optional<int> status_;
  // An error reply's body, up to kErrorBodyBytes: only its shape is told
  // (a gateway may echo the request, the user's question and all), and the
  // server-error phrases are looked for in it.
  std::string errorBody_;
  SSEConnectionState state_ = SSEConnectionState::idle;
};

}  // namespace app
