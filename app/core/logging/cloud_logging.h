#pragma once
// The cloud-logging sink as the module uses it: set up once (a token
// request), ready or not, its last set-up error, the app-version label and
// the hand-over of the facility's records. The program's sink is
// GCPLogging (gcp_logging.h), with or without a credential; the null form
// never becomes ready and drops what it is given.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <string>
#include <utility>

#include <qcoro/qcorotask.h>

#include "app/core/logging/cloud_logging_retry.h"
#include "base/json.h"

namespace app {

class ConsoleLogger;
class LogFacility;
class Scheduler;

class CloudLogging : public CloudLogSink {
 public:
  virtual bool ready() const = 0;
  // The first set-up; true when ready afterwards. An error of the set-up
  // itself is written to the console and thrown on.
  virtual QCoro::Task<bool> setUp() = 0;
  virtual void forwardLogRecords(LogFacility& facility) = 0;
  // The early start-up's console logger's output becomes entries too
  // (forwardConsoleLoggerOutput).
  virtual void forwardConsoleOutput(ConsoleLogger& console) = 0;
  virtual void setAppVersion(std::string version) = 0;
  // The labels of who is signed in: the operator, and during an
  // impersonation the impersonated account (none clears a pair).
  virtual void setIdentity(std::optional<std::string> email, std::optional<std::int64_t> accountId) = 0;
  virtual void setImpersonatedIdentity(std::optional<std::string> email, std::optional<std::int64_t> accountId) = 0;
  // The dictation session that entries queued from now on belong to
  // ("dareduziv_session_uuid"); none once it is no longer tracked.
  virtual void setDictationSession(std::optional<std::string> uuid) = 0;
  // A label every entry queued from now on carries while it is set: the
  // dictation target's mode ("text_target_mode"), the MEDITECH extension's
  // build ("meditech_extension_build"). None removes it.
  virtual void setTargetLabel(std::string_view key, std::optional<std::string> value) = 0;
  // At logout: entries queued from now on carry neither pair of identity
  // labels; the session, version and target labels stay.
  virtual void clearUserContext() {
    setIdentity(std::nullopt, std::nullopt);
    setImpersonatedIdentity(std::nullopt, std::nullopt);
  }
  // The periodic flush of queued entries (every 5 s), started by a
  // successful set-up; a second start replaces the first timer.
  virtual void startBatchTimer() = 0;

  // The pieces of the final dispose (disposeCloudLogging).
  virtual void stopPeriodicFlush() = 0;
  virtual QCoro::Task<> flushQueued() = 0;
  virtual std::size_t queuedCount() const = 0;
  // The sink's own diagnostic line ("[GCPLogging] " on the console and its
  // diagnostics file).
  virtual void diagnostic(std::string_view line) = 0;
  // Closes its HTTP client; from then on it is disposed.
  virtual void close() = 0;
};

inline constexpr std::chrono::milliseconds kFinalFlushBound{1500};

// The quit's dispose: one final flush within 1500 ms (past it the queued
// entries are dropped with the DISPOSE line), then the client closed.
QCoro::Task<> disposeCloudLogging(CloudLogging& sink, Scheduler& scheduler);

// The periodic flush a sink keeps: at most one timer at a time on the
// scheduler's clock; start replaces a running one, stop ends it, and a tick
// after its owner is gone does nothing.
class PeriodicFlushTimer {
 public:
  static constexpr std::chrono::milliseconds kPeriod{5000};

  PeriodicFlushTimer(Scheduler& scheduler, std::function<void()> flush);
  ~PeriodicFlushTimer() { stop(); }
  PeriodicFlushTimer(const PeriodicFlushTimer&) = delete;
  PeriodicFlushTimer& operator=(const PeriodicFlushTimer&) = delete;

  void start();
  void stop() { ++*generation_; running_ = false; }
  bool running() const { return running_; }

 private:
  void arm(std::uint64_t generation);

  Scheduler& scheduler_;
  std::function<void()> flush_;
  std::shared_ptr<std::uint64_t> generation_ = std::make_shared<std::uint64_t>(0);
  bool running_ = false;
};

// A sink that never becomes ready; `reason` says why, as its last error.
class NullCloudLogging final : public CloudLogging {
 public:
  explicit NullCloudLogging(std::string reason = {}) : reason_(std::move(reason)) {}
  bool ready() const override { return false; }
  QCoro::Task<bool> setUp() override { co_return false; }
  QCoro::Task<bool> retrySetup() override { co_return false; }
  std::string lastError() const override { return reason_; }
  bool disposed() const override { return disposed_; }
  void forwardLogRecords(LogFacility&) override {}
  void forwardConsoleOutput(ConsoleLogger&) override {}
  void setAppVersion(std::string) override {}
  void setIdentity(std::optional<std::string>, std::optional<std::int64_t>) override {}
  void setImpersonatedIdentity(std::optional<std::string>, std::optional<std::int64_t>) override {}
  void setDictationSession(std::optional<std::string>) override {}
  void setTargetLabel(std::string_view, std::optional<std::string>) override {}
  void startBatchTimer() override {}
  void stopPeriodicFlush() override {}
  QCoro::Task<> flushQueued() override { co_return; }
  std::size_t queuedCount() const override { return 0; }
  void diagnostic(std::string_view) override {}
  void close() override { disposed_ = true; }

 private:
  std::string reason_;
  bool disposed_ = false;
};

// Where the service-account credential comes from (built in, else a file
// beside the program). Never fails: none when there is nothing readable.
using CloudCredentialLoader = std::function<QCoro::Task<std::optional<base::Json>>()>;
// Makes the sink for a project, with the credential or without one.
using CloudLoggingFactory =
    std::function<std::shared_ptr<CloudLogging>(const std::string& projectId, std::optional<base::Json> credential)>;

}  // namespace app
