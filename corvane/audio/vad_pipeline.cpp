#include "corvane/audio/vad_pipeline.h"

#include "base/log.h"

namespace corvane {

namespace {
const base::log::Logger& logger() {
  static const base::log::Logger log("corvane.vad");
  return log;
}
}  // namespace

void NullVadPipeline::load_model() {
  logger().info("No voice-activity model runtime in this build: pause detection is off");
}

boost::asio::awaitable<void> NullVadPipeline::run(base::CancelToken token) {
  const base::AsyncEvent never;
  co_await never.wait(std::nullopt, std::move(token));
}

}  // namespace corvane
