#include "app/core/http/http_client.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <qcoro/qcorosignal.h>

#include <algorithm>
#include <strings.h>

#include "base/text_forms.h"

namespace app {

namespace {

bool sameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

bool isLoopbackHost(const QString& host) {
  if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0) return true;
  const QHostAddress address(host);
  return !address.isNull() && address.isLoopback();
}

bool sameOrigin(const QUrl& a, const QUrl& b) {
  return a.scheme() == b.scheme() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
         a.port(a.scheme() == "https" ? 443 : 80) == b.port(b.scheme() == "https" ? 443 : 80);
}

TransportErrorType transportType(QNetworkReply::NetworkError error) {
  switch (error) {
    case QNetworkReply::OperationCanceledError: return TransportErrorType::cancelled;
    case QNetworkReply::TimeoutError: return TransportErrorType::connectionTimeout;
    case QNetworkReply::SslHandshakeFailedError: return TransportErrorType::badCertificate;
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError: return TransportErrorType::connectionError;
    default: return TransportErrorType::other;
  }
}

QUrl resolve(const std::string& base, const std::string& path) {
  const QUrl target(QString::fromStdString(path));
  if (!target.isRelative() || base.empty()) return target;
  return QUrl(QString::fromStdString(base + (path.starts_with('/') ? "" : "/") + path));
}

}  // namespace

const std::string* HttpRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (sameName(key, name)) return &value;
  }
  return nullptr;
}

void HttpRequest::setHeader(std::string name, std::string value) {
  removeHeader(name);
  headers.emplace_back(std::move(name), std::move(value));
}

void HttpRequest::removeHeader(std::string_view name) {
  std::erase_if(headers, [name](const auto& entry) { return sameName(entry.first, name); });
}

std::string pathForLog(std::string_view path) {
  const std::size_t question = path.find('?');
  if (question == std::string_view::npos) return std::string(path);
  std::string out(path.substr(0, question + 1));
  std::string_view rest = path.substr(question + 1);
  for (bool first = true;; first = false) {
    const std::size_t amp = rest.find('&');
    const std::string_view pair = rest.substr(0, amp);
    if (!first) out += '&';
    const std::size_t equals = pair.find('=');
    out += pair.substr(0, equals);
    if (equals != std::string_view::npos) {
      const std::string_view value = pair.substr(equals + 1);
      const bool digits =
          !value.empty() && std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
      out += '=';
      out += digits ? std::string(value) : base::text_shape(value);
    }
    if (amp == std::string_view::npos) break;
    rest.remove_prefix(amp + 1);
  }
  return out;
}

std::string requestUrl(const std::string& base, const std::string& path) {
  return resolve(base, path).toString().toStdString();
}

bool allowedUrl(const std::string& url) {
  const QUrl parsed(QString::fromStdString(url));
  if (!parsed.isValid()) return false;
  if (parsed.scheme() == "https") return true;
  return parsed.scheme() == "http" && isLoopbackHost(parsed.host());
}

struct HttpClient::InFlight {
  std::vector<QPointer<QNetworkReply>> replies;

  // Takes a reply off the list when its exchange ends, however it ends.
  class Entry {
   public:
    Entry(InFlight& list, QNetworkReply* reply) : list_(list), reply_(reply) { list_.replies.emplace_back(reply); }
    ~Entry() {
      std::erase_if(list_.replies, [this](const QPointer<QNetworkReply>& held) { return held.isNull() || held == reply_; });
    }
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;

   private:
    InFlight& list_;
    QNetworkReply* reply_;
  };
};

HttpClient::HttpClient(HttpClientSettings settings, QNetworkAccessManager& network)
    : settings_(std::move(settings)), network_(network), inFlight_(std::make_shared<InFlight>()) {}

void HttpClient::addInterceptor(std::shared_ptr<HttpInterceptor> interceptor) {
  interceptors_.push_back(std::move(interceptor));
}

struct HttpClient::Streaming {
  const HttpDownload& transfer;
};

QCoro::Task<HttpResponse> HttpClient::send(HttpRequest request) {
  return run(std::move(request), nullptr, nullptr);
}

QCoro::Task<HttpResponse> HttpClient::send(HttpRequest request, const std::atomic<bool>& cancel) {
  return run(std::move(request), nullptr, &cancel);
}

QCoro::Task<HttpResponse> HttpClient::download(HttpDownload transfer) {
  HttpRequest request{.method = "GET", .path = transfer.path, .headers = {}, .body = {}, .networkTimingStart = {}};
  const Streaming streaming{transfer};
  co_return co_await run(std::move(request), &streaming, transfer.cancel);
}

