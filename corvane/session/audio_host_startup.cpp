#include "corvane/session/audio_host_startup.h"

#include <utility>

#include "base/log.h"

namespace corvane {

namespace {

const base::log::Logger& logger() {
  static const base::log::Logger log("corvane.engine");
  return log;
}

// The wait holds copies, not the start-up: the event's state is shared.
boost::asio::awaitable<void> wait_on(base::AsyncEvent done, std::chrono::milliseconds bound, std::string command) {
  if (done.is_set()) co_return;
  logger().debug("{} waits for the audio host to finish initialising", command);
  const bool ended = co_await done.wait(std::chrono::duration_cast<base::SteadyDuration>(bound));
  if (!ended) {
    logger().warning("The audio host did not finish initialising within {} ms; {} goes ahead without it",
                     bound.count(), command);
  }
}

}  // namespace

AudioHostStartup::AudioHostStartup(LoopPost post_to_loop, std::chrono::milliseconds bound)
    : post_(std::move(post_to_loop)), bound_(bound) {}

void AudioHostStartup::begin() { done_.clear(); }

void AudioHostStartup::finish() {
  post_([done = done_]() mutable { done.set(); });
}

boost::asio::awaitable<void> AudioHostStartup::wait_for(std::string command) const {
  return wait_on(done_, bound_, std::move(command));
}

}  // namespace corvane
