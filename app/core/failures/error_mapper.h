#pragma once
// ErrorMapper: turns what a backend call threw into a Failure, reading the
// HTTP status, the server's detail and the kind of transport error, and
// logs it at a level that depends on whether the reply was expected.
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "app/core/failures/failures.h"
#include "app/core/http/http_error.h"

namespace app {

class LoggingService;

class ErrorMapper {
 public:
  explicit ErrorMapper(LoggingService& logging) : logging_(logging) {}

  FailurePtr map(std::exception_ptr error, const std::optional<std::string>& stackTrace,
                 const std::optional<std::string>& operation) const;

  static std::string_view errorCode(std::optional<int> status, TransportErrorType type);
  static std::string_view statusClass(std::optional<int> status, TransportErrorType type);
  static bool isExpected(std::optional<int> status, TransportErrorType type);

  // The server's "detail": a text as it is, a list joined with "; " (an
  // object item gives its "msg"), anything else none. Bodies that are not
  // a JSON object have none.
  static std::optional<std::string> detailOf(const std::optional<std::string>& body);

 private:
  FailurePtr mapHttp(const HttpError& http, std::exception_ptr error, const std::optional<std::string>& stackTrace,
                     const std::optional<std::string>& operation) const;

  LoggingService& logging_;
};

// A reply body as a log line carries it: its shape (bodyShape), never its
// values: a gateway's error page may echo the request, dictated text and
// all.
std::string bodyForLog(std::string_view body);

}  // namespace app
