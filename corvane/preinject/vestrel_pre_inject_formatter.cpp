/*
 * Runs one commit through the proxy hop and turns whatever comes back, an exception included, into
 * a FormatOutcome. format_text is the spine: it asks the latch for admission, times the client
 * call, reports one verdict to the latch, then guards a usable reply or passes the text through.
 * Whoever adds a return after admission must first record success or a fault, trip the latch, or
 * release the probe. The latch and the two log-once flags are the state that lasts between calls.
 * The factory at the end decides whether a hop exists at all.
 */
#include "corvane/preinject/vestrel_pre_inject_formatter.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <typeinfo>
#include <utility>
#include <vector>

#include "base/demangle.h"
#include "base/json.h"
#include "base/log.h"
#include "base/utf.h"
#include "corvane/preinject/reply_guards.h"
#include "corvane/records/models.h"
#include "corvane/text/placeholder_registry.h"

namespace corvane {

namespace {

const base::log::Logger& logger() {
  static const base::log::Logger instance("corvane.pre_inject_formatter");
  return instance;
}

// The type's own name, without its namespaces: the error detail of a
// failed call.
std::string type_name_of(const std::type_info& type) {
  // Cuts after the last "::", so "corvane::net::Timeout" becomes "Timeout"; a name without a
  // namespace stays whole.
  std::string name = base::demangled_name(type);
  if (const std::size_t colons = name.rfind("::"); colons != std::string::npos) name.erase(0, colons + 2);
  return name;
}

// Call this only from inside a catch handler: the bare throw re-raises the exception being
// handled, and with none active it ends the process. Catching by reference to std::exception lets
// typeid see the dynamic type rather than the base.
std::string current_failure_type() {
  try {
    throw;
  } catch (const std::exception& error) {
    return type_name_of(typeid(error));
  } catch (...) {
    return "unknown_error";
  }
}

// Carries positions that index `from` over to `to`. Passing through sets means duplicates collapse
// and the result comes back ascending.
std::vector<std::int64_t> remapped(std::u32string_view from, const std::vector<std::int64_t>& positions,
                                   std::u32string_view to) {
  const std::set<std::int64_t> moved = remap_command_positions(from, {positions.begin(), positions.end()}, to);
  return {moved.begin(), moved.end()};
}

// The reply's telemetry, carried by every outcome built from it.
PassthroughFields telemetry_of(const PreInjectSyncResult& reply, std::string status, double latency_ms) {
  // The status is a parameter because the reply's own may be empty, unknown or overruled by a
  // guard. error_detail starts as the reply's reason, and a caller with a more precise cause
  // overwrites it afterwards.
  PassthroughFields fields;
  fields.status = std::move(status);
  fields.latency_ms = latency_ms;
  fields.error_detail = reply.reason;
  fields.retries = reply.retries;
  fields.retry_kind = reply.retry_kind;
  fields.retry_outcome = reply.retry_outcome;
  // The integer latencies are widened only when the reply has them, so an absent measurement
  // doesn't turn into 0.
  if (reply.provider_latency_ms) fields.provider_latency_ms = static_cast<double>(*reply.provider_latency_ms);
  if (reply.server_latency_ms) fields.server_latency_ms = static_cast<double>(*reply.server_latency_ms);
  fields.spellcheck_ran = reply.spellcheck_ran;
  fields.spellcheck_corrections = reply.spellcheck_corrections;
  fields.spellcheck_latency_ms = reply.spellcheck_latency_ms;
  fields.transport = reply.transport;
  return fields;
}

}  // namespace

// latch_ is never null after this, which the unchecked uses below rely on. `client` gets no such
// default and must be non-null; the factory checks that before constructing.
VestrelPreInjectFormatter::VestrelPreInjectFormatter(std::shared_ptr<PreInjectClient> client,
                                                     std::shared_ptr<PreInjectLatch> latch)
    : client_(std::move(client)), latch_(latch ? std::move(latch) : std::make_shared<PreInjectLatch>()) {}

std::int64_t VestrelPreInjectFormatter::budget_ms(double timeout_s) {
  // Truncates before clamping: 0.25 s gives 250, while 0.0004 s gives 0 and is raised to 1.
  // Infinity passes the floor test and is cut to the cap, so the cast sees only small finite
  // values.
  const double asked = std::trunc(timeout_s * 1000.0);
  // NaN fails the comparison and lands on the floor.
  if (!(asked >= 1.0)) return 1;
  return static_cast<std::int64_t>(std::min(asked, static_cast<double>(PRE_INJECT_HARD_CAP_MS)));
}

PreInjectRequest VestrelPreInjectFormatter::build_request(const FormatRequest& request) {
  // Punctuated mode matters only for the leading join below: there an unset leading_join counts as
  // true, and in any other mode the result is false whatever was asked.
  const bool punctuated = request.mode == MODE_PUNCTUATED;
  PreInjectRequest out;
  out.mode = request.mode;
  out.text = base::u32_to_utf8(request.text);
  // Goes through whole milliseconds and back to seconds, so the client gets the clamped budget:
  // 0.0349 s is sent as 0.034.
  out.timeout_s = static_cast<double>(budget_ms(request.timeout_s)) / 1000.0;
  out.colon_command_mode = request.colon_command_mode;
  out.document_context = serialize_document_context(request.context);
  out.keep_caps = std::vector<std::string>(request.keep_caps.begin(), request.keep_caps.end());
  out.preferred_casing = serialize_preferred_casing(request.preferred_casing);
  // Absent indices stay absent instead of becoming an empty list, so the two cases remain distinct
  // in the request.
  if (request.voiced_command_indices) {
    out.voiced_command_indices =
        std::vector<std::int64_t>(request.voiced_command_indices->begin(), request.voiced_command_indices->end());
  }
  out.session_uuid = request.session_uuid;
  out.commit_id = request.commit_id;
  out.spellcheck = request.spellcheck;
  out.protected_terms = request.protected_terms;
  out.stt_mode = request.stt_mode;
  // A verbatim hop never asks for a leading join.
  out.leading_join = punctuated && request.leading_join.value_or(true);
  out.join_casing = request.join_casing;
  out.end_punct = request.end_punct;
  return out;
}

// A true result obliges format_text to give the latch a verdict or release the probe. The state is
// read before should_skip is asked, so the log lines describe the latch as it stood before that
// call.
bool VestrelPreInjectFormatter::latch_admits_hop() {
  const std::string_view state = latch_->state();
  if (latch_->should_skip()) {
    logger().info("pre-inject latch {} \u2014 skipping hop (remaining {:.1f}s, off {:.1f}s so far, trip #{})", state,
                  latch_->remaining_cooldown_s(), latch_->tripped_for_s(), latch_->consecutive_trips());
    return false;
  }
  if (state == LATCH_STATE_HALF_OPEN) {
    logger().info("pre-inject latch half-open \u2014 probing hop after {:.1f}s off (trip #{})", latch_->tripped_for_s(),
                  latch_->consecutive_trips());
  }
  return true;
}

// Returns whether this very failure tripped the latch. format_text uses that to choose the user
// message, so failures that leave the latch untripped don't bring up the default notice.
bool VestrelPreInjectFormatter::record_fault(std::string_view detail, double latency_ms) {
  const bool tripped = latch_->record_failure();
  if (tripped) {
    logger().warning("pre-inject latch tripped: {} after {:.0f}ms \u2014 hop off for {:.0f}s (trip #{}, off {:.1f}s so far)",
                     detail, latency_ms, latch_->cooldown_s(), latch_->consecutive_trips(), latch_->tripped_for_s());
  }
  return tripped;
}

// Logs only when record_success hands back a recovery; other successes pass silently.
void VestrelPreInjectFormatter::record_healthy() {
  if (const std::optional<LatchRecovery> recovery = latch_->record_success()) {
    logger().warning("pre-inject latch closed: hop healthy again after {:.1f}s off (trips={})", recovery->tripped_for_s,
                     recovery->trips);
  }
}

// Three results: the reply as it was, a repaired text, or nothing when the merge can't be kept. On
// nothing the caller must drop the whole reply and pass the text through.
std::optional<std::u32string> VestrelPreInjectFormatter::guarded_line_breaks(std::u32string_view sent,
                                                                             std::u32string_view reply) {
  std::optional<std::u32string> kept = keep_sent_line_breaks(sent, reply);
  if (kept && *kept == reply) return kept;
  // exchange returns the previous value, so exactly one call sees false and warns, even with
  // several threads; later ones log at debug. reset_session leaves the flag alone, so this is once
  // per formatter, not per session.
  const base::log::Level level =
      line_breaks_restored_logged_.exchange(true) ? base::log::Level::debug : base::log::Level::warning;
  logger().log(level, "pre-inject reply changed the voiced line breaks \u2014 {}",
               kept ? "restored the sent breaks" : "rejected the merge");
  return kept;
}

// Unlike the line break guard this one can't reject: it yields a text in every case, and the
// caller compares it with the reply to learn whether positions have to move.
std::u32string VestrelPreInjectFormatter::guarded_end_marks(std::u32string_view sent, std::u32string_view reply,
                                                            const std::set<std::int64_t>& spoken_positions) {
  std::u32string kept = keep_sent_end_marks(sent, reply, spoken_positions);
  if (kept != reply) {
    const base::log::Level level =
        end_marks_restored_logged_.exchange(true) ? base::log::Level::debug : base::log::Level::warning;
    logger().log(level,
                 "pre-inject reply changed the end mark on a casing-only hop \u2014 restored the sent mark (gateway "
                 "predates end_punct?)");
  }
  return kept;
}

FormatOutcome VestrelPreInjectFormatter::format_text(const FormatRequest& request) {
  const std::u32string& sent = request.text;
  // Comes before the latch is asked, so a text with placeholders returns without needing to
  // release a probe or report a verdict.
  if (contains_macro_placeholders(sent)) {
    return passthrough(sent, {.status = std::string(STATUS_DISABLED), .error_detail = "macro_template"},
                       request.context);
  }
  if (!latch_admits_hop()) {
    return passthrough(sent, {.status = std::string(STATUS_UNAVAILABLE), .error_detail = "latched"}, request.context);
  }
  const PreInjectRequest wire = build_request(request);
  // Started after the request is built, so the latency covers the client call alone. The steady
  // clock keeps it unaffected by changes to the system time.
  const auto t0 = std::chrono::steady_clock::now();
  const auto since_t0_ms = [t0] {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  };
  PreInjectSyncResult reply;
  try {
    reply = client_->pre_inject_sync(wire);
  } catch (...) {
    // Measured first, so naming the exception and logging don't add to the reported latency.
    const double latency = since_t0_ms();
    const std::string type = current_failure_type();
    const bool tripped = record_fault(type, latency);
    return passthrough(sent,
                       {.status = std::string(STATUS_UNAVAILABLE),
                        .latency_ms = latency,
                        .error_detail = type,
                        .user_message = tripped ? std::string(DEFAULT_UNAVAILABLE_MESSAGE) : std::string()},
                       request.context);
  }
  const double latency = since_t0_ms();
  const std::string status = reply.status.empty() ? std::string(STATUS_ERROR) : reply.status;
  // The text for each pass-through below: the proxy's spellchecked version if it sent one,
  // otherwise what was sent. A hop whose formatting is unusable can thus still deliver its
  // spelling fixes.
  const std::u32string fallback = base::utf8_to_u32(reply.spellcheck_text.empty() ? wire.text : reply.spellcheck_text);

  if (status == STATUS_OK || status == STATUS_NOOP) {
    // A "noop" the proxy gave without asking the model proves nothing of it.
    if (status == STATUS_OK || reply.provider_latency_ms) {
      record_healthy();
    } else {
      // Frees the probe without a verdict, so a later commit can still test the hop.
      latch_->release_probe();
    }
    // An empty reply text means "keep what was sent", so a reply without text doesn't erase the
    // dictation.
    std::u32string merged = reply.text.empty() ? sent : base::utf8_to_u32(reply.text);
    std::vector<std::int64_t> positions = reply.ambiguous_command_positions;
    // The reply's own flag wins if present. It describes the text before the guards, which is why
    // each guard that rewrites `merged` computes it again.
    bool changed = reply.changed.value_or(merged != sent);
    const std::optional<std::u32string> realigned = guarded_line_breaks(sent, merged);
    // The latch has already been told the hop is healthy: a misaligned text is a fault of this one
    // reply and doesn't count toward a trip.
    if (!realigned) {
      PassthroughFields fields = telemetry_of(reply, std::string(STATUS_MISALIGNED), latency);
      fields.error_detail = "line_breaks_dropped";
      return passthrough(fallback, std::move(fields), request.context);
    }
    if (*realigned != merged) {
      // Positions index `merged`, so they must move before it is overwritten; afterwards the text
      // they refer to would be gone.
      positions = remapped(merged, positions, *realigned);
      merged = *realigned;
      changed = merged != sent;
    }
    if (request.end_punct == false) {
      // Runs after the line break guard, so the positions given as spoken already match the
      // current `merged`.
      std::u32string kept = guarded_end_marks(sent, merged, {positions.begin(), positions.end()});
      if (kept != merged) {
        positions = remapped(merged, positions, kept);
        merged = std::move(kept);
        changed = merged != sent;
      }
    }
    FormatOutcome out = outcome_from(BACKEND_NAME, telemetry_of(reply, status, latency));
    out.text = std::move(merged);
    out.changed = changed;
    // Positions taken straight from the reply may come in any order; remapped ones are already
    // ascending.
    std::sort(positions.begin(), positions.end());
    out.ambiguous_command_positions = std::move(positions);
    return out;
  }

  // Here the fallback still goes out, but the latch hears of a fault. With disable_verbatim it
  // trips at once, without record_failure, and did_latch stays true so the user is told.
  if (status == STATUS_UNAVAILABLE) {
    bool did_latch = true;
    if (reply.disable_verbatim) {
      latch_->trip_now();
    } else {
      did_latch = record_fault(reply.reason.empty() ? std::string(STATUS_UNAVAILABLE) : reply.reason, latency);
    }
    PassthroughFields fields = telemetry_of(reply, status, latency);
    fields.disable_verbatim = reply.disable_verbatim;
    // The proxy's own message comes first, then the default if the latch tripped, otherwise none.
    fields.user_message = !reply.user_message.empty() ? reply.user_message
                          : did_latch                 ? std::string(DEFAULT_UNAVAILABLE_MESSAGE)
                                                      : std::string();
    return passthrough(fallback, std::move(fields), request.context);
  }

  // Neither healthy nor a fault: the probe slot is free again.
  latch_->release_probe();
  // A status that is_passthrough_status doesn't accept is reported as an error, so callers don't
  // meet unknown values.
  return passthrough(fallback, telemetry_of(reply, is_passthrough_status(status) ? status : std::string(STATUS_ERROR), latency),
                     request.context);
}

std::unique_ptr<PreInjectFormatter> create_pre_inject_formatter(std::optional<PreInjectFormatterConfig> config,
                                                                std::shared_ptr<PreInjectClient> vestrel_client,
                                                                PreInjectLatch::Clock latch_clock) {
  // The environment is read only when no config is passed; a given config is used whole, not
  // merged with it.
  const PreInjectFormatterConfig cfg = config ? *config : PreInjectFormatterConfig::from_env();
  if (cfg.backend == BACKEND_OFF || cfg.backend == BACKEND_LOCAL_ALIAS) return std::make_unique<DisabledFormatter>();
  if (cfg.backend != BACKEND_GATEWAY && cfg.backend != BACKEND_VESTREL) {
    logger().error("Unknown {}='{}' \u2014 pre-inject DISABLED", ENV_NO_AUTO_PUNCT_BACKEND, cfg.backend);
    return std::make_unique<DisabledFormatter>();
  }
  if (!vestrel_client) {
    // A run without the proxy's API (every development run) is no fault to
    // report: a warning, not an error and its crash event.
    logger().warning("pre-inject DISABLED \u2014 Vestrel client is not configured");
    return std::make_unique<DisabledFormatter>();
  }
  // Each formatter gets its own latch, so faults seen by one don't switch off another.
  return std::make_unique<VestrelPreInjectFormatter>(
      std::move(vestrel_client), std::make_shared<PreInjectLatch>(PreInjectLatchConfig{}, std::move(latch_clock)));
}

}  // namespace corvane
