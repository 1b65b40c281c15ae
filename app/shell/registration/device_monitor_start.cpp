#include "app/shell/registration/device_monitor_start.h"

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "app/core/logging/logging_service.h"
#include "app/core/time/scheduler.h"
#include "base/failure.h"

namespace app {

namespace {

// The listing against the clock: whichever ends first wakes the waiter.
struct Race {
  std::optional<std::size_t> count;
  std::exception_ptr error;
  bool timed_out = false;
  bool decided = false;
  std::coroutine_handle<> waiter;

  void decide() {
    if (decided) return;
    decided = true;
    if (waiter) std::exchange(waiter, {}).resume();
  }
};

struct RaceAwaiter {
  std::shared_ptr<Race> race;
  bool await_ready() noexcept { return race->decided; }
  void await_suspend(std::coroutine_handle<> waiter) { race->waiter = waiter; }
  void await_resume() noexcept {}
};

QCoro::Task<> runListing(AudioDeviceMonitor& monitor, std::shared_ptr<Race> race) {
  try {
    const std::size_t count = co_await monitor.start();
    if (!race->decided) race->count = count;
  } catch (...) {
    if (!race->decided) race->error = std::current_exception();
  }
  race->decide();
}

}  // namespace

QCoro::Task<> startDeviceMonitor(AudioDeviceMonitor& monitor, Scheduler& scheduler, LoggingService& logging,
                                 std::chrono::milliseconds bound) {
  auto race = std::make_shared<Race>();
  scheduler.after(bound, [race] {
    if (race->decided) return;
    race->timed_out = true;
    race->decide();
  });
  // Not owned by the race: a listing that never answers keeps only its own
  // frame, which ends itself whenever the listing does.
  QCoro::Task<> listing = runListing(monitor, race);
  RaceAwaiter awaiter{race};
  co_await awaiter;

  constexpr std::string_view kTag = "AudioDeviceMonitor";
  if (race->count) {
    logging.debug("Initialized with " + std::to_string(*race->count) + " devices", kTag);
    co_return;
  }
  const std::string reason =
      race->timed_out
          ? "the device listing did not answer within " +
                std::to_string(std::chrono::duration_cast<std::chrono::seconds>(bound).count()) + " s"
          : base::failure_message(race->error);
  logging.warning("Failed to initialize device list: " + reason, kTag,
                  {.code = {}, .context = {}, .data = {}, .error = race->error, .stackTrace = {}});
}

}  // namespace app
