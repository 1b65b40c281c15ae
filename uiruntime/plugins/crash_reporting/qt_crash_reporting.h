#pragma once
// The crash-report client of the desktop host: events in the Sentry event
// form, scrubbed of personal data, posted as envelopes to the DSN's ingest
// by Qt's network access on a thread of its own, so that the UI thread
// never waits for the network (except in flush, where a process about to
// end asks it to). Without a usable DSN the client is inert: every call
// succeeds and nothing is sent, which the log says once (never with the
// key). A reply's rate limit (429, "Retry-After", "X-Sentry-Rate-Limits")
// holds every later event back until it has passed; those are dropped, as
// the service asks.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include <QMap>
#include <QString>
#include <QUrl>

#include "base/crash_envelope.h"
#include "base/json_fwd.h"
#include "uiruntime/plugins/crash_reporting/crash_reporting.h"

class QNetworkAccessManager;
class QObject;
class QThread;

namespace uiruntime {

class QtCrashReporting final : public CrashReporting {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  using Log = std::function<void(const QString&)>;

  // `clock` (read on the sending thread) times the rate-limit pause; `log`
  // gets the client's own lines, qInfo by default.
  explicit QtCrashReporting(Clock clock = {}, Log log = {});
  ~QtCrashReporting() override;
  QtCrashReporting(const QtCrashReporting&) = delete;
  QtCrashReporting& operator=(const QtCrashReporting&) = delete;

  void start(CrashReportOptions options) override;
  void set_user(std::optional<CrashReportUser> user) override;
  void set_tag(const QString& key, const QString& value) override;
  void remove_tag(const QString& key) override;
  void capture(CrashEvent event) override;
  bool sends() const override;
  bool flush(std::chrono::milliseconds bound) override;

  // Where the envelopes go; empty while inert.
  QUrl ingest() const;

 private:
  // The event as the service takes it, before the scrub.
  base::Json event_json(const CrashEvent& event) const;
  // One event off the wire (sent, refused or held back).
  void finish_one();

  Clock clock_;
  Log log_;
  mutable std::mutex mutex_;
  std::optional<CrashReportOptions> options_;
  std::optional<base::CrashDsn> dsn_;
  QUrl ingest_;
  std::optional<CrashReportUser> user_;
  QMap<QString, QString> tags_;
  // Events queued or on the wire.
  int under_way_ = 0;
  std::condition_variable settled_;
  // The sending thread's own.
  std::optional<std::chrono::steady_clock::time_point> paused_until_;
  std::unique_ptr<QNetworkAccessManager> network_;
  QThread* thread_ = nullptr;
  QObject* sender_ = nullptr;
};

}  // namespace uiruntime
