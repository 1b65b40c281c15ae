#include "corvane/session/audio_feed.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "base/json.h"
#include "base/log.h"
#include "corvane/config/engine_log.h"
#include "corvane/diagnostics/session_recording.h"

namespace corvane {
namespace {

using engine_log::logger;

std::optional<double> number_at(const base::Json& map, const char* key) {
  if (!map.is_object()) return std::nullopt;
  const auto it = map.find(key);
  if (it == map.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

std::string upper(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return out;
}

}  // namespace

AmplitudeReading measure_amplitude(std::span<const std::int16_t> chunk, double gain) {
  if (chunk.empty()) return {};
  double sum_squares = 0.0;
  double peak = 0.0;
  for (const std::int16_t raw : chunk) {
    const double sample = static_cast<double>(raw) / 32768.0;
    sum_squares += sample * sample;
    peak = std::max(peak, std::abs(sample));
  }
  const double rms = std::sqrt(sum_squares / static_cast<double>(chunk.size()));
  return {std::min(1.0, rms * gain), std::min(1.0, peak * gain)};
}

std::optional<AmplitudeReading> AmplitudeMeter::on_chunk(std::span<const std::int16_t> chunk) {
  ++skip_;
  if (skip_ < every_n_) return std::nullopt;
  skip_ = 0;
  return measure_amplitude(chunk, gain_);
}

PressureSample sample_pipeline_pressure(const PressureProbeSources& sources, const PhoneAudioIngestView* ingest,
                                        CounterDeltas& deltas) {
  const PhoneAudioIngestView* running_ingest = ingest && ingest->is_running() ? ingest : nullptr;
  std::optional<JsonValue> krisp;
  if (sources.active_krisp_stats) krisp = sources.active_krisp_stats();

  PressureSample sample;
  sample.loop_lag_p95_ms = sources.loop_lag_p95_ms ? sources.loop_lag_p95_ms() : 0.0;
  sample.stt_backlog_s = sources.stt_backlog_seconds ? sources.stt_backlog_seconds() : 0.0;
  sample.stt_dropped_ms_delta =
      deltas.delta("stt_dropped_ms", sources.stt_dropped_ms_total ? sources.stt_dropped_ms_total() : 0);
  if (running_ingest) {
    sample.ingest_queue_depth = running_ingest->queue_depth();
    sample.ingest_queue_capacity = running_ingest->queue_capacity();
    sample.ingest_dropped_delta = deltas.delta("ingest_dropped", running_ingest->dropped_chunks());
  }
  if (sources.vad_latency_p95_ms) sample.vad_latency_p95_ms = sources.vad_latency_p95_ms();
  if (krisp) {
    sample.krisp_process_ms_avg = number_at(krisp->get(), "process_ms_avg");
    sample.krisp_frame_ms = number_at(krisp->get(), "frame_duration_ms").value_or(0.0);
  }
  return sample;
}

void report_pressure_transition(const PressureTransition& transition, const PressureSample& sample,
                                std::string_view session_id, const EmitPipelinePressure& emit) {
  std::string reasons;
  for (const std::string& reason : transition.reasons) {
    if (!reasons.empty()) reasons += "; ";
    reasons += reason;
  }
  if (transition.reasons.empty()) reasons = "all stages within budget";
  logger().log(transition.state == "ok" ? base::log::Level::info : base::log::Level::warning,
               "Pipeline pressure {}: {} (session_id={}, t+{}ms)", upper(transition.state), reasons, session_id,
               transition.at_ms);
  if (emit) emit(transition.state, transition.reasons, as_metrics(sample), transition.at_ms);
}

AudioFeed::AudioFeed(Hooks hooks, double amplitude_gain, int every_n)
    : hooks_(std::move(hooks)), meter_(amplitude_gain, every_n) {}

void AudioFeed::on_raw_audio(std::span<const std::int16_t> chunk, std::int64_t sample_rate) {
  if (hooks_.recorder && hooks_.recorder->is_recording()) hooks_.recorder->write_raw(chunk, sample_rate);
}

void AudioFeed::on_audio_chunk(std::span<const std::int16_t> chunk) {
  if (hooks_.recorder && hooks_.recorder->is_recording()) hooks_.recorder->write(chunk);
  const std::optional<AmplitudeReading> reading = meter_.on_chunk(chunk);
  if (reading && hooks_.submit_amplitude) hooks_.submit_amplitude(reading->rms, reading->peak);
}

void AudioFeed::on_websocket_audio_bytes(std::span<const std::uint8_t> data) {
  if (!hooks_.ingest) return;
  if (!(hooks_.use_websocket_audio && hooks_.use_websocket_audio())) return;
  if (!(hooks_.pipeline_running && hooks_.pipeline_running())) return;
  hooks_.ingest->submit(data);
}

}  // namespace corvane
