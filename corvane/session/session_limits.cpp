#include "corvane/session/session_limits.h"

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include <boost/asio/steady_timer.hpp>

#include "base/failure.h"
#include "base/log.h"
#include "corvane/config/engine_log.h"
#include "corvane/session/guarded_steps.h"

namespace corvane {
namespace {

namespace asio = boost::asio;

using engine_log::logger;

class LoopTimers final : public LimitTimers {
 public:
  explicit LoopTimers(asio::any_io_executor executor)
      : executor_(std::move(executor)), alive_(std::make_shared<bool>(true)) {}
  ~LoopTimers() override {
    for (auto& [id, timer] : timers_) timer->cancel();
  }

  Id start(double delay_s, std::function<void()> fn) override {
    const Id id = ++next_id_;
    auto timer = std::make_shared<asio::steady_timer>(executor_, base::seconds(delay_s));
    timers_[id] = timer;
    timer->async_wait([this, alive = std::weak_ptr<bool>(alive_), id, fn = std::move(fn)](
                          const boost::system::error_code& ec) {
      if (ec || !alive.lock()) return;
      timers_.erase(id);
      fn();
    });
    return id;
  }

  void cancel(Id id) override {
    const auto it = timers_.find(id);
    if (it == timers_.end()) return;
    it->second->cancel();
    timers_.erase(it);
  }

 private:
  asio::any_io_executor executor_;
  Id next_id_ = 0;
  std::map<Id, std::shared_ptr<asio::steady_timer>> timers_;
  std::shared_ptr<bool> alive_;
};

// A client value replaces the engine's limit when present and not zero.
double limit_of(const std::function<std::optional<double>()>& client_value, double engine_limit) {
  if (!client_value) return engine_limit;
  const std::optional<double> value = client_value();
  return value && *value != 0.0 ? *value : engine_limit;
}

}  // namespace

std::unique_ptr<LimitTimers> make_loop_timers(const asio::any_io_executor& executor) {
  return std::make_unique<LoopTimers>(executor);
}

SessionLimits::SessionLimits(Hooks hooks, LimitTimers& timers, double idle_timeout_s, double max_duration_s)
    : hooks_(std::move(hooks)), timers_(timers), idle_timeout_s_(idle_timeout_s), max_duration_s_(max_duration_s) {}

SessionLimits::~SessionLimits() {
  for (const auto& timer : {grace_timer_, idle_timer_, duration_timer_}) {
    if (timer) timers_.cancel(*timer);
  }
}

double SessionLimits::now() const { return hooks_.monotonic_s(); }

double SessionLimits::idle_limit_s() const { return limit_of(hooks_.client_idle_timeout_s, idle_timeout_s_); }

double SessionLimits::duration_limit_s() const { return limit_of(hooks_.client_max_duration_s, max_duration_s_); }

// The two link callbacks only read state, arm or cancel a timer and log:
// nothing here raises, and nothing guards them.
void SessionLimits::on_all_clients_disconnected() {
  if (!hooks_.pipeline_running()) return;
  if (grace_timer_) return;
  logger().info("All clients disconnected \u2014 scheduling auto-stop in 5 s");
  grace_timer_ = timers_.start(kClientGoneGraceS, [this] { grace_expired(); });
  if (hooks_.on_grace_started) hooks_.on_grace_started();
}

void SessionLimits::on_client_connected() {
  if (!grace_timer_) return;
  timers_.cancel(*grace_timer_);
  grace_timer_.reset();
  logger().info("Client reconnected \u2014 auto-stop cancelled");
  if (hooks_.on_grace_cancelled) hooks_.on_grace_cancelled();
}

void SessionLimits::grace_expired() {
  grace_timer_.reset();
  try {
    if (hooks_.on_grace_expired) hooks_.on_grace_expired();
    if (!hooks_.pipeline_running()) return;
    logger().warning("Auto-stopping pipeline \u2014 no clients reconnected within grace period");
    hooks_.start_stop(std::string(kAutoStopDisconnectRequestId));
  } catch (...) {
    logger().error("Disconnect auto-stop failed\n{}", base::describe_failure(std::current_exception()));
  }
}

void SessionLimits::on_session_started() {
  on_session_stopping();
  idle_timer_ = timers_.start(kIdleCheckPeriodS, [this] { idle_check(); });
  duration_timer_ = timers_.start(duration_limit_s(), [this] { duration_reached(); });
}

void SessionLimits::on_session_stopping() {
  if (idle_timer_) timers_.cancel(*idle_timer_);
  if (duration_timer_) timers_.cancel(*duration_timer_);
  idle_timer_.reset();
  duration_timer_.reset();
}

double SessionLimits::seconds_since_user_activity() const {
  const double current = now();
  const double token_idle = current - hooks_.last_stt_token_time();
  if (!hooks_.sync_slice_stt()) return std::max(0.0, token_idle);
  std::vector<double> candidates{token_idle};
  if (hooks_.last_speech_frame_mono) {
    const double last_speech = hooks_.last_speech_frame_mono().value_or(0.0);
    if (last_speech > 0.0 && current - last_speech >= 0.0) candidates.push_back(current - last_speech);
  }
  if (hooks_.client_last_activity_monotonic) {
    const std::optional<double> heard = hooks_.client_last_activity_monotonic();
    if (heard && *heard != 0.0) candidates.push_back(std::max(0.0, current - *heard));
  }
  return std::max(0.0, *std::min_element(candidates.begin(), candidates.end()));
}

void SessionLimits::idle_check() {
  idle_timer_.reset();
  try {
    if (!hooks_.pipeline_running()) return;
    const double idle = seconds_since_user_activity();
    if (idle >= idle_limit_s()) {
      logger().warning("Idle timeout ({:.0f}s without speech or STT tokens) \u2014 auto-stopping session", idle);
      auto_stop_session(kIdleTimeoutReason, kIdleTimeoutMessage);
      return;
    }
  } catch (...) {
    // The session runs on without an idle limit until it is stopped.
    logger().error("Idle timeout check failed\n{}", base::describe_failure(std::current_exception()));
    return;
  }
  idle_timer_ = timers_.start(kIdleCheckPeriodS, [this] { idle_check(); });
}

void SessionLimits::duration_reached() {
  duration_timer_.reset();
  try {
    if (!hooks_.pipeline_running()) return;
    logger().warning("Hard session timeout ({:.0f}s) reached \u2014 auto-stopping session",
                     now() - hooks_.session_start_time());
    auto_stop_session(kMaxDurationReason, kMaxDurationMessage);
  } catch (...) {
    logger().error("Hard session timeout handling failed\n{}", base::describe_failure(std::current_exception()));
  }
}

void SessionLimits::auto_stop_session(std::string_view reason, std::string_view message) {
  // A failed announcement ends the limit's check with its failure: no stop.
  hooks_.emit_auto_stopped(hooks_.session_id(), reason, message);
  hooks_.start_stop(std::string());
}

}  // namespace corvane
