#pragma once
// What the session stop, its finalisation and the session time limits use of
// the per-session objects that other components own: the recognition client,
// the emit watchdog, the turn-timing tracker and the press's cut-mark
// counters. Each is a narrow view; the owning component implements it (or a
// small adapter does).
#include <cstdint>
#include <optional>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "base/json_fwd.h"
#include "corvane/commit/commit_emit_gate.h"
#include "corvane/commit/turn_timing_view.h"
#include "corvane/stt/stt_latency_telemetry.h"

namespace corvane {

// The recognition client of one session, as its stop sees it. The defaults
// are those of a client that does not offer the operation.
class RecognitionClientView {
 public:
  virtual ~RecognitionClientView() = default;

  // Asks the client's run loop to stop after its drain window; returns at
  // once. Every client answers it.
  virtual void request_stop() = 0;
  // True for the sync-slice client, which posts closed audio slices.
  virtual bool uses_sync_slices() const { return false; }
  // The client's own stop-drain budget in seconds; absent when it has none.
  virtual std::optional<double> stop_task_wait_s() const { return std::nullopt; }
  // Releases words the provider still holds back for a turn end that the
  // stop cut off. Must run after the response drain.
  virtual void flush_holdback_on_stop() {}
  // Absent until the client opened its proxy session, or for a client
  // without telemetry.
  virtual std::optional<SttLatencyFigures> latency_telemetry() const { return std::nullopt; }
  // Monotonic seconds when the sync-slice closer last heard audio that was
  // not quiet; absent (or 0) when there is no reading.
  virtual std::optional<double> last_activity_monotonic() const { return std::nullopt; }
};

// How long the stop waits for the recognition task's drain, for every kind
// of client: the client's own budget when it gives a usable one (0
// included), else `fallback_s`.
inline constexpr double kDefaultSttStopWaitS = 4.0;
double stt_stop_wait_s(const RecognitionClientView* client, double fallback_s = kDefaultSttStopWaitS);

// One press's cut-mark counters for its session statistics.
class CutMarkPressStatsView {
 public:
  virtual ~CutMarkPressStatsView() = default;
  // A new map: the counters by mark and action plus "seam_mark_prepended".
  virtual base::Json as_dict() const = 0;
};

}  // namespace corvane
