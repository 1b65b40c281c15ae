#include "app/account/assistant/assistant_sse_service.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <algorithm>
#include <utility>

#include "app/account/assistant/assistant_logging.h"
#include "app/core/http/interceptors.h"
#include "base/json.h"

namespace app {

namespace {

constexpr std::string_view kTag = "AssistantSSEService";
constexpr std::size_t kErrorBodyBytes = 64 * 1024;

bool namesServerError(const std::string& failure) {
  for (const char* phrase : {"HTTP 50", "Internal Server Error", "Bad Gateway", "Service Unavailable",
                             "Gateway Timeout"}) {
    if (failure.find(phrase) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

AssistantSSEService::AssistantSSEService(QNetworkAccessManager& network, LoggingService& logging)
    : network_(network), logging_(logging), parser_(&logging) {}

AssistantSSEService::~AssistantSSEService() { drop(); }

void AssistantSSEService::drop() {
  listener_.reset();
  if (reply_) {
    QNetworkReply* reply = reply_.data();
    reply_.clear();
    QObject::disconnect(reply, nullptr, &context_, nullptr);
    reply->abort();
    reply->deleteLater();
  }
}

void AssistantSSEService::connect(const std::string& url, const HttpHeaders& headers, const base::Json& body,
                                  std::shared_ptr<SseListener> listener) {
  // A reply still streaming is torn down: its stream closes without an
  // error, with the text it had.
  std::shared_ptr<SseListener> previous = listener_;
  drop();
  if (previous) previous->onEnd();
  parser_.reset();
  status_.reset();
  errorBody_.clear();
  setState(SSEConnectionState::disconnected);

  listener_ = std::move(listener);
  url_ = url;
  setState(SSEConnectionState::connecting);
  if (!allowedUrl(url)) {
    failAttempt("refused address (plain http goes only to loopback): " + url);
    return;
  }
  QNetworkRequest request{QUrl(QString::fromStdString(url))};
  // No redirect is followed: the token would travel with it, and a
  // redirect could leave loopback over plain http.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  request.setRawHeader("Accept", "text/event-stream");
  request.setRawHeader("Cache-Control", "no-cache");
  request.setRawHeader("Accept-Encoding", "identity");
  for (const auto& [name, value] : headers) {
    request.setRawHeader(QByteArray::fromStdString(name), QByteArray::fromStdString(value));
  }
  if (!parser_.lastEventId().empty()) {
    request.setRawHeader("Last-Event-ID", QByteArray::fromStdString(parser_.lastEventId()));
  }
  request.setRawHeader("Content-Type", "application/json");
  QNetworkReply* reply = network_.post(request, QByteArray::fromStdString(body.dump()));
  reply_ = reply;
  QObject::connect(reply, &QNetworkReply::readyRead, &context_, [this, reply] {
    if (reply == reply_.data()) onReadyRead();
  });
  QObject::connect(reply, &QNetworkReply::finished, &context_, [this, reply] {
    if (reply == reply_.data()) onFinished();
  });
}

void AssistantSSEService::cancel(const SseListener* listener) {
  if (listener && listener == listener_.get()) drop();
}

void AssistantSSEService::onReadyRead() {
  QNetworkReply* reply = reply_.data();
  if (!status_) {
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) return;
    status_ = status.toInt();
    if (*status_ >= 200 && *status_ < 300) {
      setState(SSEConnectionState::connected);
      logging_.info("SSE connection established", kTag);
    }
  }
  const QByteArray bytes = reply->readAll();
  if (*status_ < 200 || *status_ >= 300) {
    const std::size_t room = kErrorBodyBytes - std::min(kErrorBodyBytes, errorBody_.size());
    errorBody_.append(bytes.constData(), std::min(room, static_cast<std::size_t>(bytes.size())));
    return;
  }
  StreamRead read = parser_.feed(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
  // The listener may drop the reply while it is handed an event.
  const std::shared_ptr<SseListener> listener = listener_;
  for (const SSEEvent& event : read.events) {
    if (listener_ != listener) return;
    listener->onEvent(event);
  }
  if (listener_ != listener) return;
  if (read.done) setState(SSEConnectionState::completed);
  if (read.fault) failBody(read.fault->message);
}

void AssistantSSEService::onFinished() {
  QNetworkReply* reply = reply_.data();
  if (reply->bytesAvailable() > 0 || !status_) onReadyRead();
  if (!listener_) return;
  if (!status_) {
    failAttempt(reply->errorString().toStdString());
    return;
  }
  if (*status_ < 200 || *status_ >= 300) {
    const std::string status = "HTTP " + std::to_string(*status_);
    const std::string shape = bodyShape(errorBody_);
    logAssistantError(logging_, kTag, status + " error — URL: " + url_ + ", Response body: " + shape);
    failAttempt(status + ": " + shape, status + ": " + errorBody_);
    return;
  }
  if (reply->error() != QNetworkReply::NoError) {
    // A body cut off before its end is no finished reply.
    failBody("the reply was cut off: " + reply->errorString().toStdString());
    return;
  }
  setState(SSEConnectionState::completed);
  const std::shared_ptr<SseListener> listener = listener_;
  drop();
  listener->onEnd();
}

void AssistantSSEService::failAttempt(const std::string& failure, const std::optional<std::string>& decided) {
  logAssistantError(logging_, kTag, "Connection error: " + failure);
  setState(SSEConnectionState::error);
  if (namesServerError(decided.value_or(failure))) {
    logAssistantError(logging_, kTag, "Server error detected, failing immediately: " + failure);
  } else {
    logAssistantError(logging_, kTag, "SSE connection failed permanently after 0 retries");
  }
  logAssistantError(logging_, kTag, "Connection failed, returning error stream: " + failure);
  const std::shared_ptr<SseListener> listener = listener_;
  drop();
  if (listener) listener->onFailure(failure);
}

void AssistantSSEService::failBody(const std::string& failure) {
  logAssistantError(logging_, kTag, "SSE stream error: " + failure);
  setState(SSEConnectionState::error);
  const std::shared_ptr<SseListener> listener = listener_;
  drop();
  if (listener) listener->onFailure(failure);
}

}  // namespace app
