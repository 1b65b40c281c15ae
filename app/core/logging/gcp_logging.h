#pragma once
// GCPLogging: the module's cloud-logging client. It signs in as a service
// account (an RS256 assertion traded for an access token at the token
// endpoint, the token kept until 5 minutes before its hour ends), queues
// the entries built from the facility's records and sends them to the
// entries:write method in batches: every 5 s, or as soon as 100 are
// waiting. Its own progress goes to the console and to
// gcp_logging_diag.log, never through the facility it serves. The private
// key, the assertion and the token appear in no line it writes.
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/core/http/http_client.h"
#include "app/core/logging/cloud_log_entries.h"
#include "app/core/logging/cloud_logging.h"
#include "app/core/logging/console_logger.h"
#include "app/core/time/fifo_turn.h"
#include "base/secret.h"

class QNetworkAccessManager;

namespace app {

class AppEnvironment;
class DetachedTasks;
class LogFacility;
class Scheduler;

// Where the token and the entries go: Google's published addresses, or,
// under a loopback backend override (the development proxy), "/token" and
// "/v2/entries:write" on that origin.
struct CloudLoggingAddresses {
  std::string tokenUrl;
  std::string entriesUrl;
};
CloudLoggingAddresses cloudLoggingAddresses(const std::optional<std::string>& loopbackOrigin);

inline constexpr std::string_view kCloudLogName = "ovelin-dictation";
inline constexpr std::string_view kLoggingWriteScope = "https://www.googleapis.com/auth/logging.write";
inline constexpr std::string_view kCloudLoggingDiagFile = "gcp_logging_diag.log";

// Takes the entries the record listener makes.
class CloudEntryWriter {
 public:
  virtual ~CloudEntryWriter() = default;
  // labels and payload are JSON objects, none when empty.
  virtual void writeLog(ConsoleLevel severity, std::string message, std::optional<base::Json> labels,
                        std::optional<base::Json> payload) = 0;
};

// forwardConsoleLoggerOutput: one event of the console logger as one
// entry, its lines joined with "\n", without labels or payload; in
// production a debug event is not sent.
void forwardConsoleLoggerOutput(CloudEntryWriter& writer, bool production, const ConsoleOutput& output);

// The listener on the facility's records: in production only INFO and
// above; warnings and errors de-duplicated by level and failure signature
// (an unclassified one by its normalised text as well).
// Never throws into the logging: a record it cannot turn into an entry is
// dropped.
class CloudRecordListener final : public LogSink {
 public:
  using Clock = std::function<std::chrono::system_clock::time_point()>;
  CloudRecordListener(std::weak_ptr<CloudEntryWriter> writer, bool production, Clock clock)
      : writer_(std::move(writer)), production_(production), clock_(std::move(clock)) {}
  void publish(const LogRecord& record) override;

