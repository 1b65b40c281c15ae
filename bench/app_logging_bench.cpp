// The module's logging path: a TaggedLogger's info line through the route
// and the LoggingService (the record's text, the console, the file writer);
// the request timing kept for the network quality (target: p99 under 2 µs
// with the window full at 100 samples); the diagnostics event of a
// 2,000-commit session built (target: p99 under 5 ms); a warning record
// through the cloud listener: its entry built, scrubbed, de-duplicated and
// queued (target: p99 under 30 µs; "queued_" for the records that start no
// flush).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QNetworkAccessManager>

#include <chrono>
#include <memory>
#include <string>

#include "app/core/environment/environment.h"
#include "app/core/http/interceptors.h"
#include "app/core/logging/console_logger.h"
#include "app/core/logging/gcp_logging.h"
#include "app/core/logging/logger_route.h"
#include "app/core/logging/logging_service.h"
#include "app/core/time/detached_tasks.h"
#include "app/core/time/scheduler.h"
#include "app/telemetry/session_event_payloads.h"
#include "bench/support/latency_samples.h"

namespace {

void BM_TaggedLoggerInfoThroughTheSinks(benchmark::State& state) {
  app::LogFacility facility([] { return std::chrono::system_clock::now(); });
  std::size_t bytes = 0;
  app::ServiceRegistry registry;
  // The record's text, the console and the file writer's queue (file
  // logging off: the writer keeps the newest texts).
  registry.registerService(std::make_shared<app::LoggingService>(
      facility, app::LogFileOptions{.enabled = false,
                                    .folder = {},
                                    .folderIsFallback = false,
                                    .now = [] { return std::chrono::system_clock::now(); },
                                    .print = [&bytes](std::string_view line) { bytes += line.size(); }}));
  app::ConsoleLogger console(false, [](std::string_view) {}, [] { return std::chrono::system_clock::now(); });
  app::LoggerRoute route(registry, console);
  const app::TaggedLogger logger(route, "Router");
  for (auto _ : state) {
    logger.info("Navigated to /settings/dictionary");
  }
  benchmark::DoNotOptimize(bytes);
}
BENCHMARK(BM_TaggedLoggerInfoThroughTheSinks);

void BM_RecordTimingWithAFullWindow(benchmark::State& state) {
  auto now = std::chrono::steady_clock::now();
  app::NetworkTimingInterceptor timing(std::chrono::seconds(300), 100, [&now] { return now; });
  app::HttpRequest request{.method = "GET",
                           .path = "/v1/tarvik/dareduziv/history/123/feedback",
                           .headers = {},
                           .body = std::nullopt,
                           .networkTimingStart = now};
  for (int i = 0; i < 100; ++i) timing.recordTiming(request);
  corvane::bench::LatencySamples samples;
  for (auto _ : state) {
    now += std::chrono::milliseconds(1);
    request.networkTimingStart = now - std::chrono::milliseconds(250);
    const auto start = corvane::bench::LatencySamples::Clock::now();
    timing.recordTiming(request);
    samples.add_since(start);
  }
  benchmark::DoNotOptimize(timing.samples().size());
  samples.report(state);
}
BENCHMARK(BM_RecordTimingWithAFullWindow);

// A session of 2,000 commits with every latency list filled.
app::SessionDiagnostics longSession() {
  std::vector<std::int64_t> general;
  std::vector<std::int64_t> voice;
  for (int i = 0; i < 2000; ++i) (i % 10 == 0 ? voice : general).push_back(20 + (i * 37) % 900);
  app::SessionHealthStateFields health;
  health.commitCount = 2000;
  health.commitLatencyMsByCategory = app::Map<app::CommitCategory, app::List<std::int64_t>>(
      {{app::CommitCategory::generalText, app::List<std::int64_t>(std::vector<std::int64_t>(general))},
       {app::CommitCategory::voiceCommand, app::List<std::int64_t>(std::vector<std::int64_t>(voice))}});
  health.injectionStageLatencyMs = app::Map<app::Text, app::List<std::int64_t>>(
      {{U"insert|uia", app::List<std::int64_t>(std::vector<std::int64_t>(general))},
       {U"insert|paste", app::List<std::int64_t>(std::vector<std::int64_t>(voice))}});
  health.commitLatencyMsByBoundaryKind = app::Map<app::Text, app::List<std::int64_t>>(
      {{U"hard_pause", app::List<std::int64_t>(std::vector<std::int64_t>(general))}});
  health.holdTimeSpeechToSurfaceMs = app::List<std::int64_t>(std::vector<std::int64_t>(general));
  health.injectionDeliveryMs = app::List<std::int64_t>(std::vector<std::int64_t>(general));
  health.interInjectionGapMs = app::List<std::int64_t>(std::vector<std::int64_t>(general));
  health.bpeClientLatencyMs = app::List<std::int64_t>(std::vector<std::int64_t>(voice));
  health.bpeClientRequestCount = static_cast<std::int64_t>(voice.size());
  health.durationMs = 3'600'000;
  health.wordCount = 24'000;
  return app::SessionDiagnostics(app::SessionDiagnosticsFields{
      .health = app::SessionHealthState(std::move(health)), .sttProvider = {}, .meditechExtension = std::nullopt});
}

void BM_SessionDiagnosticsOfATwoThousandCommitSession(benchmark::State& state) {
  const app::SessionDiagnostics diagnostics = longSession();
  corvane::bench::LatencySamples samples(corvane::bench::LatencyUnit::millis);
  for (auto _ : state) {
    const auto start = corvane::bench::LatencySamples::Clock::now();
    {
      const base::Json payload = app::sessionDiagnosticsPayload(diagnostics);
      benchmark::DoNotOptimize(payload.size());
    }
    samples.add_since(start);
  }
  samples.report(state);
}
BENCHMARK(BM_SessionDiagnosticsOfATwoThousandCommitSession)->Unit(benchmark::kMicrosecond);

class ManualScheduler final : public app::Scheduler {
 public:
  void after(std::chrono::milliseconds, std::function<void()>) override {}
};

// A set-up client whose token request fails at once (its credential has no
// key): the 100th record starts a flush that keeps 50 queued, and so every
// 50th from then on, so the queue stays bounded with no network involved.
// The clock moves a second per record, so no record of the loop is
// suppressed.
void BM_WarningRecordThroughTheCloudListener(benchmark::State& state) {
  static int argc = 1;
  static char name[] = "app_logging_bench";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* application = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
  benchmark::DoNotOptimize(application);
  auto now = std::chrono::system_clock::now();
  app::AppEnvironment environment{app::EnvironmentSettings{}};
  ManualScheduler scheduler;
  app::DetachedTasks tasks;
  QNetworkAccessManager network;
  auto sink = std::make_shared<app::GCPLogging>(app::GcpLoggingDeps{
      .projectId = "bench-project",
      .credentials = base::Json{{"client_email", "bench@bench-project.iam.gserviceaccount.com"}},
      .environment = environment,
      .scheduler = scheduler,
      .tasks = tasks,
      .network = network,
      .addresses = app::cloudLoggingAddresses(std::nullopt),
      .diagFolder = {},
      .console = {},
      .clock = [&now] { return now; },
      .deviceId = [] { return std::string("0123456789abcdef0123456789abcdef"); }});
  QCoro::Task<bool> setUp = sink->setup();
  app::LogFacility facility([&now] { return now; });
  app::LoggingService logging(facility);
  sink->forwardLogRecords(facility);
  // Every record, and those that only queued: a record that fills the batch
  // also starts its flush, which is no part of the listener's own path.
  corvane::bench::LatencySamples samples;
  corvane::bench::LatencySamples queuedOnly;
  for (auto _ : state) {
    now += std::chrono::seconds(1);
    const std::size_t before = sink->queuedCount();
    const auto start = corvane::bench::LatencySamples::Clock::now();
    logging.warning("Focus re-sync failed for jane.doe@example.org after 1234567 ms", "WindowFocusResync",
                    {.code = "focus_resync_failed", .context = {{"stage", "preferences"}, {"surface", "home"}},
                     .data = {{"attempt", std::int64_t{2}}}, .error = {}, .stackTrace = {}});
    const auto elapsed = samples.add_since(start);
    if (sink->queuedCount() > before) queuedOnly.add(elapsed);
  }
  benchmark::DoNotOptimize(sink->queuedCount());
  samples.report(state);
  queuedOnly.report(state, "queued_");
}
BENCHMARK(BM_WarningRecordThroughTheCloudListener)->Unit(benchmark::kMicrosecond);

}  // namespace
