#pragma once
// The module's HTTP client on QtNetwork: a base address, default headers,
// time-outs as settings and interceptors that see each request in the
// order they were added. TLS is always verified; plain http:// goes only
// to loopback. A request that does not succeed throws HttpError.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

#include "app/core/http/http_error.h"

class QNetworkAccessManager;

namespace app {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
  std::string method;
  std::string path;  // relative to the base address, or absolute
  HttpHeaders headers;
  std::optional<std::string> body;
  // Travels with the request, never sent: when the timing interceptor saw it.
  std::optional<std::chrono::steady_clock::time_point> networkTimingStart;

  const std::string* header(std::string_view name) const;
  void setHeader(std::string name, std::string value);
  void removeHeader(std::string_view name);
};

struct HttpResponse {
  int status = 0;
  std::string body;
};

// A GET whose body goes, piece by piece, to `onData` instead of into the
// reply (a download of any size). Until the reply's head arrives the send
// time-out bounds the wait (connecting and sending the request), then the
// receive time-out bounds the silence between two pieces.
struct HttpDownload {
  std::string path;  // relative to the base address, or absolute
  std::chrono::milliseconds sendTimeout{30000};
  std::chrono::milliseconds receiveTimeout{60000};
  // The cancel token: once set, the transfer ends as cancelled.
  const std::atomic<bool>* cancel = nullptr;
  // Each piece of a successful reply's body; false ends the transfer.
  std::function<bool(std::string_view)> onData;
  // Bytes so far and the whole (-1 without a length, and for a compressed
  // body, whose length is not the length of what arrives).
  std::function<void(std::int64_t received, std::int64_t total)> onProgress;
};

class HttpInterceptor {
 public:
  virtual ~HttpInterceptor() = default;
  virtual void onRequest(HttpRequest&) {}
  // The request hook as the client runs it: one that may wait (for a
  // token being made) overrides this; by default it is onRequest.
  virtual QCoro::Task<> onRequestAsync(HttpRequest& request) {
    onRequest(request);
    co_return;
  }
  virtual void onResponse(const HttpRequest&, const HttpResponse&) {}
  // Sees the error before it reaches the caller; may not swallow it.
  virtual void onError(const HttpRequest&, const HttpError&) {}
};

struct HttpClientSettings {
  std::string baseUrl;
  HttpHeaders headers;
  // An encrypted connection's time to come up (its handshake done).
  std::chrono::milliseconds connectTimeout{30000};
  // A body's time to go out once connected.
  std::chrono::milliseconds sendTimeout{30000};
  // The longest silence while the reply is awaited and read; over plain
  // HTTP, whose connection and upload QtNetwork does not report, the
  // longest silence in the whole exchange.
  std::chrono::milliseconds receiveTimeout{30000};
  int maxRedirects = 5;
};

class HttpClient {
 public:
  HttpClient(HttpClientSettings settings, QNetworkAccessManager& network);

  void addInterceptor(std::shared_ptr<HttpInterceptor> interceptor);
  const HttpClientSettings& settings() const { return settings_; }

  QCoro::Task<HttpResponse> send(HttpRequest request);
  // The same, ended as cancelled once `cancel` is set (checked every 50 ms
  // while the exchange runs); `cancel` outlives the call.
  QCoro::Task<HttpResponse> send(HttpRequest request, const std::atomic<bool>& cancel);
  // The interceptors see it as a GET of `path`; the response they and the
  // caller get carries no body. A body that ends before its announced
  // length fails as a connection error.
  QCoro::Task<HttpResponse> download(HttpDownload transfer);
  // Aborts every request of this client still in flight (each fails as
  // cancelled, at once) and refuses the ones sent later.
  void close();
  bool closed() const { return closed_; }

  template <class Interceptor>
  Interceptor* findInterceptor() const {
    for (const auto& held : interceptors_) {
      if (auto* found = dynamic_cast<Interceptor*>(held.get())) return found;
    }
    return nullptr;
  }

 private:
  struct Streaming;
  QCoro::Task<HttpResponse> run(HttpRequest request, const Streaming* streaming, const std::atomic<bool>* cancel);
  QCoro::Task<HttpResponse> exchange(const HttpRequest& request, const Streaming* streaming,
                                     const std::atomic<bool>* cancel);

  HttpClientSettings settings_;
  QNetworkAccessManager& network_;
  std::vector<std::shared_ptr<HttpInterceptor>> interceptors_;
  // The replies of the exchanges running now.
  struct InFlight;
  std::shared_ptr<InFlight> inFlight_;
  bool closed_ = false;
};

// Whether a URL may be used: https anywhere, http only to a loopback host.
bool allowedUrl(const std::string& url);

// The URL a request path reaches: an absolute path as it is, a relative
// one under the base address.
std::string requestUrl(const std::string& base, const std::string& path);

// A request path or URL as log lines and failure texts carry it: up to its
// query as it is, then each parameter's name with its value as the value's
// shape ("?email=‹24 chars›"), a value of digits alone as it is (offsets,
// limits). A query may name a person (an impersonated account's e-mail).
std::string pathForLog(std::string_view path);

}  // namespace app
