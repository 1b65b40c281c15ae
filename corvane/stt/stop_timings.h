#pragma once
// The timing of a recognition client's stop: how long the audio queued
// before the stop may take to leave, the trailing silence that lets the
// recogniser end the open turn by itself, how long the trailing transcripts
// are awaited, and the warm stop's wait for the proxy's segment_done.
#include <cstdint>

namespace corvane {

struct SttStopTimings {
  // Cap of the send drain.
  double send_drain_timeout_s = 1.0;
  // How often the send drain looks at the ring.
  double send_drain_poll_s = 0.02;
  // Silence sent after the stop; 0 sends none.
  double stop_silence_pad_s = 2.8;
  // The response drain; 0 skips the wait but not the flush.
  double drain_timeout_s = 4.0;
  double warm_segment_done_timeout_s = 6.0;

  bool operator==(const SttStopTimings&) const = default;
};

// STT_SEND_DRAIN_TIMEOUT_S (0 to 5), STT_STOP_SILENCE_PAD_S (0 to 10),
// STT_DRAIN_TIMEOUT_S (0 to 15) and STT_WARM_SEGMENT_DONE_TIMEOUT_S (1 to
// 15), read now; an unset or unreadable value keeps its default.
SttStopTimings read_stt_stop_timings();
// The same, read once for the process.
const SttStopTimings& stt_stop_timings();

// Chunks of `chunk_ms` that make up a pad of `pad_s`: at least one, the
// nearest whole number, a half to the even one (28 at 100 ms for 2.8 s).
std::int64_t silence_pad_chunks(double pad_s, std::int64_t chunk_ms);

// The longest a cold stop takes: the send drain, the pad and the response
// drain, then the socket's closing handshake.
double cold_stop_wait_s(const SttStopTimings& timings, double close_timeout_s);

}  // namespace corvane
