// The engine's turn-timing trackers, its row sink and the recognition
// client's pause listeners.
#include "corvane/session/engine_turn_timing.h"

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "base/failure.h"
#include "base/json.h"
#include "base/text_forms.h"
#include "corvane/config/engine_log.h"
#include "corvane/link/event_bus.h"
#include "corvane/records/command_values.h"
#include "corvane/stt/stt_client.h"

namespace corvane {

using engine_log::logger;

void SessionTurnTimings::start_session(const std::string& session_id) {
  // The factory runs before the mutex is taken, so its work does not block stamps from other
  // threads. stopping_ is left alone, so late stamps of a stopped session still find their
  // tracker.
  std::shared_ptr<TurnTimingTracker> fresh = make_tracker_(session_id);
  const std::lock_guard guard(mutex_);
  current_ = std::move(fresh);
}

std::shared_ptr<TurnTimingTracker> SessionTurnTimings::for_session() {
  const std::lock_guard guard(mutex_);
  // The default tracker is installed, not just returned, so later calls share it until
  // start_session replaces it. The result is never null.
  if (!current_) current_ = std::make_shared<TurnTimingTracker>();
  return current_;
}

std::shared_ptr<TurnTimingTracker> SessionTurnTimings::for_commit(std::string_view commit_id) {
  std::shared_ptr<TurnTimingTracker> stopping;
  {
    // The lock covers only the copy. It must be released before for_session below, which locks the
    // same non-recursive mutex and would deadlock.
    const std::lock_guard guard(mutex_);
    stopping = stopping_;
  }
  // Asked without holding the mutex: the tracker's lock is never taken
  // inside this one.
  if (stopping && stopping->has_commit(commit_id)) return stopping;
  return for_session();
}

std::shared_ptr<TurnTimingTracker> SessionTurnTimings::publish_stopping() {
  const std::lock_guard guard(mutex_);
  // current_ stays in place, so for_session goes on returning this tracker until the next start.
  // With no current tracker, stopping_ becomes null, and an earlier stopping tracker is replaced
  // either way.
  stopping_ = current_;
  return stopping_;
}

// Unlike for_session this installs nothing, so the result may be null.
std::shared_ptr<TurnTimingTracker> SessionTurnTimings::current() const {
  const std::lock_guard guard(mutex_);
  return current_;
}

void SessionTurnTimings::release_stopping(const std::shared_ptr<TurnTimingView>& flushed) {
  const std::lock_guard guard(mutex_);
  // Compares the objects, not their session ids: if A is flushed after B became the stopping
  // tracker, B stays.
  if (stopping_ && stopping_ == flushed) stopping_.reset();
}

void stamp_vad_pause_request(TurnTimingTracker& tracker, const base::Json& frame) {
  std::optional<std::int64_t> turn_order;
  std::optional<std::string> reason;
  if (frame.is_object()) {
    const auto turn = frame.find("turn_order");
    // A turn_order of 3 is taken; 3.5, "3" and true leave it empty.
    if (turn != frame.end() && turn->is_number_integer()) turn_order = command_values::coerce_int(*turn);
    const auto why = frame.find("reason");
    if (why != frame.end() && !why->is_null()) reason = command_values::text_form(*why);
    // An empty reason says nothing.
    if (reason && reason->empty()) reason.reset();
  }
  // Called even when both values are absent, so a malformed frame still counts as a pause request.
  tracker.on_request_vad_pause(turn_order, std::move(reason));
}

void bind_turn_timing_listeners(SttClient& client, std::shared_ptr<TurnTimingTracker> tracker) {
  // With no tracker, the listeners already set on the client stay as they are.
  if (!tracker) return;
  client.set_vad_pause_sent_listener([tracker](const std::string& state) { tracker->on_force_sent(state); });
  client.set_vad_pause_requested_listener(
      [tracker](const base::Json& frame) { stamp_vad_pause_request(*tracker, frame); });
}

namespace {

// A missing key, null and an empty string become "-"; 0 and false are printed as values. Longer
// text is clipped for the log.
std::string text_or_dash(const base::Json& row, const char* key) {
  const auto found = row.find(key);
  if (found == row.end() || found->is_null() || (found->is_string() && found->get_ref<const std::string&>().empty())) {
    return "-";
  }
  return base::log_clip(command_values::text_form(*found));
}

// A missing key prints the same as a null one, and nothing is clipped.
std::string as_held(const base::Json& row, const char* key) {
  const auto found = row.find(key);
  return command_values::text_form(found == row.end() ? base::Json() : *found);
}

// Two kinds "a" and "b" give "a,b"; a missing, empty or non-array value gives "-".
std::string kinds_or_dash(const base::Json& row) {
  const auto found = row.find("boundary_kinds");
  if (found == row.end() || !found->is_array() || found->empty()) return "-";
  std::string joined;
  for (const base::Json& kind : *found) {
    if (!joined.empty()) joined += ',';
    joined += command_values::text_form(kind);
  }
  return joined;
}

// Only a missing key gives 0 here; a null that is present goes to coerce_int.
std::int64_t count_or_zero(const base::Json& row, const char* key) {
  const auto found = row.find(key);
  return found == row.end() ? 0 : command_values::coerce_int(*found);
}

void log_row(const base::Json& row) {
  // The whole row reaches only the local log file, so a local session can
  // be measured even where the app's upload of rows cannot land.
  if (logger().enabled(base::log::Level::debug)) {
    // The level check above avoids serialising the row when debug is off. The replace handler
    // substitutes invalid UTF-8, where the default one would throw out of the sink into its
    // caller.
    logger().debug("Turn timing row: {}", row.dump(-1, ' ', false, base::Json::error_handler_t::replace));
  }
  logger().info(
      "Turn timing: turn={} speech_end\u2192eot={}ms speech_end\u2192emit={}ms hard_pause\u2192eot={}ms "
      "force\u2192eot={}ms force_reason={} turn_open={}ms commits={} words={} boundaries={} max_age_cut={} "
      "reconcile={}",
      as_held(row, "turn_order"), as_held(row, "speech_end_to_eot_ms"), as_held(row, "speech_end_to_emit_ms"),
      as_held(row, "hard_pause_to_eot_ms"), as_held(row, "force_to_eot_ms"), text_or_dash(row, "force_reason"),
      as_held(row, "turn_open_ms"), count_or_zero(row, "commit_count"), count_or_zero(row, "word_count"),
      kinds_or_dash(row), as_held(row, "max_age_cut"), text_or_dash(row, "reconcile"));
}

}  // namespace

TurnTimingSettings::RowSink turn_timing_row_sink(EventBus& bus, std::function<void(std::function<void()>)> post) {
  // The bus is held as a bare pointer, so it must outlive the sink and the broadcasts already
  // posted.
  return [bus = &bus, post = std::move(post)](base::Json row) {
    // Logged on the calling thread, and before the row is moved into the posted closure.
    log_row(row);
    post([bus, row = std::move(row)] {
      // The try has to sit inside the closure: one around post would be gone by the time the loop
      // runs the broadcast.
      try {
        bus->emit_turn_timing(row);
      } catch (...) {
        logger().debug("turn timing emit failed\n{}", base::describe_failure(std::current_exception()));
      }
    });
  };
}

}  // namespace corvane
