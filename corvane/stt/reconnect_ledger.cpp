/*
 * Keeps the count of failed connections and turns it into the next step. The on_ methods record
 * what happened to a connection, and decide() then answers with either a terminal failure or a
 * reconnecting status and a delay. Events must therefore be recorded before decide() is called. A
 * created session clears the count, the delay and any provider give-up, so the budgets limit
 * consecutive failures and not the total of a run.
 */
#include "corvane/stt/reconnect_ledger.h"

#include <algorithm>
#include <cmath>

#include "base/json.h"
#include "corvane/stt/frame_fields.h"
#include "corvane/stt/stt_routing_lease.h"

namespace corvane {

bool is_permanent_failure_code(std::string_view code) {
  return code == STT_FAILURE_CODE_NOT_CONFIGURED || code == STT_FAILURE_CODE_PROVIDER_SHED;
}

double SttReconnectSettings::initial_delay_s() const {
  // The floor of 100 ms keeps a zero or negative setting from causing reconnects without a pause;
  // 20 gives 0.1 s.
  return static_cast<double>(std::max<std::int64_t>(reconnect_initial_delay_ms, 100)) / 1000.0;
}

double SttReconnectSettings::max_delay_s() const {
  return static_cast<double>(std::max(reconnect_max_delay_ms, reconnect_initial_delay_ms)) / 1000.0;
}

double jittered_backoff(double delay_s, const std::function<double()>& unit_draw) {
  const double half = std::max(delay_s, 0.0) / 2.0;
  const double unit = std::clamp(unit_draw ? unit_draw() : 0.0, 0.0, 1.0);
  return half + unit * half;
}

bool SttStatusDebounce::admit(std::string_view state) {
  // Only a direct repeat of these two states is held back. Other states pass every time and
  // replace the remembered one, so connecting, reconnecting, connecting is admitted in full.
  const bool debounced = state == STT_STATE_CONNECTING || state == STT_STATE_CONNECTED;
  if (debounced && state == last_state_) return false;
  last_state_ = std::string(state);
  return true;
}

std::optional<std::int64_t> routing_lease_from_frame(const base::Json& frame) {
  if (text_field(frame, "code") != STT_FAILURE_CODE_PROVIDER_SHED) return std::nullopt;
  const auto raw = number_field(frame, "sticky_s");
  // NaN is refused here because it would slip through the comparisons below and has no integer
  // value. Of the rest, -3 gives 0 and 12.9 gives 12.
  if (!raw || std::isnan(*raw)) return std::nullopt;
  if (*raw < 0.0) return 0;
  // Capped before the conversion, which a huge value would overflow.
  return static_cast<std::int64_t>(std::trunc(std::min(*raw, SttRoutingLease::MAX_LEASE_SECONDS)));
}

SttReconnectLedger::SttReconnectLedger(SttReconnectSettings settings)
    : settings_(settings), reconnect_delay_s_(settings_.initial_delay_s()) {}

std::string_view SttReconnectLedger::phase_label() const { return ever_connected_ ? "mid_session" : "initial_connect"; }

std::int64_t SttReconnectLedger::active_budget() const {
  // A pending give-up takes precedence over the phase. The attempts already counted are not reset
  // when it arrives, so they count against this budget too.
  if (giveup_failure_) return settings_.provider_giveup_max_attempts;
  return ever_connected_ ? settings_.reconnect_max_attempts : settings_.initial_connect_max_attempts;
}

std::string SttReconnectLedger::active_budget_name() const {
  if (giveup_failure_) return "provider give-up reconnect";
  return ever_connected_ ? "reconnect" : "initial connect";
}

std::string SttReconnectLedger::budget_cap_label() const {
  const std::int64_t cap = active_budget();
  return cap > 0 ? std::to_string(cap) : std::string("inf");
}

void SttReconnectLedger::on_session_created() {
  ever_connected_ = true;
  attempt_ = 0;
  reconnect_delay_s_ = settings_.initial_delay_s();
  giveup_failure_.reset();
}

// Returns false only for an explicit boolean false under "retryable"; a missing or oddly typed
// value returns true and records nothing.
bool SttReconnectLedger::on_proxy_error(const base::Json& frame) {
  const auto retryable = frame.is_object() ? frame.find("retryable") : frame.end();
  const bool gave_up = frame.is_object() && retryable != frame.end() && retryable->is_boolean() && !retryable->get<bool>();
  if (!gave_up) return true;
  SttFailure failure;
  failure.code = text_field(frame, "code");
  if (failure.code.empty()) failure.code = std::string(STT_FAILURE_CODE_UPSTREAM_ERROR);
  failure.reason = text_field(frame, "reason");
  if (failure.reason.empty()) failure.reason = "upstream_error";
  failure.detail = text_field(frame, "message");
  failure.retryable = false;
  failure.attempts = attempt_;
  failure.routing_lease_s = routing_lease_from_frame(frame);
  // A permanent code makes the next decide() terminal whatever the budget. Other codes only switch
  // the budget, and reconnecting goes on. Since a routing lease is read for the provider-shed code
  // alone, which is permanent, a stored give-up never carries one.
  if (is_permanent_failure_code(failure.code)) {
    terminal_failure_ = std::move(failure);
  } else {
    last_error_ = failure.detail;
    giveup_failure_ = std::move(failure);
  }
  return false;
}

void SttReconnectLedger::on_connection_error(std::string last_error) {
  ++attempt_;
  last_error_ = std::move(last_error);
}

void SttReconnectLedger::on_connection_ended(std::string_view drop_reason) {
  ++attempt_;
  if (drop_reason == "stream_closed") last_error_ = "stream closed";
}

SttReconnectLedger::Decision SttReconnectLedger::decide() {
  Decision decision;
  if (terminal_failure_) {
    decision.terminal = terminal_failure_;
    return decision;
  }
  const std::int64_t budget = active_budget();
  // A budget of zero or less means no limit. With a budget of 3, two failures still lead to a
  // reconnect and the third ends the run.
  if (budget > 0 && attempt_ >= budget) {
    SttFailure failure;
    if (giveup_failure_) {
      failure.code = giveup_failure_->code;
      failure.reason = giveup_failure_->reason;
      failure.detail = giveup_failure_->detail + " (reconnected " + std::to_string(attempt_) + "x, still failing)";
      failure.retryable = false;
    } else {
      failure.code = std::string(STT_FAILURE_CODE_UNREACHABLE);
      failure.reason = active_budget_name();
      // Gives "initial_connect" or "reconnect", as the give-up name cannot occur in this branch.
      std::replace(failure.reason.begin(), failure.reason.end(), ' ', '_');
      failure.detail = (last_error_.empty() ? std::string("connection failed") : last_error_) + " after " +
                       std::to_string(attempt_) + " attempt(s)";
      // Giving up is marked retryable only if a session was created at some point in the run.
      failure.retryable = ever_connected_;
    }
    failure.attempts = attempt_;
    decision.terminal = std::move(failure);
    return decision;
  }
  decision.status = SttStatus{std::string(STT_STATE_RECONNECTING), {}, attempt_, last_error_};
  decision.delay_s = reconnect_delay_s_;
  // Grown after the current delay is handed out, so the first wait is the initial one: 0.5 s, then
  // 0.9 s, then 1.62 s, up to the maximum. Each call to decide() that does not end the run
  // advances this, so call it once per failure.
  reconnect_delay_s_ = std::min(reconnect_delay_s_ * 1.8, settings_.max_delay_s());
  return decision;
}

}  // namespace corvane
