#pragma once
// The recognition client's reconnect accounting: which failure budget is
// running, how long to back off, and when the run ends with which terminal
// failure. Three budgets of consecutive failures apply, chosen anew at every
// drop and started afresh at every session_created: the initial-connect
// budget before the run's first session (fail fast), the reconnect budget
// after a mid-session drop, and the provider give-up budget after the proxy
// gave up on its upstream with a code that a fresh connect may still cure.
// A budget of 0 or less is unbounded. Loop thread only; no I/O, no clock.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/json_fwd.h"
#include "corvane/records/models.h"

namespace corvane {

inline constexpr std::string_view STT_FAILURE_CODE_NOT_CONFIGURED = "stt_not_configured";
inline constexpr std::string_view STT_FAILURE_CODE_UNREACHABLE = "stt_unreachable";
inline constexpr std::string_view STT_FAILURE_CODE_UPSTREAM_ERROR = "stt_upstream_error";

// Codes on which the run ends at once instead of spending a budget.
bool is_permanent_failure_code(std::string_view code);

struct SttReconnectSettings {
  std::int64_t reconnect_initial_delay_ms = 800;
  std::int64_t reconnect_max_delay_ms = 8000;
  std::int64_t initial_connect_max_attempts = 1;
  std::int64_t reconnect_max_attempts = 5;
  std::int64_t provider_giveup_max_attempts = 2;

  // max(initial, 100) ms, in seconds.
  double initial_delay_s() const;
  // max(max, initial) ms, in seconds.
  double max_delay_s() const;
};

// Equal jitter: a wait in [d/2, d] for a delay d >= 0 (0 for d <= 0).
// `unit_draw` returns a number in [0, 1].
double jittered_backoff(double delay_s, const std::function<double()>& unit_draw);

// Drops a repeated "connecting" or "connected" report; "reconnecting" always
// passes and re-arms the other two.
class SttStatusDebounce {
 public:
  // Whether a report of `state` goes out; records it when it does.
  bool admit(std::string_view state);
  void clear() { last_state_.clear(); }

 private:
  std::string last_state_;
};

// The provider-shed routing lease of an error frame, when the code is exactly
// "stt_provider_shed" and sticky_s is a JSON number (a boolean is not): the
// number truncated toward zero, 0 when negative, and no longer than the
// longest lease a grant records.
std::optional<std::int64_t> routing_lease_from_frame(const base::Json& frame);

class SttReconnectLedger {
 public:
  explicit SttReconnectLedger(SttReconnectSettings settings = {});

  std::int64_t attempt() const { return attempt_; }
  double reconnect_delay_s() const { return reconnect_delay_s_; }
  bool ever_connected() const { return ever_connected_; }
  bool backend_giveup() const { return giveup_failure_.has_value(); }
  const std::string& last_error() const { return last_error_; }

  // "mid_session" once the run had a session, else "initial_connect".
  std::string_view phase_label() const;
  // The budget running out, in decimal, or "inf" when unbounded.
  std::string budget_cap_label() const;

  // A connection attempt starts: the text of the last failure belongs to the
  // attempt before, so it goes.
  void begin_attempt() { last_error_.clear(); }

  // A connection received session_created: every budget starts afresh.
  void on_session_created();

  // An error frame. Returns true when the reading goes on: the proxy still
  // retries its upstream (anything but the literal false in "retryable").
  // Otherwise a permanent code records the terminal failure, another code
  // the give-up failure, and the connection is to be left.
  bool on_proxy_error(const base::Json& frame);

  // The connection could not be opened or broke; `last_error` names it.
  void on_connection_error(std::string last_error);
  // The connection ended without an error ("stream_closed", "stream_done",
  // "proxy_error").
  void on_connection_ended(std::string_view drop_reason);

  struct Decision {
    // The run ends with this failure.
    std::optional<SttFailure> terminal = std::nullopt;
    // Otherwise: report this status and wait jittered_backoff(delay_s).
    SttStatus status = {};
    double delay_s = 0.0;
  };
  // After a failed or ended connection of a run that was not stopped. A
  // retry grows the next delay by 1.8 up to the cap.
  Decision decide();

 private:
  std::int64_t active_budget() const;
  std::string active_budget_name() const;

  SttReconnectSettings settings_;
  bool ever_connected_ = false;
  std::int64_t attempt_ = 0;
  double reconnect_delay_s_;
  std::optional<SttFailure> giveup_failure_;
  std::optional<SttFailure> terminal_failure_;
  std::string last_error_;
};

}  // namespace corvane
