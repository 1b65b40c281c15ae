#pragma once
// The tracking-event service: one app session id for the life of the
// process, the module's version, and the events posted one by one to the
// tracking endpoint. A failed post keeps the event (the newest 100) and
// arms one retry 30 s later; nothing reaches the caller.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <qcoro/qcorotask.h>

#include "app/core/environment/environment.h"
#include "app/core/time/restartable_timer.h"
#include "app/store/records/json_value.h"
#include "app/store/records/session_health_records.h"
#include "app/store/records/session_stats_records.h"
#include "app/store/records/system_check_records.h"
#include "base/json.h"

namespace app {

class DetachedTasks;
class HttpClient;
class LoggingService;

inline constexpr std::string_view kTrackingPath = "/v1/track/tarvik_event";

struct EventReply {
  int status = 0;
  std::string body;
};

// One envelope to the tracking endpoint. Throws when it was not taken: an
// HttpError (with the reply, when there was one) or another failure.
class EventPoster {
 public:
  virtual ~EventPoster() = default;
  virtual QCoro::Task<EventReply> post(base::Json envelope) = 0;
};

// The post as JSON on the backend's client (its interceptors choose the
// token).
class HttpEventPoster final : public EventPoster {
 public:
  explicit HttpEventPoster(HttpClient& client) : client_(client) {}
  QCoro::Task<EventReply> post(base::Json envelope) override;

 private:
  HttpClient& client_;
};

// A random (version 4) UUID in its canonical text form.
std::string newAppSessionId();

class DareduzivEventService {
 public:
  using AccountId = std::function<std::optional<std::int64_t>()>;

  static constexpr std::size_t kBufferLimit = 100;
  static constexpr std::chrono::seconds kRetryDelay{30};

  DareduzivEventService(LoggingService& logging, const AppEnvironment& environment, AccountId accountId,
                        std::shared_ptr<EventPoster> poster, Scheduler& scheduler, DetachedTasks& tasks,
                        std::string appSessionId = newAppSessionId());
  ~DareduzivEventService();
  DareduzivEventService(const DareduzivEventService&) = delete;
  DareduzivEventService& operator=(const DareduzivEventService&) = delete;

  const std::string& appSessionId() const { return app_session_id_; }
  const std::string& version() const { return version_; }

  // The dictation session the events of `track` belong to.
  std::string startDareduzivSession(const std::string& uuid);
  // Clears the current session, unless `uuid` names another one: a late
  // end of an older session leaves a newer one in place.
  void endDareduzivSession(const std::optional<std::string>& uuid);
  const std::optional<std::string>& currentDareduzivSession() const { return current_session_; }

  // An event with its payload, sent for the current dictation session.
  void track(std::string_view action, const base::Json& payload);
  // The end-of-session events, each sent once per session uuid.
  void trackSessionSummary(std::int64_t characterCount, std::int64_t durationMs, const std::string& uuid,
                           const SessionStats& stats, std::int64_t wordCount);
  void sendSessionDiagnostics(const SessionDiagnostics& diagnostics, const std::string& uuid,
                              const std::optional<DiagnosticResultSummary>& systemCheck = std::nullopt);
  void sendTurnLifecycle(const JsonMap& arm, const std::vector<JsonMap>& rows, const std::string& uuid);

  // Logs the event's tag and action and posts it in the background,
  // buffered when the post fails.
  void send(const DareduzivEvent& event);
  // Posts one event for the account signed in now; a failure is logged
  // and, with `bufferOnFailure`, keeps the event and re-arms the retry.
  // Never throws.
  QCoro::Task<> post(DareduzivEvent event, bool bufferOnFailure = true);
  // Every buffered event posted again in order, one after another, each
  // for the account it was first posted for (a later sign-in's account
  // never takes it).
  QCoro::Task<> flushBuffered();

  // The events whose post failed, oldest first.
  std::vector<DareduzivEvent> buffered() const;
  bool retryPending() const { return retry_.pending(); }

 private:
  struct Buffered {
    DareduzivEvent event;
    std::optional<std::int64_t> accountId;
  };
  QCoro::Task<> postFor(DareduzivEvent event, std::optional<std::int64_t> accountId, bool bufferOnFailure);
  void keep(Buffered event);
  // False, with the skip logged, when `uuid` was the last one `last` took.
  bool firstFor(std::optional<std::string>& last, const std::string& uuid, std::string_view action);

  LoggingService& logging_;
  const AppEnvironment& environment_;
  AccountId account_id_;
  std::shared_ptr<EventPoster> poster_;
  DetachedTasks& tasks_;
  std::string app_session_id_;
  std::string version_;
  std::vector<Buffered> buffer_;
  std::optional<std::string> current_session_;
  std::optional<std::string> last_summary_;
  std::optional<std::string> last_diagnostics_;
  std::optional<std::string> last_turn_lifecycle_;
  RestartableTimer retry_;
  // False once the service is gone: a post that was under way when it
  // ended touches nothing of it.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace app
