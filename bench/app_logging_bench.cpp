// The module's logging path: a TaggedLogger's info line through the route,
// the LoggingService and a sink that formats each record as a console line.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "app/core/logging/console_logger.h"
#include "app/core/logging/logger_route.h"
#include "app/core/logging/logging_service.h"

namespace {

class FormattingSink : public app::LogSink {
 public:
  void publish(const app::LogRecord& record) override {
    const auto lines = app::formatLogRecord({.level = app::ConsoleLevel::info,
                                             .message = "[" + record.loggerName + "]: " + record.message,
                                             .error = {},
                                             .stackTrace = {},
                                             .time = record.time},
                                            false);
    bytes += lines.front().size();
  }
  std::size_t bytes = 0;
};

void BM_TaggedLoggerInfoThroughTheSinks(benchmark::State& state) {
  app::LogFacility facility([] { return std::chrono::system_clock::now(); });
  auto sink = std::make_shared<FormattingSink>();
  facility.attach(sink);
  app::ServiceRegistry registry;
  registry.registerService(std::make_shared<app::LoggingService>(facility));
  app::ConsoleLogger console(false, [](std::string_view) {}, [] { return std::chrono::system_clock::now(); });
  app::LoggerRoute route(registry, console);
  const app::TaggedLogger logger(route, "Router");
  for (auto _ : state) {
    logger.info("Navigated to /settings/dictionary");
  }
  benchmark::DoNotOptimize(sink->bytes);
}
BENCHMARK(BM_TaggedLoggerInfoThroughTheSinks);

}  // namespace
