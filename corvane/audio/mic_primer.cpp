#include "corvane/audio/mic_primer.h"

#include "base/json.h"
#include "base/log.h"
#include "base/text_forms.h"
#include "corvane/audio/mic_capture_interface.h"
#include "corvane/audio/ring_buffer.h"

namespace corvane::audio {

namespace {

const base::log::Logger& logger() {
  static const base::log::Logger log("corvane.audio.capture_primer");
  return log;
}

base::Json prime_result(bool success, bool warm_resume, bool already_running) {
  base::Json result = base::Json::object();
  result["success"] = success;
  result["warm_resume"] = warm_resume;
  result["already_running"] = already_running;
  return result;
}

}  // namespace

base::Json MicCapturePrimer::prime() {
  if (mic_.is_running()) {
    logger().info("mic_prime_capture skipped reason=already_running");
    return prime_result(true, false, true);
  }
  ring_.reset();
  mic_.start();
  const bool running = mic_.is_running();
  logger().info("mic_prime_capture ok running={} warm_held={}", base::bool_text(running),
                base::bool_text(mic_.is_warm_held()));
  return prime_result(running, running, false);
}

}  // namespace corvane::audio
