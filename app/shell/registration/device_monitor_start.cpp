/*
 * Runs the monitor's start under a time limit and turns the outcome into one log line, so the
 * caller can await it without handling errors.
 */
#include "app/shell/registration/device_monitor_start.h"

#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "app/core/logging/logging_service.h"
#include "app/core/time/bounded_wait.h"
#include "base/failure.h"

namespace app {

QCoro::Task<> startDeviceMonitor(AudioDeviceMonitor& monitor, Scheduler& scheduler, LoggingService& logging,
                                 std::chrono::milliseconds bound) {
  // Shared with the listing, which may answer after this has returned.
  auto count = std::make_shared<std::size_t>(0);
  // Named, not a temporary of the co_await: g++ 12 destroys those twice.
  std::function<QCoro::Task<>()> listing = [&monitor, count]() -> QCoro::Task<> { *count = co_await monitor.start(); };
  // The listing holds the monitor by reference and may still be running after a time-out, so the
  // monitor must outlive it.
  const BoundedResult result = co_await awaitWithin(std::move(listing), scheduler, bound);

  constexpr std::string_view kTag = "AudioDeviceMonitor";
  if (result.ok()) {
    logging.debug("Initialized with " + std::to_string(*count) + " devices", kTag);
    co_return;
  }
  // duration_cast cuts off fractions, so a bound of 1500 ms is reported as 1 s and one below a
  // second as 0 s.
  const std::string reason =
      result.timedOut
          ? "the device listing did not answer within " +
                std::to_string(std::chrono::duration_cast<std::chrono::seconds>(bound).count()) + " s"
          : base::failure_message(result.error);
  logging.warning("Failed to initialize device list: " + reason, kTag,
                  {.code = {}, .context = {}, .data = {}, .error = result.error, .stackTrace = {}});
}

}  // namespace app
