#pragma once
// The background retries of a cloud-logging sink whose first set-up failed:
// three more attempts, 10 s after the failure and then after waits of 10,
// 20 and 30 s, and a final error when none succeeded. Once the quit has
// disposed the sink, no attempt or line follows.
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

namespace app {

class LoggingService;
class Scheduler;

// What the retries need of the sink.
class CloudLogSink {
 public:
  virtual ~CloudLogSink() = default;
  // Runs the set-up again (never overlapping another); true when ready.
  virtual QCoro::Task<bool> retrySetup() = 0;
  virtual std::string lastError() const = 0;
  virtual bool disposed() const = 0;
};

class CloudLoggingRetry {
 public:
  static constexpr int kAttempts = 3;
  static constexpr std::chrono::seconds kStep{10};

  CloudLoggingRetry(CloudLogSink& sink, LoggingService& logging, Scheduler& scheduler)
      : sink_(sink), logging_(logging), scheduler_(scheduler) {}
  CloudLoggingRetry(const CloudLoggingRetry&) = delete;
  CloudLoggingRetry& operator=(const CloudLoggingRetry&) = delete;

  // scheduleCloudLoggingRetry: returns at once.
  void schedule();

 private:
  void attemptLater(int attempt, std::chrono::seconds delay);
  QCoro::Task<> attempt(int attempt);

  CloudLogSink& sink_;
  LoggingService& logging_;
  Scheduler& scheduler_;
  std::optional<QCoro::Task<>> running_;
};

}  // namespace app
