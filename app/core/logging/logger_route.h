#pragma once
// Where a tagged logger's records go: to the LoggingService once the
// engine's registry holds one, before that (early start-up) to the console
// logger as "[tag]: message". The route is decided on every call, so a
// logger made before the service exists uses it from the moment it is
// registered.
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "app/core/logging/console_logger.h"
#include "app/core/logging/logging_service.h"
#include "app/core/services/service_registry.h"

namespace app {

enum class TaggedLevel { trace, debug, info, warning, error, critical };

class LoggerRoute final : public AppLogger {
 public:
  LoggerRoute(const ServiceRegistry& registry, ConsoleLogger& console) : registry_(registry), console_(console) {}

  void log(TaggedLevel level, std::string_view tag, std::string_view message, std::exception_ptr error = {},
           std::optional<std::string> stackTrace = {}, LogData context = {},
           std::optional<std::string> code = {});

  void debug(std::string_view message, std::string_view tag) override;
  void info(std::string_view message, std::string_view tag) override;
  void warning(std::string_view message, std::string_view tag, std::optional<std::string_view> code,
               std::exception_ptr error) override;
  void warning(std::string_view message, std::string_view tag, std::string_view code, const LogData& context,
               const LogValues& data) override;
  void error(std::string_view message, std::string_view tag, std::string_view code, const LogData& context,
             std::exception_ptr error) override;
  void error(std::string_view message, std::string_view tag, std::string_view code, const LogData& context,
             const LogValues& data, std::exception_ptr error) override;

 private:
  const ServiceRegistry& registry_;
  ConsoleLogger& console_;
};

// tryGetLoggingService: the registered service, or null.
LoggingService* tryGetLoggingService(const ServiceRegistry& registry) noexcept;

}  // namespace app
