/*
 * Drives the pressure judge from a coroutine: wait for a tick, take a sample from the probe, judge
 * it, and pass a published change to the sink. Everything after the wait runs without suspending,
 * so a slow probe or sink holds up the loop. The judge holds the level and the totals; the monitor
 * adds the period that turns tick counts into seconds.
 */
#include "corvane/diagnostics/pressure_monitor.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <utility>

#include "base/duration.h"
#include "base/failure.h"
#include "base/json.h"
#include "base/log.h"
#include "corvane/config/config.h"

namespace corvane {
namespace {

const base::log::Logger& logger() {
  static const base::log::Logger log("corvane.pipeline_pressure");
  return log;
}

class SteadyTicks final : public PressureTicks {
 public:
  explicit SteadyTicks(double period_s) : period_s_(period_s) {}
  boost::asio::awaitable<void> next(base::CancelToken token) override {
    co_await base::sleep_for(base::seconds(period_s_), std::move(token));
  }

 private:
  double period_s_;
};

}  // namespace

std::unique_ptr<PressureTicks> steady_pressure_ticks(double period_s) {
  return std::make_unique<SteadyTicks>(period_s);
}

PressureMonitorSettings PressureMonitorSettings::from_env(const platform::env::Environment& env) {
  PressureMonitorSettings settings;
  settings.thresholds = PressureThresholds::from_env(env);
  settings.tick_s = env_float(env, "PRESSURE_TICK_S", DEFAULT_TICK_S, MIN_PRESSURE_TICK_S);
  // The upper bound keeps the cast to int from changing the value.
  settings.escalate_after = static_cast<int>(env_int(env, "PRESSURE_ESCALATE_AFTER_TICKS", ESCALATE_AFTER_TICKS, 1,
                                                     std::numeric_limits<int>::max()));
  settings.recover_after = static_cast<int>(env_int(env, "PRESSURE_RECOVER_AFTER_TICKS", RECOVER_AFTER_TICKS, 1,
                                                    std::numeric_limits<int>::max()));
  return settings;
}

PipelinePressureMonitor::PipelinePressureMonitor(Probe probe, Sink sink, std::function<double()> monotonic_s,
                                                 PressureMonitorSettings settings, std::unique_ptr<PressureTicks> ticks)
    : probe_(std::move(probe)),
      sink_(std::move(sink)),
      tick_s_(std::max(settings.tick_s, MIN_PRESSURE_TICK_S)),
      judge_(std::move(monotonic_s), settings.thresholds, settings.escalate_after, settings.recover_after) {
  // Set in the body because ticks_ is declared before tick_s_ and would be initialised while the
  // period was still unset. summary() uses tick_s_ even when the caller supplies the ticks.
  ticks_ = ticks ? std::move(ticks) : steady_pressure_ticks(tick_s_);
}

std::optional<PressureTransition> PipelinePressureMonitor::tick() {
  PressureSample sample;
  try {
    sample = probe_();
  } catch (const std::exception&) {
    logger().debug("pressure probe failed\n{}", base::describe_failure(std::current_exception()));
    // Returns before the judge is touched, so degraded, failed probe, degraded still makes a
    // streak of two.
    return std::nullopt;
  }
  // A failing judge ends the monitor's run for the session.
  const std::optional<PressureTransition> transition = judge_.observe(sample);
  if (!transition) return std::nullopt;
  try {
    // The sink may be empty. The judge has already changed level, so a sink that throws neither
    // undoes the transition nor receives it again.
    if (sink_) sink_(*transition, sample);
  } catch (const std::exception&) {
    logger().debug("pressure transition sink failed\n{}", base::describe_failure(std::current_exception()));
  }
  return transition;
}

boost::asio::awaitable<void> PipelinePressureMonitor::run(base::CancelToken token) {
  for (;;) {
    // Waiting first puts the first sample one tick after the start, and cancellation leaves the
    // loop by an exception from here.
    co_await ticks_->next(token);
    tick();
  }
}

}  // namespace corvane
