#pragma once
// The session's pressure task: once per tick it asks a probe for a sample,
// judges it (PressureJudge) and hands every published change of level to a
// sink, which tells the app. It only observes; it never throttles, drops or
// reconfigures anything. Runs on the engine's loop.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "base/json_fwd.h"
#include "base/task_group.h"
#include "corvane/diagnostics/pipeline_pressure.h"

namespace platform::env {
class Environment;
}

namespace corvane {

// The monitor's ticks.
class PressureTicks {
 public:
  virtual ~PressureTicks() = default;
  // Returns at the next tick; throws the cancellation error when `token`
  // is cancelled first.
  virtual boost::asio::awaitable<void> next(base::CancelToken token) = 0;
};

// A tick every `period_s` seconds on the steady clock, each wait beginning
// when the previous tick has been handled.
std::unique_ptr<PressureTicks> steady_pressure_ticks(double period_s);

// The shortest tick: at or below zero the monitor would spin the loop it
// watches. A long one has no bound (the wait itself never overflows).
inline constexpr double MIN_PRESSURE_TICK_S = 0.1;

// The monitor's configuration, read once per engine process.
struct PressureMonitorSettings {
  PressureThresholds thresholds = {};
  double tick_s = DEFAULT_TICK_S;
  int escalate_after = ESCALATE_AFTER_TICKS;
  int recover_after = RECOVER_AFTER_TICKS;

  // PressureThresholds::from_env, PRESSURE_TICK_S (held to 0.1-60 s),
  // PRESSURE_ESCALATE_AFTER_TICKS and PRESSURE_RECOVER_AFTER_TICKS (at
  // least 1); an unset or unparsable value gives the default.
  static PressureMonitorSettings from_env(const platform::env::Environment& env);
};

class PipelinePressureMonitor {
 public:
  // Reads one sample of every stage: counters and short locks only.
  using Probe = std::function<PressureSample()>;
  // A published change with the sample of the tick that completed it.
  using Sink = std::function<void(const PressureTransition&, const PressureSample&)>;

  // `ticks` of the settings' period; the steady ones when null.
  // `monotonic_s` is the judge's clock. The tick is held to its range.
  PipelinePressureMonitor(Probe probe, Sink sink, std::function<double()> monotonic_s,
                          PressureMonitorSettings settings = {}, std::unique_ptr<PressureTicks> ticks = nullptr);

  // The published level.
  const std::string& state() const { return judge_.state(); }
  // At each pipeline start: the level back to ok, the roll-up emptied, the
  // transitions' clock restarted.
  void reset() { judge_.reset(); }
  // One sample, judgement and notification. A failing probe skips the tick
  // ("pressure probe failed", debug); so does a failing judge, logged as a
  // warning ("pressure judge failed") so it is not lost; a failing sink is
  // logged ("pressure transition sink failed", debug) and the change stays
  // published.
  std::optional<PressureTransition> tick();
  // Ticks until `token` is cancelled.
  boost::asio::awaitable<void> run(base::CancelToken token);
  // The judge's roll-up with this monitor's tick period.
  base::Json summary() const { return judge_.summary(tick_s_); }

 private:
  Probe probe_;
  Sink sink_;
  std::unique_ptr<PressureTicks> ticks_;
  double tick_s_;
  PressureJudge judge_;
};

}  // namespace corvane