 private:
  std::weak_ptr<CloudEntryWriter> writer_;
  bool production_;
  Clock clock_;
  FailureDeduper deduper_;
};

struct GcpLoggingDeps {
  std::string projectId;
  std::optional<base::Json> credentials;
  const AppEnvironment& environment;
  Scheduler& scheduler;
  DetachedTasks& tasks;
  QNetworkAccessManager& network;
  CloudLoggingAddresses addresses;
  // The folder of gcp_logging_diag.log; empty: the console only.
  std::filesystem::path diagFolder;
  // One console line.
  std::function<void(std::string_view)> console;
  std::function<std::chrono::system_clock::time_point()> clock = [] { return std::chrono::system_clock::now(); };
  // The device id; the host's when empty.
  std::function<std::string()> deviceId = {};
};

class GCPLogging final : public CloudLogging,
                         public CloudEntryWriter,
                         public std::enable_shared_from_this<GCPLogging> {
 public:
  static constexpr std::size_t kBatchSize = 100;
  static constexpr std::size_t kRequeueOnTokenFailure = 50;
  static constexpr std::chrono::minutes kTokenMargin{5};
  static constexpr std::chrono::hours kTokenLifetime{1};
  static constexpr std::chrono::milliseconds kHttpTimeout{5000};

  explicit GCPLogging(GcpLoggingDeps deps);
  ~GCPLogging() override;

  // The set-up under its lock; true when set up (a second call after a
  // success returns at once).
  QCoro::Task<bool> setup();
  QCoro::Task<std::optional<base::Secret>> getAccessToken();
  QCoro::Task<> flush();
  void writeLog(ConsoleLevel severity, std::string message, std::optional<base::Json> labels,
                std::optional<base::Json> payload) override;
  // The entry as a value: its text (below) read back.
  base::Json buildEntry(ConsoleLevel severity, const std::string& message, const std::optional<base::Json>& labels,
                        const std::optional<base::Json>& payload) const;
  // The entry as the text it is sent as, written straight from its parts.
  std::string entryText(ConsoleLevel severity, const std::string& message, const std::optional<base::Json>& labels,
                        const std::optional<base::Json>& payload) const;
  void diag(std::string_view text);

  // CloudLogging.
  bool ready() const override { return isSetup_; }
  QCoro::Task<bool> setUp() override;
  QCoro::Task<bool> retrySetup() override { return setup(); }
  std::string lastError() const override { return lastSetupError_.value_or(""); }
  bool disposed() const override { return closed_; }
  void forwardLogRecords(LogFacility& facility) override;
  void forwardConsoleOutput(ConsoleLogger& console) override;
  void setAppVersion(std::string version) override { appVersion_ = std::move(version); }
  void setIdentity(std::optional<std::string> email, std::optional<std::int64_t> accountId) override;
  void setImpersonatedIdentity(std::optional<std::string> email, std::optional<std::int64_t> accountId) override;
  void setDictationSession(std::optional<std::string> uuid) override { dictationSession_ = std::move(uuid); }
  void setTargetLabel(std::string_view key, std::optional<std::string> value) override;
  void startBatchTimer() override { flushTimer_.start(); }
  void stopPeriodicFlush() override { flushTimer_.stop(); }
  QCoro::Task<> flushQueued() override;
  std::size_t queuedCount() const override { return queue_.size(); }
  void diagnostic(std::string_view line) override { diag(line); }
  // Disposed: nothing more is queued or sent, and a request still in
  // flight (the final flush past its bound) is aborted with the client.
  void close() override;

  std::vector<base::Json> queuedEntries() const;
  int totalSent() const { return totalSent_; }
  int totalErrors() const { return totalErrors_; }
  const std::string& deviceId() const { return deviceId_; }
  const std::string& sessionId() const { return sessionId_; }
  bool flushTimerRunning() const { return flushTimer_.running(); }

 private:
  QCoro::Task<bool> setupUnlocked();
  QCoro::Task<std::optional<base::Secret>> requestToken();
  std::string signedAssertion(std::chrono::system_clock::time_point now) const;
  // "projects/" + the project + "/logs/" + kCloudLogName.
  std::string logName() const;
  void startFlush();
  void console(const std::string& line) const;

  std::string projectId_;
  std::optional<base::Json> credentials_;
  const AppEnvironment& environment_;
  DetachedTasks& tasks_;
  CloudLoggingAddresses addresses_;
  std::filesystem::path diagFolder_;
  std::function<void(std::string_view)> console_;
  std::function<std::chrono::system_clock::time_point()> clock_;
  std::function<std::string()> deviceIdSource_;
  HttpClient http_;
  FifoTurn setupLock_;
  FifoTurn tokenLock_;
  PeriodicFlushTimer flushTimer_;

  bool isSetup_ = false;
  bool closed_ = false;
  bool listening_ = false;
  bool consoleForwarded_ = false;
  std::optional<std::string> lastSetupError_;
  // Each entry as the text it is sent as: a batch's body is their join, and
  // an entry dropped or sent frees one buffer rather than a tree of values.
  std::deque<std::string> queue_;
  std::optional<base::Secret> accessToken_;
  std::optional<std::chrono::system_clock::time_point> tokenExpiry_;
  int flushCount_ = 0;
  int totalSent_ = 0;
  int totalErrors_ = 0;

  std::string deviceId_;
  std::string sessionId_;
  std::string appVersion_;
  std::optional<std::string> userEmail_;
  std::optional<std::int64_t> accountId_;
  std::optional<std::string> impersonatingEmail_;
  std::optional<std::int64_t> impersonatingId_;
  std::optional<std::string> dictationSession_;
  // The target labels in the order they were first set (two at most).
  std::vector<std::pair<std::string, std::string>> targetLabels_;

  bool diagOpened_ = false;
  std::unique_ptr<std::ofstream> diagFile_;
};

}  // namespace app
