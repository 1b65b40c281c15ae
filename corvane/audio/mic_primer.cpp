#include "corvane/audio/mic_primer.h"

#include "base/json.h"
#include "base/log.h"
#include "base/text_forms.h"
#include "corvane/audio/mic_capture_interface.h"
#include "corvane/audio/ring_buffer.h"

namespace corvane::audio {

namespace {
const base::log::Logger& logger() {
  static const base::log::Logger log("corvane.mic_capture");
  return log;
}
}  // namespace

base::Json MicCapturePrimer::prime() {
  base::Json result = base::Json::object();
  if (mic_.is_running()) {
    logger().info("mic_prime_capture skipped reason=already_running");
    result["success"] = true;
    result["warm_resume"] = false;
    result["already_running"] = true;
    return result;
  }
  const bool warm_held = mic_.is_warm_held();
  ring_.reset();
  mic_.start();
  const bool running = mic_.is_running();
  logger().info("mic_prime_capture ok running={} warm_held={}", base::bool_text(running), base::bool_text(warm_held));
  result["success"] = running;
  result["warm_resume"] = running;
  result["already_running"] = false;
  return result;
}

}  // namespace corvane::audio
