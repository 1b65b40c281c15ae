#pragma once
// The crash-report client as the module drives it: started once with its
// options, a scope (user and tags) that every later report carries, and
// single events. The options' filter sees each event before it would be
// sent and may drop it.
#include <chrono>
#include <functional>
#include <optional>

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace uiruntime {

struct CrashEvent {
  QString message;
  // "warning", "error", "fatal".
  QString level;
  // The text of the error the event reports; empty for a plain message.
  QString exception_text;
  QStringList fingerprint;
  QMap<QString, QString> tags;
  // Named contexts, each a map of values.
  QVariantMap contexts;

  bool operator==(const CrashEvent&) const = default;
};

using CrashEventFilter = std::function<std::optional<CrashEvent>(CrashEvent event)>;

struct CrashReportOptions {
  // An installation setting; empty sends nothing.
  QString dsn;
  // A loopback origin ("http://127.0.0.1:<port>", a development server)
  // that takes the reports instead of the DSN's host: they go to
  // "<origin>/api/<project>/envelope/", the DSN's key and project kept.
  // Empty: the DSN's own ingest.
  QString ingest_origin;
  QString environment;
  QString release;
  QString distribution;
  double traces_sample_rate = 0.0;
  double profiles_sample_rate = 0.0;
  bool debug = false;
  CrashEventFilter before_send;
};

struct CrashReportUser {
  QString id;
  QString email;

  bool operator==(const CrashReportUser&) const = default;
};

class CrashReporting {
 public:
  virtual ~CrashReporting() = default;

  virtual void start(CrashReportOptions options) = 0;
  // Nothing removes the user.
  virtual void set_user(std::optional<CrashReportUser> user) = 0;
  virtual void set_tag(const QString& key, const QString& value) = 0;
  virtual void remove_tag(const QString& key) = 0;
  // Queues one event with the scope applied. Throws PluginError when the
  // client cannot take it (not started).
  virtual void capture(CrashEvent event) = 0;
  // Started with an endpoint: a captured event may go out. False before
  // start and without a usable DSN, when capture keeps nothing.
  virtual bool sends() const = 0;
  // Waits until every event queued so far has gone out (or been given up),
  // at most `bound`; false when some were still under way. For a process
  // about to end: any thread but the client's own.
  virtual bool flush(std::chrono::milliseconds bound) = 0;
};

}  // namespace uiruntime
