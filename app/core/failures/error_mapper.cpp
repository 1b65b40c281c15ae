#include "app/core/failures/error_mapper.h"

#include "app/core/http/http_client.h"
#include "app/core/http/interceptors.h"
#include "app/core/logging/logging_service.h"
#include "base/failure.h"
#include "base/json.h"
#include "base/utf.h"

namespace app {

namespace {

bool isTimeout(TransportErrorType type) {
  return type == TransportErrorType::connectionTimeout || type == TransportErrorType::sendTimeout ||
         type == TransportErrorType::receiveTimeout;
}

std::string itemText(const base::Json& item) { return item.is_string() ? item.get<std::string>() : item.dump(); }

std::string orElse(const std::optional<std::string>& detail, std::string_view fallback) {
  return detail ? *detail : std::string(fallback);
}

}  // namespace

std::string bodyForLog(std::string_view body) { return bodyShape(body); }

std::optional<std::string> ErrorMapper::detailOf(const std::optional<std::string>& body) {
  if (!body) return std::nullopt;
  base::JsonParseError parse_error;
  const base::Json parsed = base::parse_outside_json(*body, parse_error);
  if (!parsed.is_object()) return std::nullopt;
  const auto found = parsed.find("detail");
  if (found == parsed.end()) return std::nullopt;
  if (found->is_string()) return found->get<std::string>();
  if (!found->is_array()) return std::nullopt;
  std::string joined;
  bool first = true;
  for (const base::Json& item : *found) {
    if (!first) joined += "; ";
    first = false;
    const auto msg = item.is_object() ? item.find("msg") : item.end();
    joined += item.is_object() && msg != item.end() ? itemText(*msg) : itemText(item);
  }
  return joined;
}

bool ErrorMapper::isExpected(std::optional<int> status, TransportErrorType type) {
  if (type == TransportErrorType::cancelled) return true;
  if (!status) return false;
  switch (*status) {
    case 400: case 404: case 409: case 422: case 428: return true;
    default: return false;
  }
}

std::string_view ErrorMapper::errorCode(std::optional<int> status, TransportErrorType type) {
  if (status == 401) return "auth_unauthorized";
  if (status == 403) return "auth_forbidden";
  if (status == 429) return "api_rate_limited";
  if (status && *status >= 500) return "api_server_error";
  if (isTimeout(type) || type == TransportErrorType::connectionError) return "api_network_failed";
  return "api_request_failed";
}

std::string_view ErrorMapper::statusClass(std::optional<int> status, TransportErrorType type) {
  if (!status) {
    if (isTimeout(type)) return "timeout";
    if (type == TransportErrorType::connectionError) return "network";
    if (type == TransportErrorType::cancelled) return "cancelled";
    return "other";
  }
  if (*status >= 500) return "5xx";
  if (*status >= 400) return "4xx";
  return "other";
}

FailurePtr ErrorMapper::map(std::exception_ptr error, const std::optional<std::string>& stackTrace,
                            const std::optional<std::string>& operation) const {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const HttpError& http) {
    return mapHttp(http, error, stackTrace, operation);
  } catch (...) {
  }
  const std::string text = base::failure_message(error);
  LogData context{{"source", "api"}, {"status_class", "other"}};
  if (operation) context.emplace_back("operation", *operation);
  logging_.error("Unknown error: " + text, "ErrorMapper",
                 {.code = "api_request_failed", .context = std::move(context), .data = {}, .error = error,
                  .stackTrace = stackTrace});
  return makeFailure<UnknownFailure>(text);
}

FailurePtr ErrorMapper::mapHttp(const HttpError& http, std::exception_ptr error,
                                const std::optional<std::string>& stackTrace,
                                const std::optional<std::string>& operation) const {
  const HttpErrorInfo& info = http.info();
  const std::optional<int> status = info.status;
  const std::optional<std::string> detail = detailOf(info.body);

  std::string text = "API error: " + info.method + " " + pathForLog(info.path) + " → " +
                     (status ? std::to_string(*status) : std::string("null"));
  if (detail) text += " — " + *detail;
  else if (info.body) text += " — " + bodyForLog(*info.body);

  if (isExpected(status, info.type)) {
    logging_.info(text, "ErrorMapper");
  } else {
    LogData context{{"source", "api"}, {"status_class", std::string(statusClass(status, info.type))}};
    if (operation) context.emplace_back("operation", *operation);
    LogValues data{{"method", info.method}};
    if (status) data.emplace_back("status_code", static_cast<std::int64_t>(*status));
    logging_.error(text, "ErrorMapper",
                   {.code = std::string(errorCode(status, info.type)), .context = std::move(context),
                    .data = std::move(data), .error = error, .stackTrace = stackTrace});
  }

  if (status) {
    switch (*status) {
      case 400: return makeFailure<ValidationFailure>(orElse(detail, "Invalid request"));
      case 401: return makeFailure<UnauthorizedFailure>("Unauthorized");
      case 403: return makeFailure<UnauthorizedFailure>(orElse(detail, "Forbidden"));
      case 404: return makeFailure<NotFoundFailure>(orElse(detail, "Not found"));
      case 409: return makeFailure<ConflictFailure>(orElse(detail, "Conflict"));
      case 422: return makeFailure<ValidationFailure>(orElse(detail, "Validation failed"));
      case 428: return makeFailure<OtpRequiredFailure>("OTP verification required");
      case 429: return makeFailure<RateLimitFailure>("Too many requests. Please try again later.");
      default:
        if (*status >= 500) return makeFailure<ServerFailure>(orElse(detail, "Server error"));
    }
  }
  if (isTimeout(info.type) || info.type == TransportErrorType::connectionError) {
    return makeFailure<NetworkFailure>("Network error. Please check your connection.");
  }
  if (info.type == TransportErrorType::cancelled) return makeFailure<NetworkFailure>("Request cancelled");
  return makeFailure<UnknownFailure>(orElse(detail, "Request failed"));
}

}  // namespace app
