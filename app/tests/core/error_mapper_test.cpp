#include "app/core/failures/error_mapper.h"

#include <array>
#include <optional>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "app/tests/core/fakes/recording_sink.h"

namespace {

using app::HttpError;
using app::LogLevel;
using app::TransportErrorType;
using T = TransportErrorType;

struct MapCase {
  std::optional<int> status;
  std::optional<std::string> body;
  TransportErrorType type;
  std::string_view kind;
  std::string_view message;
  LogLevel level;
  std::string_view code;          // of an error-level line
  std::string_view status_class;  // of an error-level line
};

const std::array kCases{
    MapCase{422, R"({"detail":[{"msg":"a is short"},{"msg":"b is long"}]})", T::badResponse, "ValidationFailure",
            "a is short; b is long", LogLevel::info, "", ""},
    MapCase{422, R"({"detail":["plain", 3, {"loc":"x"}]})", T::badResponse, "ValidationFailure",
            R"(plain; 3; {"loc":"x"})", LogLevel::info, "", ""},
    MapCase{401, R"({"detail":"token expired"})", T::badResponse, "UnauthorizedFailure", "Unauthorized",
            LogLevel::severe, "auth_unauthorized", "4xx"},
    MapCase{403, std::nullopt, T::badResponse, "UnauthorizedFailure", "Forbidden", LogLevel::severe,
            "auth_forbidden", "4xx"},
    MapCase{503, std::nullopt, T::badResponse, "ServerFailure", "Server error", LogLevel::severe,
            "api_server_error", "5xx"},
    MapCase{std::nullopt, std::nullopt, T::receiveTimeout, "NetworkFailure",
            "Network error. Please check your connection.", LogLevel::severe, "api_network_failed", "timeout"},
    MapCase{std::nullopt, std::nullopt, T::connectionError, "NetworkFailure",
            "Network error. Please check your connection.", LogLevel::severe, "api_network_failed", "network"},
    MapCase{std::nullopt, std::nullopt, T::cancelled, "NetworkFailure", "Request cancelled", LogLevel::info, "",
            ""},
    MapCase{405, R"({"detail":"Method not allowed"})", T::badResponse, "UnknownFailure", "Method not allowed",
            LogLevel::severe, "api_request_failed", "4xx"},
    MapCase{404, "not json at all", T::badResponse, "NotFoundFailure", "Not found", LogLevel::info, "", ""},
    MapCase{404, R"({"detail":{"nested":true}})", T::badResponse, "NotFoundFailure", "Not found", LogLevel::info,
            "", ""},
    MapCase{400, R"({"detail":"Bad field"})", T::badResponse, "ValidationFailure", "Bad field", LogLevel::info, "",
            ""},
    MapCase{409, std::nullopt, T::badResponse, "ConflictFailure", "Conflict", LogLevel::info, "", ""},
    MapCase{428, R"({"detail":"ignored"})", T::badResponse, "OtpRequiredFailure", "OTP verification required",
            LogLevel::info, "", ""},
    MapCase{429, std::nullopt, T::badResponse, "RateLimitFailure", "Too many requests. Please try again later.",
            LogLevel::severe, "api_rate_limited", "4xx"},
    MapCase{std::nullopt, std::nullopt, T::badCertificate, "UnknownFailure", "Request failed", LogLevel::severe,
            "api_request_failed", "other"},
};

TEST(ErrorMapperTest, MapsHttpErrorsToTheirFailuresAndLogLevels) {
  for (const MapCase& c : kCases) {
    app::test::RecordedLogging logging;
    app::ErrorMapper mapper(logging.service);
    HttpError error({.method = "DELETE", .path = "/v1/x", .status = c.status, .body = c.body, .type = c.type, .message = ""});
    const auto failure = mapper.map(std::make_exception_ptr(error), std::nullopt, std::string("op"));
    const std::string label = c.status ? std::to_string(*c.status) : std::string("no status");
    EXPECT_EQ(failure->kindName(), c.kind) << label;
    EXPECT_EQ(app::toUtf8(failure->message()), c.message) << label;
    ASSERT_EQ(logging.records().size(), 1u) << label;
    const app::LogRecord& line = logging.records()[0];
    EXPECT_EQ(line.level, c.level) << label;
    EXPECT_EQ(line.loggerName, "ErrorMapper");
    if (c.level == LogLevel::severe) {
      ASSERT_TRUE(line.object) << label;
      EXPECT_EQ(line.object->code, std::string(c.code)) << label;
      const app::LogData expected_context{{"source", "api"}, {"status_class", std::string(c.status_class)},
                                          {"operation", "op"}};
      EXPECT_EQ(line.object->context, expected_context) << label;
      EXPECT_EQ(line.object->data.front().first, "method");
      EXPECT_EQ(line.object->data.size(), c.status ? 2u : 1u) << label;
    }
  }
}

TEST(ErrorMapperTest, LogTextNamesTheRequestStatusAndDetailOrBody) {
  app::test::RecordedLogging logging;
  app::ErrorMapper mapper(logging.service);
  const std::array<HttpError, 4> errors{
      HttpError({.method = "GET", .path = "/a", .status = 404, .body = R"({"detail":"gone"})", .type = TransportErrorType::badResponse, .message = ""}),
      HttpError({.method = "GET", .path = "/b", .status = 500, .body = "<html>" + std::string(1200, 'x'), .type = TransportErrorType::badResponse, .message = ""}),
      HttpError({.method = "GET", .path = "/c", .status = {}, .body = {}, .type = TransportErrorType::receiveTimeout, .message = ""}),
      HttpError({.method = "GET", .path = "/d?email=jane%40clinic.org&offset=50", .status = 404, .body = {},
                 .type = TransportErrorType::badResponse, .message = ""}),
  };
  for (const HttpError& error : errors) mapper.map(std::make_exception_ptr(error), std::nullopt, std::nullopt);
  ASSERT_EQ(logging.records().size(), 4u);
  EXPECT_EQ(logging.records()[0].message, "API error: GET /a → 404 — gone");
  // A body without a detail shows its shape: an error page may echo the
  // request.
  EXPECT_EQ(logging.records()[1].message, "API error: GET /b → 500 — text(1206 bytes)");
  EXPECT_EQ(logging.records()[2].message, "API error: GET /c → null");
  // A query may name a person: its values show as shapes, numbers as they are.
  EXPECT_EQ(logging.records()[3].message, "API error: GET /d?email=\u2039" "17 chars\u203a&offset=50 → 404");
  // Without an operation the context has no "operation".
  EXPECT_EQ(logging.records()[2].object->context.size(), 2u);
}

TEST(ErrorMapperTest, AnErrorThatIsNotHttpIsUnknownWithItsText) {
  app::test::RecordedLogging logging;
  app::ErrorMapper mapper(logging.service);
  const auto failure =
      mapper.map(std::make_exception_ptr(std::invalid_argument("bad format")), std::nullopt, std::nullopt);
  EXPECT_EQ(failure->kindName(), "UnknownFailure");
  EXPECT_EQ(failure->code(), "unknown");
  EXPECT_EQ(app::toUtf8(failure->message()), "bad format");
  ASSERT_EQ(logging.records().size(), 1u);
  EXPECT_EQ(logging.records()[0].level, LogLevel::severe);
  EXPECT_EQ(logging.records()[0].message, "Unknown error: bad format");
  EXPECT_EQ(logging.records()[0].object->code, "api_request_failed");
  EXPECT_EQ(logging.records()[0].object->context, (app::LogData{{"source", "api"}, {"status_class", "other"}}));
}

}  // namespace
