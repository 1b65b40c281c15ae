#pragma once
// How long the engine may wait for the provider client's run to end after
// asking it to stop. Every drain runs inside the run: the send drain, then
// either the cold stop (silence pad, response drain, the hold-back flush and
// the socket close) or the warm wait for segment_done, beside which the pad
// runs. A shorter wait cancels a drain still within its budget, before the
// flush has delivered the held words.
namespace corvane::assembly {

struct SttStopDurations {
  double send_drain_s = 1.0;
  // The paced length of the silence pad after stop.
  double stop_silence_pad_s = 2.8;
  double drain_s = 4.0;
  double warm_segment_done_s = 6.0;
  // How long a close waits for the proxy's closing handshake.
  double close_timeout_s = 0.5;
};

// The floor of every recognition client's stop wait.
inline constexpr double kMinStopTaskWaitS = 4.0;

// max(4.0, send drain + max(pad + response drain, warm wait) + close time).
double stop_task_wait_s(const SttStopDurations& durations);

}  // namespace corvane::assembly
