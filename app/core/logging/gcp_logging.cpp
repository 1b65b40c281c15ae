#include "app/core/logging/gcp_logging.h"

#include <algorithm>
#include <exception>
#include <iterator>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "app/core/environment/environment.h"
#include "app/core/platform/host_device_id.h"
#include "app/core/logging/app_log_record.h"
#include "app/core/logging/local_time.h"
#include "app/core/time/detached_tasks.h"
#include "app/store/records/uuid_source.h"
#include "base/failure.h"
#include "base/json_writer.h"
#include "base/jwt_rs256.h"

namespace app {

namespace {

constexpr std::string_view kGoogleTokenUrl = "https://oauth2.googleapis.com/token";
constexpr std::string_view kGoogleEntriesUrl = "https://logging.googleapis.com/v2/entries:write";
constexpr std::string_view kJwtBearerGrant = "urn%3Aietf%3Aparams%3Aoauth%3Agrant-type%3Ajwt-bearer";
constexpr std::string_view kReportedErrorEventType =
    "type.googleapis.com/google.devtools.clouderrorreporting.v1beta1.ReportedErrorEvent";

// A text member of the credential; throws naming the member, never its value.
std::string credentialText(const base::Json& credential, const char* member) {
  const auto found = credential.find(member);
  if (found == credential.end() || !found->is_string() || found->get_ref<const std::string&>().empty()) {
    throw std::runtime_error(std::string("the service account credential has no ") + member);
  }
  return found->get<std::string>();
}

std::int64_t epochSeconds(std::chrono::system_clock::time_point time) {
  return std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
}

// Leaves the turn when the holder's scope ends, however it ends.
class TurnHeld {
 public:
  explicit TurnHeld(FifoTurn& turn) : turn_(turn) {}
  ~TurnHeld() { turn_.leave(); }
  TurnHeld(const TurnHeld&) = delete;
  TurnHeld& operator=(const TurnHeld&) = delete;

