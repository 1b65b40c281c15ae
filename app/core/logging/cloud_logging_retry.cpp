#include "app/core/logging/cloud_logging_retry.h"

#include "app/core/logging/logging_service.h"
#include "app/core/time/scheduler.h"

namespace app {

namespace {

constexpr std::string_view kTag = "ServiceLocator";

}  // namespace

void CloudLoggingRetry::schedule() { attemptLater(1, kStep); }

void CloudLoggingRetry::attemptLater(int number, std::chrono::seconds delay) {
  scheduler_.after(delay, [this, number] {
    if (sink_.disposed()) return;
    if (number > kAttempts) {
      logging_.error(
          "GCP logging failed after 3 retries — cloud logging is disabled for this session. Error: " +
              sink_.lastError(),
          kTag, {});
      return;
    }
    running_.emplace(attempt(number));
  });
}

QCoro::Task<> CloudLoggingRetry::attempt(int number) {
  bool ready = false;
  try {
    ready = co_await sink_.retrySetup();
  } catch (...) {
    ready = false;
  }
  if (sink_.disposed()) co_return;
  if (ready) {
    logging_.info("GCP logging recovered on retry attempt " + std::to_string(number), kTag);
    co_return;
  }
  attemptLater(number + 1, kStep * number);
}

}  // namespace app
