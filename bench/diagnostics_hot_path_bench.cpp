// The diagnostics' costs on the hot threads: the capture thread handing one
// 10 ms block to the session recorder (its p99 over the run is reported as
// "p99_us"), and a warning logged on its own thread while crash reporting
// is live (the name test and the copy into the breadcrumb ring; the
// patterns run later, on the sender thread).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "base/log.h"
#include "base/log_sinks.h"
#include "corvane/diagnostics/crash_capture.h"
#include "corvane/diagnostics/crash_reporter.h"
#include "corvane/diagnostics/session_recorder.h"
#include "platform/tests/fakes/temp_dir.h"

namespace {

using namespace corvane;

// A disk that takes every write at once.
class DiscardingFile final : public RecordingFile {
 public:
  void write_at(std::uint64_t, std::span<const char>) override {}
  void close() override {}
};

void BM_CaptureThreadHandsABlockToTheRecorder(benchmark::State& state) {
  const platform::testing::TempDir dir;
  SessionRecorderOptions options;
  options.recordings_dir = dir.path();
  options.capture_rate_mode = true;
  options.open_file = [](const std::filesystem::path&) { return std::make_unique<DiscardingFile>(); };
  const std::unique_ptr<SessionRecorder> recorder = make_session_recorder(options);
  recorder->start("bench", 48000);
  const std::vector<std::int16_t> block(480, 1200);  // 10 ms at 48 kHz
  std::vector<double> micros;
  micros.reserve(1 << 20);
  for (auto _ : state) {
    const auto begin = std::chrono::steady_clock::now();
    recorder->write_raw(block, 48000);
    micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - begin).count());
  }
  recorder->stop();
  std::sort(micros.begin(), micros.end());
  if (!micros.empty()) state.counters["p99_us"] = micros[micros.size() * 99 / 100];
}
BENCHMARK(BM_CaptureThreadHandsABlockToTheRecorder)->Unit(benchmark::kMicrosecond);

class DiscardingSender final : public EnvelopeSender {
 public:
  HttpResponse send(const std::string&) override { return HttpResponse{200}; }
};

void BM_WarningRecordWhileCrashReportingIsLive(benchmark::State& state) {
  CrashReporter reporter(CrashScope{}, std::make_unique<DiscardingSender>());
  const auto sink = crash_log_sink(reporter);
  base::log::add_sink(sink);
  const base::log::Logger stt("corvane.stt");
  int attempt = 0;
  for (auto _ : state) stt.warning("STT reconnect attempt {} after {} ms", ++attempt, 250);
  base::log::remove_sink(sink);
}
BENCHMARK(BM_WarningRecordWhileCrashReportingIsLive)->Unit(benchmark::kMicrosecond);

}  // namespace