 private:
  FifoTurn& turn_;
};

}  // namespace

CloudLoggingAddresses cloudLoggingAddresses(const std::optional<std::string>& loopbackOrigin) {
  if (loopbackOrigin && !loopbackOrigin->empty()) {
    const std::string origin = trimTrailingSlash(*loopbackOrigin);
    return {origin + "/token", origin + "/v2/entries:write"};
  }
  return {std::string(kGoogleTokenUrl), std::string(kGoogleEntriesUrl)};
}

void CloudRecordListener::publish(const LogRecord& record) {
  try {
    const int level = static_cast<int>(record.level);
    if (production_ && level <= 799) return;
    const std::shared_ptr<CloudEntryWriter> writer = writer_.lock();
    if (!writer) return;
    const StructuredLogMessage* structured = record.object ? &*record.object : nullptr;
    CloudLogParts parts =
        buildCloudLogParts(record.error, level, record.loggerName, record.message, structured, record.stackTrace);
    if (level >= 900 && level <= 1199) {
      const auto signature = parts.labels.find("failure_signature");
      const std::string subject = signature != parts.labels.end() && signature->is_string()
                                      ? signature->get<std::string>()
                                      : parts.message;
      const FailureDeduper::Verdict verdict =
          deduper_.check(std::string(levelName(record.level)) + "|" + subject, clock_());
      if (!verdict.allowed) return;
      if (verdict.suppressed > 0) {
        parts.payload["suppressed_count"] = verdict.suppressed;
        parts.payload["suppressed_window_s"] = FailureDeduper::kWindow.count();
      }
    }
    std::optional<base::Json> labels;
    if (!parts.labels.empty()) labels = std::move(parts.labels);
    std::optional<base::Json> payload;
    if (!parts.payload.empty()) payload = std::move(parts.payload);
    writer->writeLog(severityClassOf(level), std::move(parts.message), std::move(labels), std::move(payload));
  } catch (...) {
    // A record that cannot become an entry is not sent; the logging goes on.
  }
}

GCPLogging::GCPLogging(GcpLoggingDeps deps)
    : projectId_(std::move(deps.projectId)),
      credentials_(std::move(deps.credentials)),
      environment_(deps.environment),
      tasks_(deps.tasks),
      addresses_(std::move(deps.addresses)),
      diagFolder_(std::move(deps.diagFolder)),
      console_(std::move(deps.console)),
      clock_(std::move(deps.clock)),
      deviceIdSource_(std::move(deps.deviceId)),
      http_(HttpClientSettings{.baseUrl = {}, .headers = {}, .receiveTimeout = kHttpTimeout}, deps.network),
      flushTimer_(deps.scheduler, [this] { startFlush(); }) {}

GCPLogging::~GCPLogging() = default;

void GCPLogging::console(const std::string& line) const {
  if (console_) console_(line);
}

QCoro::Task<bool> GCPLogging::setUp() {
  bool ok = false;
  std::exception_ptr failure;
  try {
    ok = co_await setup();
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    console("[AppLogger] Failed to setup remote logging: " + base::failure_message(failure));
    console("[AppLogger] Stack: " + stackTraceHere());
    std::rethrow_exception(failure);
  }
  if (ok) {
    console("[AppLogger] Remote logging setup complete");
  } else {
    console("[AppLogger] GCP setup failed: " + lastError() + ". Logs will NOT be forwarded to Cloud Logging.");
  }
  co_return ok;
}

QCoro::Task<bool> GCPLogging::setup() {
  co_await setupLock_.enter();
  const TurnHeld held(setupLock_);
  const bool ok = co_await setupUnlocked();
  co_return ok;
}

QCoro::Task<bool> GCPLogging::setupUnlocked() {
  if (isSetup_) co_return true;
  if (!credentials_) {
    lastSetupError_ = "No service account credentials provided";
    diag("SETUP FAILED: " + *lastSetupError_);
    co_return false;
  }
  std::exception_ptr failure;
  try {
    // A token failure is reported by the token request and leaves the
    // set-up going: the flushes ask again.
    const std::optional<base::Secret> token = co_await getAccessToken();
    deviceId_ = deviceIdSource_ ? deviceIdSource_() : hostDeviceId();
    if (deviceId_.empty()) deviceId_ = "unknown";
    sessionId_ = toUtf8(RandomUuidSource().newUuid());
    startBatchTimer();
    isSetup_ = true;
    lastSetupError_.reset();
    diag("SETUP OK: project=" + projectId_ + ", logName=" + std::string(kCloudLogName) + ", session=" + sessionId_ +
         ", batchInterval=" + std::to_string(PeriodicFlushTimer::kPeriod.count() / 1000) + "s");
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) co_return true;
  lastSetupError_ = base::failure_message(failure);
  // A C++ error carries no stack of its own: the one where it was caught
  // says which set-up ran.
  const std::string stack = stackTraceHere();
  diag("SETUP FAILED: " + *lastSetupError_ + "\n" + stack);
  console("[GCPLogging] Setup failed: " + *lastSetupError_);
  console("[GCPLogging] Stack: " + stack);
  co_return false;
}

QCoro::Task<std::optional<base::Secret>> GCPLogging::getAccessToken() {
  co_await tokenLock_.enter();
  const TurnHeld held(tokenLock_);
  std::optional<base::Secret> token;
  // The error's text: the transport's or a fixed one, never the request.
  // Read where it is caught: each flush of a failing client comes here, and
  // throwing the error again to read it would cost that flush once more.
  std::optional<std::string> failure;
  try {
    token = co_await requestToken();
  } catch (const std::exception& error) {
    failure = error.what();
  } catch (...) {
    failure = base::failure_message(std::current_exception());
  }
  if (failure) console("[GCPLogging] Failed to get access token: " + *failure);
  co_return token;
}

QCoro::Task<std::optional<base::Secret>> GCPLogging::requestToken() {
  const auto now = clock_();
  if (accessToken_ && tokenExpiry_ && now < *tokenExpiry_ - kTokenMargin) co_return base::Secret(*accessToken_);
  if (!credentials_) throw std::runtime_error("No service account credentials");
  const base::Secret assertion(signedAssertion(now));
  HttpRequest request{.method = "POST",
                      .path = addresses_.tokenUrl,
                      .headers = {{"Content-Type", "application/x-www-form-urlencoded"}},
                      .body = "grant_type=" + std::string(kJwtBearerGrant) + "&assertion=" + assertion.reveal(),
                      .networkTimingStart = {}};
  const HttpResponse response = co_await http_.send(std::move(request));
  base::JsonParseError parseError;
  const base::Json reply = base::parse_outside_json(response.body, parseError);
  const auto found = reply.is_object() ? reply.find("access_token") : reply.end();
  if (!reply.is_object() || found == reply.end() || !found->is_string() || found->get_ref<const std::string&>().empty()) {
    throw std::runtime_error("the token reply holds no access_token");
  }
  accessToken_ = base::Secret(found->get<std::string>());
  tokenExpiry_ = clock_() + kTokenLifetime;
  co_return base::Secret(*accessToken_);
}

std::string GCPLogging::signedAssertion(std::chrono::system_clock::time_point now) const {
  const std::string email = credentialText(*credentials_, "client_email");
  const base::Secret key(credentialText(*credentials_, "private_key"));
  base::Json claims = base::Json::object();
  claims["iss"] = email;
  claims["sub"] = email;
  claims["aud"] = addresses_.tokenUrl;
  claims["iat"] = epochSeconds(now);
  claims["exp"] = epochSeconds(now + kTokenLifetime);
  claims["scope"] = std::string(kLoggingWriteScope);
  return base::sign_rs256_jwt(claims, key.reveal());
}

void GCPLogging::writeLog(ConsoleLevel severity, std::string message, std::optional<base::Json> labels,
                          std::optional<base::Json> payload) {
  if (!isSetup_) {
    if (totalSent_ == 0 && flushCount_ == 0) diag("writeLog() called but _isSetup=false \u2014 dropping entry");
    return;
  }
  if (closed_) return;
  queue_.push_back(entryText(severity, message, labels, payload));
  if (queue_.size() >= kBatchSize) startFlush();
}

std::vector<base::Json> GCPLogging::queuedEntries() const {
  std::vector<base::Json> entries;
  entries.reserve(queue_.size());
  for (const std::string& text : queue_) entries.push_back(base::parse_json(text));
  return entries;
}

void GCPLogging::startFlush() {
  if (queue_.empty() || closed_) return;
  std::shared_ptr<GCPLogging> self = shared_from_this();
  tasks_.spawn([self]() { return self->flush(); });
}

QCoro::Task<> GCPLogging::flushQueued() {
  // The quit's bound may leave this flush running: it keeps its client.
  const std::shared_ptr<GCPLogging> self = shared_from_this();
  co_await flush();
}

QCoro::Task<> GCPLogging::flush() {
  if (queue_.empty() || closed_) co_return;
  std::vector<std::string> batch(std::make_move_iterator(queue_.begin()), std::make_move_iterator(queue_.end()));
  queue_.clear();
  const int number = ++flushCount_;
  const std::string head = "FLUSH #" + std::to_string(number);
  const std::string size = std::to_string(batch.size());
  const std::optional<base::Secret> token = co_await getAccessToken();
  if (!token) {
    ++totalErrors_;
    diag(head + " FAILED: no access token. Re-queuing " + size + " entries.");
    const std::size_t kept = std::min(batch.size(), kRequeueOnTokenFailure);
    queue_.insert(queue_.begin(), std::make_move_iterator(batch.begin()),
                  std::make_move_iterator(batch.begin() + static_cast<std::ptrdiff_t>(kept)));
    co_return;
  }
  // {"entries": batch}, as the texts of its entries joined.
  std::size_t bodySize = 16;
  for (const std::string& entry : batch) bodySize += entry.size() + 1;
  std::string body;
  body.reserve(bodySize);
  body += R"({"entries":[)";
  for (std::size_t i = 0; i < batch.size(); ++i) {
    if (i > 0) body += ',';
    body += batch[i];
  }
  body += "]}";
  HttpRequest request{.method = "POST",
                      .path = addresses_.entriesUrl,
                      .headers = {{"Authorization", "Bearer " + token->reveal()}, {"Content-Type", "application/json"}},
                      .body = std::move(body),
                      .networkTimingStart = {}};
  std::exception_ptr failure;
  int status = 0;
  try {
    const HttpResponse response = co_await http_.send(std::move(request));
    status = response.status;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) {
    totalSent_ += static_cast<int>(batch.size());
    diag(head + " OK: sent " + size + " entries (HTTP " + std::to_string(status) + "). logName=" + logName() +
         ". Total sent: " + std::to_string(totalSent_) + ".");
    co_return;
  }
  ++totalErrors_;
  diag(head + " FAILED: " + base::failure_message(failure) + ". Dropping " + size +
       " entries. Total errors: " + std::to_string(totalErrors_) + ".");
  if (queue_.size() < kBatchSize) {
    const std::size_t kept = std::min(batch.size(), kBatchSize - queue_.size());
    queue_.insert(queue_.begin(), std::make_move_iterator(batch.begin()),
                  std::make_move_iterator(batch.begin() + static_cast<std::ptrdiff_t>(kept)));
  }
}

std::string GCPLogging::logName() const { return "projects/" + projectId_ + "/logs/" + std::string(kCloudLogName); }

namespace {

// One member of an entry's object: a text, or a value of the record's.
struct EntryMember {
  std::string_view key;
  std::string text;
  const base::Json* value = nullptr;
};

// Sets `key` where it stands, or adds it at the end.
EntryMember& memberNamed(std::vector<EntryMember>& members, std::string_view key) {
  const auto held = std::find_if(members.begin(), members.end(), [key](const EntryMember& m) { return m.key == key; });
  if (held != members.end()) return *held;
  return members.emplace_back(EntryMember{.key = key, .text = {}, .value = nullptr});
}

void writeMembers(base::JsonWriter& json, const std::vector<EntryMember>& members) {
  for (const EntryMember& member : members) {
    json.key(member.key);
    if (member.value) {
      json.value(*member.value);
    } else {
      json.string(member.text);
    }
  }
}

}  // namespace

std::string GCPLogging::entryText(ConsoleLevel severity, const std::string& message,
                                  const std::optional<base::Json>& labels,
                                  const std::optional<base::Json>& payload) const {
  const std::string timestamp = isoUtcTime(clock_());
  const std::string_view cloudSeverity = cloudSeverityOf(severity);

  // Fifteen at most of this client's own, then the record's, which take
  // the place of an own label of the same name.
  const bool labelled = labels && labels->is_object();
  std::vector<EntryMember> entryLabels;
  entryLabels.reserve(13 + targetLabels_.size() + (labelled ? labels->size() : 0));
  auto add = [&entryLabels](std::string_view key, std::string value) {
    entryLabels.push_back(EntryMember{.key = key, .text = std::move(value), .value = nullptr});
  };
  auto set = [&add](std::string_view key, const std::string& value) {
    if (!value.empty()) add(key, value);
  };
  add("app", std::string(kCloudLogName));
  add("platform", "linux");
  add("environment", std::string(memberName(environment_.current())));
  add("build_channel", environment_.buildChannel());
  set("device_id", deviceId_);
  set("session_id", sessionId_);
  set("app_version", appVersion_);
  if (userEmail_) set("user_email", *userEmail_);
  if (accountId_) {
    set("tarvik_account_id", std::to_string(*accountId_));
    set("user_id", std::to_string(*accountId_));
  }
  if (impersonatingId_) set("impersonating_user_id", std::to_string(*impersonatingId_));
  if (impersonatingEmail_) set("impersonating_user_email", *impersonatingEmail_);
  if (dictationSession_) set("dareduziv_session_uuid", *dictationSession_);
  for (const auto& [key, value] : targetLabels_) set(key, value);
  if (labelled) {
    for (const auto& [key, value] : labels->items()) {
      memberNamed(entryLabels, key).text = value.is_string() ? value.get<std::string>() : value.dump();
    }
  }

  // The message and the timestamp, then the record's payload, which takes
  // their places under their names.
  const bool carried = payload && payload->is_object();
  std::vector<EntryMember> entryPayload;
  entryPayload.reserve(2 + (carried ? payload->size() : 0));
  entryPayload.push_back(EntryMember{.key = "message", .text = message, .value = nullptr});
  entryPayload.push_back(EntryMember{.key = "timestamp", .text = timestamp, .value = nullptr});
  if (carried) {
    for (const auto& [key, value] : payload->items()) memberNamed(entryPayload, key).value = &value;
  }
  const auto present = [&entryPayload](std::string_view key) {
    return std::any_of(entryPayload.begin(), entryPayload.end(), [key](const EntryMember& m) { return m.key == key; });
  };
  const bool reported = cloudSeverity == "ERROR" || cloudSeverity == "CRITICAL";
  const bool addType = reported && !present("@type");
  const bool addContext = reported && !present("serviceContext");

  std::string out;
  out.reserve(1024);
  base::JsonWriter json(out, base::JsonLayout::wire);
  json.begin_object();
  json.key("logName");
  json.string(logName());
  json.key("resource");
  json.begin_object();
  json.key("type");
  json.string("global");
  json.key("labels");
  json.begin_object();
  json.key("project_id");
  json.string(projectId_);
  json.end_object();
  json.end_object();
  json.key("timestamp");
  json.string(timestamp);
  json.key("severity");
  json.string(cloudSeverity);
  json.key("labels");
  json.begin_object();
  writeMembers(json, entryLabels);
  json.end_object();
  json.key("jsonPayload");
  json.begin_object();
  writeMembers(json, entryPayload);
  if (addType) {
    json.key("@type");
    json.string(kReportedErrorEventType);
  }
  if (addContext) {
    json.key("serviceContext");
    json.begin_object();
    json.key("service");
    json.string(kCloudLogName);
    if (!appVersion_.empty()) {
      json.key("version");
      json.string(appVersion_);
    }
    json.end_object();
  }
  json.end_object();
  json.end_object();
  return out;
}

base::Json GCPLogging::buildEntry(ConsoleLevel severity, const std::string& message,
                                  const std::optional<base::Json>& labels,
                                  const std::optional<base::Json>& payload) const {
  return base::parse_json(entryText(severity, message, labels, payload));
}

void GCPLogging::diag(std::string_view text) {
  console("[GCPLogging] " + std::string(text));
  try {
    if (!diagOpened_) {
      diagOpened_ = true;
      if (!diagFolder_.empty()) {
        const std::filesystem::path path = diagFolder_ / std::string(kCloudLoggingDiagFile);
        diagFile_ = openPrivateLog(path);
      }
    }
    if (!diagFile_) return;
    const std::string line = isoLocalTime(clock_()) + ' ' + std::string(text) + '\n';
    diagFile_->write(line.data(), static_cast<std::streamsize>(line.size()));
    diagFile_->flush();
    if (!*diagFile_) diagFile_.reset();
  } catch (...) {
    // The diagnostic file is a help, never a failure.
    diagFile_.reset();
  }
}

void GCPLogging::close() {
  closed_ = true;
  http_.close();
}

void GCPLogging::forwardLogRecords(LogFacility& facility) {
  if (listening_) return;
  listening_ = true;
  facility.attach(std::make_shared<CloudRecordListener>(weak_from_this(), environment_.isProduction(), clock_));
}

void forwardConsoleLoggerOutput(CloudEntryWriter& writer, bool production, const ConsoleOutput& output) {
  if (production && output.level == ConsoleLevel::debug) return;
  std::string text;
  for (const std::string& line : output.lines) {
    if (!text.empty()) text += '\n';
    text += line;
  }
  writer.writeLog(output.level, std::move(text), std::nullopt, std::nullopt);
}

void GCPLogging::forwardConsoleOutput(ConsoleLogger& console) {
  if (consoleForwarded_) return;
  consoleForwarded_ = true;
  std::weak_ptr<GCPLogging> weak = weak_from_this();
  const bool production = environment_.isProduction();
  console.addListener([weak, production](const ConsoleOutput& output) {
    try {
      if (const std::shared_ptr<GCPLogging> self = weak.lock()) forwardConsoleLoggerOutput(*self, production, output);
    } catch (...) {
      // The console's line is written; the entry is only lost.
    }
  });
}

void GCPLogging::setIdentity(std::optional<std::string> email, std::optional<std::int64_t> accountId) {
  userEmail_ = std::move(email);
  accountId_ = accountId;
}

void GCPLogging::setImpersonatedIdentity(std::optional<std::string> email, std::optional<std::int64_t> accountId) {
  impersonatingEmail_ = std::move(email);
  impersonatingId_ = accountId;
}

void GCPLogging::setTargetLabel(std::string_view key, std::optional<std::string> value) {
  const auto held = std::find_if(targetLabels_.begin(), targetLabels_.end(),
                                 [key](const auto& label) { return label.first == key; });
  if (!value) {
    if (held != targetLabels_.end()) targetLabels_.erase(held);
  } else if (held != targetLabels_.end()) {
    held->second = std::move(*value);
  } else {
    targetLabels_.emplace_back(std::string(key), std::move(*value));
  }
}

}  // namespace app
