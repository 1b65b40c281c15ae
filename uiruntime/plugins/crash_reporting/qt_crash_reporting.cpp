#include "uiruntime/plugins/crash_reporting/qt_crash_reporting.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QThread>
#include <QUuid>
#include <QtGlobal>

#include <string>
#include <utility>

#include "base/crash_scrub.h"
#include "base/json.h"
#include "base/url_parts.h"
#include "uiruntime/plugins/plugin_error.h"

namespace uiruntime {
namespace {

constexpr const char* kClientName = "uiruntime/1";
// A send that takes longer is given up: the next report must not queue
// behind a dead connection.
constexpr int kTransferTimeoutMs = 10'000;

std::string text(const QString& value) { return value.toStdString(); }

// "<scheme>://<host>:<port>", an IPv6 host in brackets.
QString dsn_origin(const base::CrashDsn& dsn) {
  const QString host = QString::fromStdString(dsn.host);
  const QString bracketed = host.contains(':') ? QStringLiteral("[%1]").arg(host) : host;
  return QStringLiteral("%1://%2:%3")
      .arg(dsn.tls ? QStringLiteral("https") : QStringLiteral("http"), bracketed)
      .arg(static_cast<int>(dsn.port));
}

bool is_loopback_origin(const QString& origin) {
  const std::optional<base::UrlParts> parts = base::parse_url_parts(text(origin));
  return parts && (parts->scheme == "http" || parts->scheme == "https") && base::is_loopback_host(parts->host);
}

base::Json json_of(const QVariantMap& map) {
  const QByteArray encoded = QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Compact);
  base::Json json = base::Json::parse(encoded.toStdString(), nullptr, false);
  // Qt's own compact text always reads; should it not, no contexts rather
  // than a value with no JSON form.
  return json.is_discarded() ? base::Json::object() : json;
}

}  // namespace

QtCrashReporting::QtCrashReporting(Clock clock, Log log)
    : clock_(clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); })),
      log_(log ? std::move(log) : Log([](const QString& line) { qInfo("%s", qUtf8Printable(line)); })) {}

QtCrashReporting::~QtCrashReporting() {
  if (thread_ == nullptr) return;
  // The network access belongs to the sending thread and goes there.
  QMetaObject::invokeMethod(sender_, [this] { network_.reset(); }, Qt::BlockingQueuedConnection);
  thread_->quit();
  thread_->wait();
  delete sender_;
  delete thread_;
}

void QtCrashReporting::start(CrashReportOptions options) {
  std::optional<QString> off;
  {
    const std::lock_guard lock(mutex_);
    dsn_.reset();
    ingest_.clear();
    if (options.dsn.trimmed().isEmpty()) {
      off = QStringLiteral("[CrashReporting] No crash-report DSN is set: crash reports are off");
    } else if (!(dsn_ = base::parse_dsn(text(options.dsn.trimmed())))) {
      off = QStringLiteral("[CrashReporting] The crash-report DSN is not usable: crash reports are off");
    } else {
      QString origin = dsn_origin(*dsn_) + QString::fromStdString(dsn_->path_prefix);
      if (!options.ingest_origin.isEmpty() && is_loopback_origin(options.ingest_origin)) {
        origin = options.ingest_origin;
        while (origin.endsWith('/')) origin.chop(1);
      }
      ingest_ = QUrl(origin + QStringLiteral("/api/") + QString::fromStdString(dsn_->project) +
                     QStringLiteral("/envelope/"));
      if (thread_ == nullptr) {
        thread_ = new QThread();
        thread_->setObjectName(QStringLiteral("CrashReporting"));
        sender_ = new QObject();
        sender_->moveToThread(thread_);
        thread_->start();
      }
    }
    options_ = std::move(options);
  }
  if (off) log_(*off);
}

void QtCrashReporting::set_user(std::optional<CrashReportUser> user) {
  const std::lock_guard lock(mutex_);
  user_ = std::move(user);
}

void QtCrashReporting::set_tag(const QString& key, const QString& value) {
  const std::lock_guard lock(mutex_);
  tags_.insert(key, value);
}

void QtCrashReporting::remove_tag(const QString& key) {
  const std::lock_guard lock(mutex_);
  tags_.remove(key);
}

QUrl QtCrashReporting::ingest() const {
  const std::lock_guard lock(mutex_);
  return ingest_;
}

