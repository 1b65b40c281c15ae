// The engine's loop-lag and pressure monitors: the pressure probe over the
// session's stages and its sink, which logs a published change and sends it
// as `pipeline.pressure`. Both read their settings once per engine process.
#include "corvane/session/audio_feed.h"
#include "corvane/session/engine_impl.h"
#include "platform/env/environment.h"

namespace corvane {

void Corvane::Impl::build_pressure_monitor() {
  const platform::env::Environment& env = platform::env::process_environment();
  reporting.loop_lag = std::make_unique<EventLoopLagMonitor>(LoopLagSettings::from_env(env));
  PressureProbeSources sources;
  sources.loop_lag_p95_ms = [this] { return reporting.loop_lag->recent_p95_ms(); };
  sources.vad_latency_p95_ms = [this] { return audio.vad_pipeline->inference_latency_p95_ms(); };
  sources.stt_backlog_seconds = [this] { return audio.ring_buffer.stt_backlog_seconds(); };
  sources.stt_dropped_ms_total = [this] { return audio.ring_buffer.stt_dropped_ms_total(); };
  sources.active_krisp_stats = [this]() -> std::optional<JsonValue> {
    if (!audio.krisp_nc || !audio.mic->krisp_active()) return std::nullopt;
    return JsonValue(audio.krisp_nc->stats());
  };
  auto probe = [this, sources = std::move(sources)] {
    return sample_pipeline_pressure(sources, audio.ingest_view.get(), reporting.pressure_deltas);
  };
  auto sink = [this](const PressureTransition& transition, const PressureSample& sample) {
    report_pressure_transition(transition, sample, session.session_id,
                               [this](std::string_view state, const std::vector<std::string>& reasons,
                                      const base::Json& metrics, std::int64_t at_ms) {
                                 event_bus->emit_pipeline_pressure(state, reasons, metrics, at_ms);
                               });
  };
  std::unique_ptr<PressureTicks> ticks = services.make_pressure_ticks ? services.make_pressure_ticks() : nullptr;
  reporting.pressure_monitor = std::make_unique<PipelinePressureMonitor>(
      std::move(probe), std::move(sink), services.monotonic_s, PressureMonitorSettings::from_env(env),
      std::move(ticks));
}

void Corvane::Impl::restart_pressure_watch() {
  reporting.loop_lag->reset();
  reporting.pressure_deltas.reset();
  reporting.pressure_monitor->reset();
}

}  // namespace corvane
