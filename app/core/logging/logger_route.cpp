/*
 * Picks a destination for each tagged record by looking up the logging service at the time of the
 * call. With a service, the level selects one of its methods; without one, the record becomes a
 * single console entry. The overrides convert their arguments and pass through log(), but the two
 * that take data values try the service directly first, since log() has no parameter for them.
 */
#include "app/core/logging/logger_route.h"

#include <utility>

namespace app {

// An exception from the lookup counts as no service, which keeps the noexcept promise and lets
// callers fall back to the console.
LoggingService* tryGetLoggingService(const ServiceRegistry& registry) noexcept {
  try {
    return registry.tryGet<LoggingService>();
  } catch (...) {
    return nullptr;
  }
}

namespace {

// The return after the switch covers a value outside the enumerators.
ConsoleLevel consoleLevel(TaggedLevel level) {
  switch (level) {
    case TaggedLevel::trace: return ConsoleLevel::trace;
    case TaggedLevel::debug: return ConsoleLevel::debug;
    case TaggedLevel::info: return ConsoleLevel::info;
    case TaggedLevel::warning: return ConsoleLevel::warning;
    case TaggedLevel::error: return ConsoleLevel::error;
    case TaggedLevel::critical: return ConsoleLevel::fatal;
  }
  return ConsoleLevel::info;
}

}  // namespace

void LoggerRoute::log(TaggedLevel level, std::string_view tag, std::string_view message, std::exception_ptr error,
                      std::optional<std::string> stackTrace, LogData context, std::optional<std::string> code) {
  LoggingService* service = tryGetLoggingService(registry_);
  if (service == nullptr) {
    // Tag "db" and message "opened" give "[db]: opened". Code and context are not part of the
    // console entry; error and stack trace are passed beside the line.
    std::string line = "[";
    line += tag;
    line += "]: ";
    line += message;
    console_.log(consoleLevel(level), std::move(line), std::move(error), std::move(stackTrace));
    return;
  }
  switch (level) {
    // The service has no trace method, so trace is logged as debug. Debug and info take message
    // and tag alone, so the other arguments end here.
    case TaggedLevel::trace:
    case TaggedLevel::debug: service->debug(message, tag); return;
    case TaggedLevel::info: service->info(message, tag); return;
    case TaggedLevel::warning:
    case TaggedLevel::error: {
      // Built once for both levels and moved in just one of the two branches. The data values stay
      // empty because log() receives none.
      LogDetails details{.code = std::move(code), .context = std::move(context), .data = {},
                         .error = std::move(error), .stackTrace = std::move(stackTrace)};
      if (level == TaggedLevel::warning) service->warning(message, tag, std::move(details));
      else service->error(message, tag, std::move(details));
      return;
    }
    case TaggedLevel::critical:
      service->critical(message, std::move(error), std::move(stackTrace), tag, std::move(context), std::move(code));
      return;
  }
}

void LoggerRoute::debug(std::string_view message, std::string_view tag) { log(TaggedLevel::debug, tag, message); }

void LoggerRoute::info(std::string_view message, std::string_view tag) { log(TaggedLevel::info, tag, message); }

void LoggerRoute::warning(std::string_view message, std::string_view tag, std::optional<std::string_view> code,
                          std::exception_ptr error) {
  // The code is copied into an owned string; an absent code stays nullopt instead of turning into
  // an empty string.
  log(TaggedLevel::warning, tag, message, std::move(error), {}, {},
      code ? std::optional<std::string>(std::string(*code)) : std::nullopt);
}

void LoggerRoute::warning(std::string_view message, std::string_view tag, std::string_view code,
                          const LogData& context, const LogValues& data) {
  // Data values reach the service on this direct path; the console fallback leaves them out.
  if (LoggingService* service = tryGetLoggingService(registry_)) {
    service->warning(message, tag, code, context, data);
    return;
  }
  log(TaggedLevel::warning, tag, message, {}, {}, context, std::string(code));
}

void LoggerRoute::error(std::string_view message, std::string_view tag, std::string_view code,
                        const LogData& context, std::exception_ptr error) {
  log(TaggedLevel::error, tag, message, std::move(error), {}, context, std::string(code));
}

void LoggerRoute::error(std::string_view message, std::string_view tag, std::string_view code,
                        const LogData& context, const LogValues& data, std::exception_ptr error) {
  // The error is moved inside the branch that returns, so the fallback below still holds it.
  if (LoggingService* service = tryGetLoggingService(registry_)) {
    service->error(message, tag, code, context, data, std::move(error));
    return;
  }
  log(TaggedLevel::error, tag, message, std::move(error), {}, context, std::string(code));
}

}  // namespace app