QCoro::Task<HttpResponse> HttpClient::run(HttpRequest request, const Streaming* streaming,
                                          const std::atomic<bool>* cancel) {
  for (const auto& [name, value] : settings_.headers) {
    if (request.header(name) == nullptr) request.headers.emplace_back(name, value);
  }
  for (const auto& interceptor : interceptors_) co_await interceptor->onRequestAsync(request);
  std::optional<HttpError> failure;
  try {
    HttpResponse response = co_await exchange(request, streaming, cancel);
    for (const auto& interceptor : interceptors_) interceptor->onResponse(request, response);
    co_return response;
  } catch (const HttpError& error) {
    failure = error;
  }
  for (const auto& interceptor : interceptors_) interceptor->onError(request, *failure);
  throw *failure;
}

void HttpClient::close() {
  closed_ = true;
  // An abort finishes its reply at once, and the exchange awaiting it
  // resumes and takes it off the list: work on a copy.
  const std::vector<QPointer<QNetworkReply>> running = inFlight_->replies;
  for (const QPointer<QNetworkReply>& reply : running) {
    if (reply && !reply->isFinished()) reply->abort();
  }
}

QCoro::Task<HttpResponse> HttpClient::exchange(const HttpRequest& request, const Streaming* streaming,
                                               const std::atomic<bool>* cancel) {
  QUrl url = resolve(settings_.baseUrl, request.path);
  HttpErrorInfo info{.method = request.method, .path = request.path, .status = {}, .body = {},
                     .type = TransportErrorType::other, .message = ""};
  bool carry_authorization = true;
  const QUrl first_url = url;
  for (int redirects = 0;; ++redirects) {
    if (!allowedUrl(url.toString().toStdString())) {
      info.message = "refused address (plain http goes only to loopback): " + url.toString().toStdString();
      throw HttpError(info);
    }
    QNetworkRequest outgoing(url);
    outgoing.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    for (const auto& [name, value] : request.headers) {
      if (!carry_authorization && sameName(name, "Authorization")) continue;
      outgoing.setRawHeader(QByteArray::fromStdString(name), QByteArray::fromStdString(value));
    }
    const QByteArray body = request.body ? QByteArray::fromStdString(*request.body) : QByteArray();
    if (closed_) {
      info.type = TransportErrorType::cancelled;
      info.message = "the client is closed";
      throw HttpError(info);
    }
    QPointer<QNetworkReply> reply =
        network_.sendCustomRequest(outgoing, QByteArray::fromStdString(request.method), body);
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owned(reply.data(),
                                                                  [](QNetworkReply* r) { r->deleteLater(); });
    // The list outlives the frame even when the client goes first.
    const std::shared_ptr<InFlight> list = inFlight_;
    const InFlight::Entry entry(*list, reply.data());

    // QtNetwork reports neither the connection nor the end of the upload
    // for plain HTTP (requestSent never comes, uploadProgress only at the
    // end), so one bound covers that exchange: the silence between any two
    // signs of progress may last the receive time-out. An encrypted one
    // tells its connection by the end of its handshake: until then the
    // connect time-out holds, then the send time-out while a body goes out,
    // then the receive time-out. A download waits for the reply's head at
    // most its send time-out.
    const HttpDownload* transfer = streaming != nullptr ? &streaming->transfer : nullptr;
    const std::chrono::milliseconds bound = transfer != nullptr ? transfer->receiveTimeout : settings_.receiveTimeout;
    const bool phased = transfer == nullptr && url.scheme() == QLatin1String("https");
    bool connected = !phased;
    bool sent = body.isEmpty();
    bool head_arrived = false;
    std::optional<TransportErrorType> timed_out;
    bool cancelled = false;
    bool not_taken = false;
    QByteArray received;
    // A download's successful body: what went to its taker, and the whole
    // its head announced (-1 when unknown).
    std::int64_t streamed = 0;
    std::int64_t announced = -1;
    const auto streamingBody = [&] {
      if (transfer == nullptr || !head_arrived) return false;
      const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
      return status.isValid() && status.toInt() >= 200 && status.toInt() < 300;
    };
    const auto stop = [&] { QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection); };
    const auto take = [&](const QByteArray& piece) {
      if (piece.isEmpty() || not_taken || cancelled) return;
      const std::string_view bytes(piece.constData(), static_cast<std::size_t>(piece.size()));
      if (transfer->onData && !transfer->onData(bytes)) {
        not_taken = true;
        stop();
        return;
      }
      streamed += piece.size();
      if (transfer->onProgress) transfer->onProgress(streamed, announced);
    };
    const auto headArrived = [&] {
      if (head_arrived) return;
      head_arrived = true;
      const QByteArray encoding = reply->rawHeader("Content-Encoding").trimmed().toLower();
      bool known = false;
      const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
      if (known && (encoding.isEmpty() || encoding == "identity")) announced = length;
    };
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(transfer != nullptr ? transfer->sendTimeout : phased ? settings_.connectTimeout : bound);
    if (phased) {
      QObject::connect(reply, &QNetworkReply::encrypted, &timer, [&] {
        if (connected || head_arrived) return;
        connected = true;
        timer.start(sent ? bound : settings_.sendTimeout);
      });
    }
    QTimer canceller;
    if (cancel != nullptr) {
      QObject::connect(&canceller, &QTimer::timeout, reply, [&] {
        if (cancelled || !cancel->load()) return;
        cancelled = true;
        stop();
      });
      canceller.start(50);
    }
    QObject::connect(reply, &QNetworkReply::uploadProgress, &timer, [&](qint64 done, qint64 total) {
      if (total > 0 && done >= total) sent = true;
      if (phased && connected && !sent && !head_arrived) {
        timer.start(settings_.sendTimeout);
      } else if (transfer == nullptr || head_arrived) {
        timer.start(bound);
      }
    });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &timer, [&] {
      headArrived();
      timer.start(bound);
    });
    QObject::connect(reply, &QNetworkReply::readyRead, &timer, [&] {
      if (cancelled || not_taken) return;
      // Nothing reaches the taker once the token is set.
      if (cancel != nullptr && cancel->load()) {
        cancelled = true;
        stop();
        return;
      }
      headArrived();
      if (streamingBody()) {
        take(reply->readAll());
      } else {
        received += reply->readAll();
      }
      timer.start(bound);
    });
    QObject::connect(&timer, &QTimer::timeout, reply, [&] {
      if (transfer != nullptr) {
        timed_out = !head_arrived ? TransportErrorType::sendTimeout : TransportErrorType::receiveTimeout;
      } else if (!connected) {
        timed_out = TransportErrorType::connectionTimeout;
      } else if (phased && !sent && !head_arrived) {
        timed_out = TransportErrorType::sendTimeout;
      } else {
        timed_out = TransportErrorType::receiveTimeout;
      }
      // Finishing the reply resumes this coroutine, which owns the timer:
      // do it on the next turn of the loop, not inside the timer's signal.
      stop();
    });
    if (cancel != nullptr && cancel->load()) {
      cancelled = true;
      stop();
    }
    if (!reply->isFinished()) co_await qCoro(reply.data(), &QNetworkReply::finished);
    timer.stop();
    canceller.stop();
    // A cancel that came before this turn of the loop ends the transfer,
    // however much of it arrived.
    if (cancel != nullptr && cancel->load()) cancelled = true;
    // An aborted reply has nothing more to read.
    if (!cancelled && !not_taken && !timed_out) {
      headArrived();
      if (streamingBody()) {
        take(reply->readAll());
      } else {
        received += reply->readAll();
      }
    }
    if (cancelled) {
      info.type = TransportErrorType::cancelled;
      info.message = "the request was cancelled";
      throw HttpError(info);
    }
    if (not_taken) {
      info.type = TransportErrorType::other;
      info.message = "the body could not be taken";
      throw HttpError(info);
    }

    const QVariant status_attribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status_attribute.isValid()) {
      info.status = status_attribute.toInt();
      info.body = received.toStdString();
    }
    if (timed_out) {
      info.type = *timed_out;
      info.status.reset();
      info.body.reset();
      info.message = "request timed out";
      throw HttpError(info);
    }
    if (info.status && *info.status >= 300 && *info.status < 400 && redirects < settings_.maxRedirects) {
      const QUrl target = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
      if (target.isValid()) {
        const QUrl next = url.resolved(target);
        // Credentials never leave the origin they were meant for.
        if (!sameOrigin(first_url, next)) carry_authorization = false;
        url = next;
        info.status.reset();
        info.body.reset();
        continue;
      }
    }
    if (!info.status) {
      info.type = transportType(reply->error());
      info.message = reply->errorString().toStdString();
      throw HttpError(info);
    }
    if (*info.status < 200 || *info.status >= 300) {
      info.type = TransportErrorType::badResponse;
      info.message = "HTTP " + std::to_string(*info.status);
      throw HttpError(info);
    }
    if (transfer != nullptr &&
        (reply->error() != QNetworkReply::NoError || (announced >= 0 && streamed != announced))) {
      info.type = TransportErrorType::connectionError;
      info.body.reset();
      info.message = "the body ended before its announced length";
      throw HttpError(info);
    }
    co_return HttpResponse{.status = *info.status, .body = received.toStdString()};
  }
}

}  // namespace app
