#pragma once
// The tracking-event service: one app session id for the life of the
// process, the module's version, and the envelopes of the events recorded,
// buffered until the poster sends them (the latest 200; the oldest go
// first). The null poster of this build keeps them.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <qcoro/qcorotask.h>

#include "app/core/environment/environment.h"
#include "base/json.h"

namespace app {

class LoggingService;

class EventPoster {
 public:
  virtual ~EventPoster() = default;
  virtual QCoro::Task<> post(std::vector<base::Json> envelopes) = 0;
};

class NullEventPoster final : public EventPoster {
 public:
  QCoro::Task<> post(std::vector<base::Json>) override { co_return; }
};

// A random (version 4) UUID in its canonical text form.
std::string newAppSessionId();

class DareduzivEventService {
 public:
  using AccountId = std::function<std::optional<std::int64_t>()>;

  DareduzivEventService(LoggingService& logging, const AppEnvironment& environment, AccountId accountId,
                        std::shared_ptr<EventPoster> poster, std::string appSessionId = newAppSessionId());

  const std::string& appSessionId() const { return app_session_id_; }
  const std::string& version() const { return version_; }

  static constexpr std::size_t kBufferLimit = 200;

  void record(const DareduzivEvent& event);
  // An event with its payload, logged as its action, " - " and the
  // payload, then recorded. No dictation session is held here yet, so the
  // event carries none.
  void track(std::string_view action, const base::Json& payload);
  const std::vector<base::Json>& buffered() const { return buffer_; }

 private:
  LoggingService& logging_;
  const AppEnvironment& environment_;
  AccountId account_id_;
  std::shared_ptr<EventPoster> poster_;
  std::string app_session_id_;
  std::string version_;
  std::vector<base::Json> buffer_;
};

}  // namespace app