base::Json QtCrashReporting::event_json(const CrashEvent& event) const {
  const CrashReportOptions& options = *options_;
  const QString environment = !options.environment.isEmpty()              ? options.environment
                              : qEnvironmentVariableIsEmpty("SENTRY_ENVIRONMENT") ? QStringLiteral("production")
                                                                          : qEnvironmentVariable("SENTRY_ENVIRONMENT");
  base::Json json = {
      {"event_id", text(QUuid::createUuid().toString(QUuid::Id128))},
      {"timestamp", text(QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs))},
      {"level", event.level.isEmpty() ? std::string("error") : text(event.level)},
      {"platform", "native"},
      {"environment", text(environment)},
      {"dist", options.distribution.isEmpty() ? std::string("1") : text(options.distribution)},
  };
  if (!options.release.isEmpty()) json["release"] = text(options.release);
  base::Json tags = base::Json::object();
  for (auto it = event.tags.cbegin(); it != event.tags.cend(); ++it) tags[text(it.key())] = text(it.value());
  json["tags"] = std::move(tags);
  if (user_) {
    base::Json user = base::Json::object();
    if (!user_->id.isEmpty()) user["id"] = text(user_->id);
    if (!user_->email.isEmpty()) user["email"] = text(user_->email);
    json["user"] = std::move(user);
  }
  if (!event.contexts.isEmpty()) json["contexts"] = json_of(event.contexts);
  if (!event.fingerprint.isEmpty()) {
    base::Json fingerprint = base::Json::array();
    for (const QString& part : event.fingerprint) fingerprint.push_back(text(part));
    json["fingerprint"] = std::move(fingerprint);
  }
  if (!event.message.isEmpty()) json["logentry"] = {{"formatted", text(event.message)}};
  if (!event.exception_text.isEmpty()) {
    base::Json entry = {{"type", "Error"}, {"value", text(event.exception_text)}};
    base::Json values = base::Json::array();
    values.push_back(std::move(entry));
    json["exception"] = {{"values", std::move(values)}};
  }
  return json;
}

bool QtCrashReporting::sends() const {
  const std::lock_guard lock(mutex_);
  return options_.has_value() && dsn_.has_value();
}

void QtCrashReporting::capture(CrashEvent event) {
  CrashEventFilter filter;
  {
    const std::lock_guard lock(mutex_);
    if (!options_) throw PluginError("crash reporting is not started");
    if (!dsn_) return;
    for (auto it = tags_.cbegin(); it != tags_.cend(); ++it) {
      if (!event.tags.contains(it.key())) event.tags.insert(it.key(), it.value());
    }
    filter = options_->before_send;
  }
  if (filter) {
    std::optional<CrashEvent> kept = filter(std::move(event));
    if (!kept) return;
    event = std::move(*kept);
  }
  std::optional<std::string> envelope;
  QUrl ingest;
  QByteArray auth;
  {
    const std::lock_guard lock(mutex_);
    if (!dsn_) return;
    base::Json json = event_json(event);
    bool scrubbed = true;
    try {
      base::scrub_crash_event(json);
    } catch (...) {
      // Sent unscrubbed it would carry what the scrub could not read.
      scrubbed = false;
    }
    if (scrubbed) envelope = base::build_envelope(json);
    if (envelope) {
      ingest = ingest_;
      auth = QByteArray::fromStdString(dsn_->auth_header(kClientName));
      ++under_way_;
    }
  }
  if (!envelope) {
    log_(QStringLiteral("[CrashReporting] A crash report that could not be scrubbed or sent whole was dropped"));
    return;
  }
  QMetaObject::invokeMethod(
      sender_,
      [this, body = QByteArray::fromStdString(*envelope), ingest, auth] {
        if (!network_) network_ = std::make_unique<QNetworkAccessManager>();
        if (paused_until_ && clock_() < *paused_until_) {
          finish_one();
          return;
        }
        paused_until_.reset();
        QNetworkRequest request(ingest);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-sentry-envelope"));
        request.setRawHeader(QByteArrayLiteral("X-Sentry-Auth"), auth);
        request.setTransferTimeout(kTransferTimeoutMs);
        QNetworkReply* reply = network_->post(request, body);
        QObject::connect(reply, &QNetworkReply::finished, sender_, [this, reply] {
          const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
          const std::optional<double> pause =
              base::rate_limit_pause_s(static_cast<unsigned>(status), reply->rawHeader("Retry-After").toStdString(),
                                       reply->rawHeader("X-Sentry-Rate-Limits").toStdString());
          if (pause) {
            paused_until_ = clock_() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                           std::chrono::duration<double>(*pause));
          }
          reply->deleteLater();
          finish_one();
        });
      },
      Qt::QueuedConnection);
}

void QtCrashReporting::finish_one() {
  const std::lock_guard lock(mutex_);
  --under_way_;
  settled_.notify_all();
}

bool QtCrashReporting::flush(std::chrono::milliseconds bound) {
  std::unique_lock lock(mutex_);
  return settled_.wait_for(lock, bound, [this] { return under_way_ == 0; });
}

}  // namespace uiruntime
