#pragma once
// Ends a running session without `session.stop`:
//   - the app is gone: the last UI client left and none came back within
//     5 s; the stop carries the request id "auto_stop_disconnect" and no
//     event is sent;
//   - the user stepped away: no sign of dictation for the idle limit;
//   - the session ran for its maximum duration.
// The last two send `session.auto_stopped` first. Each stop is the ordinary
// first stop phase, started as its own task by the orchestrator.
//
// Time comes from an injected monotonic clock (seconds) and one-shot timers
// on the event loop (LimitTimers), so tests drive it with a fake clock.
// Everything runs on the event loop; log lines go to "corvane.engine".
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/any_io_executor.hpp>

namespace corvane {

inline constexpr double kClientGoneGraceS = 5.0;
inline constexpr double kIdleCheckPeriodS = 5.0;
inline constexpr std::string_view kAutoStopDisconnectRequestId = "auto_stop_disconnect";
inline constexpr double kMinClientIdleTimeoutS = 10.0;
inline constexpr double kMinClientMaxDurationS = 60.0;

inline constexpr std::string_view kIdleTimeoutReason = "idle_timeout";
inline constexpr std::string_view kIdleTimeoutMessage =
    "It looks like you stepped away \u2014 we've ended this session to save resources. Just press play when "
    "you're ready to continue!";
inline constexpr std::string_view kMaxDurationReason = "max_duration";
inline constexpr std::string_view kMaxDurationMessage =
    "Great work! This session reached its maximum duration. Start a fresh session whenever you're ready to "
    "continue.";

// One-shot timers on the event loop.
class LimitTimers {
 public:
  using Id = std::uint64_t;
  virtual ~LimitTimers() = default;
  // Runs `fn` on the loop after `delay_s` seconds.
  virtual Id start(double delay_s, std::function<void()> fn) = 0;
  // A timer that already ran or was cancelled is no error.
  virtual void cancel(Id id) = 0;
};

// Timers on `executor` (steady_timer); cancels what is pending when
// destroyed.
std::unique_ptr<LimitTimers> make_loop_timers(const boost::asio::any_io_executor& executor);

class SessionLimits {
 public:
  // Every hook runs on the loop. Optional hooks may be left empty.
  struct Hooks {
    std::function<double()> monotonic_s;
    std::function<bool()> pipeline_running;
    std::function<std::string()> session_id;
    std::function<bool()> sync_slice_stt;
    std::function<double()> last_stt_token_time;  // monotonic s
    std::function<double()> session_start_time;   // monotonic s
    // Optional: the voice-activity classifier's most recent speech frame
    // (monotonic s, 0 when none); absent without a pipeline.
    std::function<std::optional<double>()> last_speech_frame_mono;
    // Optional: the recognition client's last heard audio (monotonic s);
    // absent when the client does not report it.
    std::function<std::optional<double>()> client_last_activity_monotonic;
    // The client's per-session limits from `session.start`.
    std::function<std::optional<double>()> client_idle_timeout_s;
    std::function<std::optional<double>()> client_max_duration_s;
    std::function<void(std::string_view session_id, std::string_view reason, std::string_view message)>
        emit_auto_stopped;
    // Starts the first stop phase with `request_id` as a task of its own.
    std::function<void(std::string request_id)> start_stop;
    // Optional: the reconnect grace began, ended by a reconnect, or ran out.
    std::function<void()> on_grace_started;
    std::function<void()> on_grace_cancelled;
    std::function<void()> on_grace_expired;
  };

  // `idle_timeout_s` and `max_duration_s` are the engine's own limits (the
  // knobs SESSION_IDLE_TIMEOUT_S and SESSION_MAX_DURATION_S).
  SessionLimits(Hooks hooks, LimitTimers& timers, double idle_timeout_s, double max_duration_s);
  ~SessionLimits();
  SessionLimits(const SessionLimits&) = delete;
  SessionLimits& operator=(const SessionLimits&) = delete;

  // The event bus's callbacks; they never raise.
  void on_client_connected();
  void on_all_clients_disconnected();

  // Session start: the idle check every 5 s and the duration limit (read
  // now). Session stop: both are cancelled.
  void on_session_started();
  void on_session_stopping();

  // Seconds since the last sign of dictation, never negative.
  double seconds_since_user_activity() const;

  // The limits in force: a client value when present and not zero, else the
  // engine's own.
  double idle_limit_s() const;
  double duration_limit_s() const;

  bool auto_stop_pending() const { return grace_timer_.has_value(); }

 private:
  void grace_expired();
  void idle_check();
  void duration_reached();
  void auto_stop_session(std::string_view reason, std::string_view message);
  double now() const;

  Hooks hooks_;
  LimitTimers& timers_;
  double idle_timeout_s_;
  double max_duration_s_;
  std::optional<LimitTimers::Id> grace_timer_;
  std::optional<LimitTimers::Id> idle_timer_;
  std::optional<LimitTimers::Id> duration_timer_;
};

}  // namespace corvane
