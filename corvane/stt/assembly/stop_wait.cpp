#include "corvane/stt/assembly/stop_wait.h"

#include <algorithm>

namespace corvane::assembly {

double stop_task_wait_s(const SttStopDurations& d) {
  const double response = std::max(d.stop_silence_pad_s + d.drain_s, d.warm_segment_done_s);
  return std::max(kMinStopTaskWaitS, d.send_drain_s + response + d.close_timeout_s);
}

}  // namespace corvane::assembly
