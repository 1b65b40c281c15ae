/*
 * Reads the stop timings from the environment within fixed ranges, caches them for the process,
 * and derives the silence chunk count and the total cold-stop wait from them.
 */
#include "corvane/stt/stop_timings.h"

#include <algorithm>
#include <cmath>

#include "corvane/config/config.h"

namespace corvane {

SttStopTimings read_stt_stop_timings() {
  const SttStopTimings defaults;
  // The send drain's poll interval has no variable and keeps its default.
  SttStopTimings timings;
  timings.send_drain_timeout_s = env_float("STT_SEND_DRAIN_TIMEOUT_S", defaults.send_drain_timeout_s, 0.0, 5.0);
  timings.stop_silence_pad_s = env_float("STT_STOP_SILENCE_PAD_S", defaults.stop_silence_pad_s, 0.0, 10.0);
  timings.drain_timeout_s = env_float("STT_DRAIN_TIMEOUT_S", defaults.drain_timeout_s, 0.0, 15.0);
  timings.warm_segment_done_timeout_s =
      env_float("STT_WARM_SEGMENT_DONE_TIMEOUT_S", defaults.warm_segment_done_timeout_s, 1.0, 15.0);
  return timings;
}

const SttStopTimings& stt_stop_timings() {
  // Initialised on the first call, thread-safely; later changes to the environment are not seen
  // here.
  static const SttStopTimings timings = read_stt_stop_timings();
  return timings;
}

std::int64_t silence_pad_chunks(double pad_s, std::int64_t chunk_ms) {
  // The 1 ms floor keeps a zero or negative chunk length from dividing by zero or turning the
  // count negative.
  const double chunk_s = std::max(static_cast<double>(chunk_ms) / 1000.0, 0.001);
  // nearbyint under the default rounding mode sends halves to the even one.
  return std::max<std::int64_t>(1, static_cast<std::int64_t>(std::nearbyint(pad_s / chunk_s)));
}

double cold_stop_wait_s(const SttStopTimings& timings, double close_timeout_s) {
  // With the defaults this is 1.0 + 2.8 + 4.0 = 7.8 s plus the close timeout.
  return timings.send_drain_timeout_s + timings.stop_silence_pad_s + timings.drain_timeout_s + close_timeout_s;
}

}  // namespace corvane
