#pragma once
// The error the HTTP client throws for a request that did not succeed: what
// was asked, the reply when there was one, and the kind of transport error.
#include <optional>
#include <stdexcept>
#include <string>

namespace app {

enum class TransportErrorType {
  connectionTimeout,
  sendTimeout,
  receiveTimeout,
  badCertificate,
  badResponse,
  cancelled,
  connectionError,
  other,
};

struct HttpErrorInfo {
  std::string method;
  std::string path;
  std::optional<int> status;       // none without a reply
  std::optional<std::string> body;  // the reply's body as received; none without a reply
  TransportErrorType type = TransportErrorType::other;
  std::string message;              // the transport's own description
};

class HttpError : public std::runtime_error {
 public:
  explicit HttpError(HttpErrorInfo info)
      : std::runtime_error(info.message.empty() ? "HTTP request failed" : info.message), info_(std::move(info)) {}
  const HttpErrorInfo& info() const { return info_; }

 private:
  HttpErrorInfo info_;
};

}  // namespace app
