#pragma once
// The failures of an HTTP exchange with the backend proxy, as its callers
// tell them apart: the whole request ran out of time, the exchange broke
// (refused URL, connection, TLS, a cut or oversized reply, a closed client),
// or the proxy answered with a status other than 200.
#include <stdexcept>
#include <string>

namespace corvane {

// The request's time limit ran out before its reply was read whole.
class HttpTimeoutError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The exchange failed before a whole reply was read: the URL was refused,
// the connection or the TLS handshake failed, the reply was cut or too
// large, or the client was closed for good.
class HttpTransportError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The proxy answered with a status other than 200; readers classify the
// failure by `status` (0 when the creator gave none).
class LlmProxyError : public std::runtime_error {
 public:
  explicit LlmProxyError(const std::string& message, int status = 0)
      : std::runtime_error(message), status_(status) {}
  LlmProxyError(int status, const std::string& message) : std::runtime_error(message), status_(status) {}
  int status() const { return status_; }

 private:
  int status_;
};

}  // namespace corvane
