/*
 * Adds up the token, edit, request and latency figures of a session and turns them into a cost
 * estimate and a JSON report. Results arrive as raw JSON or as a PostEditResult and end in one of
 * two separate tallies, llm_* or post_edit_*; each has one overload that does the counting and one
 * that converts and forwards to it. The cost is worked out from the current totals on each call,
 * so it is never stored. JsonValue holds a JSON value behind a pointer and gives it value
 * semantics.
 */
#include "corvane/records/session_stats.h"

#include <algorithm>

#include "base/json.h"
#include "base/text_forms.h"
#include "base/utf.h"
#include "corvane/records/record_json.h"

namespace corvane {

// ---------------------------------------------------------------------------
// JsonValue

JsonValue::JsonValue() : value_(std::make_unique<base::Json>()) {}
JsonValue::JsonValue(const base::Json& value) : value_(std::make_unique<base::Json>(value)) {}
// Copies go through get(), so copying a moved-from value gives an owned JSON null instead of
// another empty pointer.
JsonValue::JsonValue(const JsonValue& other)
    : value_(std::make_unique<base::Json>(other.get())) {}
JsonValue::JsonValue(JsonValue&& other) noexcept : value_(std::move(other.value_)) {}
JsonValue& JsonValue::operator=(const JsonValue& other) {
  // The new copy is built before the old value is released, so a failed allocation leaves this
  // object as it was.
  if (this != &other) value_ = std::make_unique<base::Json>(other.get());
  return *this;
}
JsonValue& JsonValue::operator=(JsonValue&& other) noexcept {
  value_ = std::move(other.value_);
  return *this;
}
JsonValue::~JsonValue() = default;

// The reference stays valid only until this object is assigned to, moved from or destroyed.
const base::Json& JsonValue::get() const {
  // A moved-from value reads as null rather than dereferencing nothing.
  static const base::Json kNull;
  return value_ ? *value_ : kNull;
}

// Compares contents, not pointers; a moved-from value therefore equals one that holds JSON null.
bool JsonValue::operator==(const JsonValue& other) const { return get() == other.get(); }

// ---------------------------------------------------------------------------
// SttProviderFailover

void to_json(base::Json& json, const SttProviderFailover& value) {
  json = base::Json::object();
  json["from_provider"] = value.from_provider;
  json["to_provider"] = value.to_provider;
  json["attempts"] = value.attempts;
  json["message"] = value.message;
}

void from_json(const base::Json& json, SttProviderFailover& value) {
  value = SttProviderFailover{};
  record_json::read(json, "from_provider", value.from_provider);
  record_json::read(json, "to_provider", value.to_provider);
  record_json::read(json, "attempts", value.attempts);
  record_json::read(json, "message", value.message);
}

// ---------------------------------------------------------------------------
// SessionStats

namespace {

// Reals, booleans, texts and integers beyond the signed 64-bit range count as 0, so 12.0 adds
// nothing. Negative integers pass through unchanged.
std::int64_t int_or_zero(const base::Json* value) {
  if (!value) return 0;
  return record_json::as_int(*value).value_or(0);
}

// Adds one reported latency to its total, count, maximum and capped samples.
// Absent and negative values are not reports.
void add_latency(const std::optional<std::int64_t>& value, std::int64_t& total,
                 std::int64_t& count, std::int64_t& max,
                 std::vector<std::int64_t>& samples) {
  // A latency of 0 is a report and raises the count. Reports of 120 and 80 give total 200, count 2
  // and maximum 120. Once the sample list is full, these three still grow, so the samples cover
  // only the earliest reports while total divided by count covers them all.
  if (!value || *value < 0) return;
  total += *value;
  count += 1;
  max = std::max(max, *value);
  if (samples.size() < POST_EDIT_LATENCY_SAMPLES_CAP) samples.push_back(*value);
}

base::Json optional_map(const std::optional<JsonValue>& value) {
  return value ? value->get() : base::Json(nullptr);
}

}  // namespace

// Each call counts as one request, whatever the result holds. If it is not an object, every lookup
// finds nothing and only the request count moves.
void SessionStats::accumulate_llm(const base::Json& result) {
  using record_json::member;
  llm_request_count += 1;
  const base::Json* changed_value = member(result, "changed");
  const bool changed = changed_value && record_json::truthy(*changed_value);
  std::int64_t edits = 0;
  if (const base::Json* e = member(result, "edits");
      e && (e->is_array() || e->is_object())) {
    edits = static_cast<std::int64_t>(e->size());
  }
  // The number of edits wins over the flag: three edits add 3 even when "changed" is false, and
  // "changed" with no edits adds 1.
  if (changed || edits > 0) llm_edits_applied += edits > 0 ? edits : 1;
  llm_prompt_tokens += int_or_zero(member(result, "prompt_tokens"));
  // The vendor's own naming wins whenever the result has it, even at 0.
  if (const base::Json* candidates = member(result, "candidates_tokens")) {
    // Presence of the key decides, not its value: a null here adds 0 and "output_tokens" is not
    // consulted.
    llm_output_tokens += int_or_zero(candidates);
  } else {
    llm_output_tokens += int_or_zero(member(result, "output_tokens"));
  }
  // The two cache keys are added together, so a result with 30 under one and 20 under the other
  // adds 50.
  llm_cached_tokens += int_or_zero(member(result, "cached_tokens")) +
                       int_or_zero(member(result, "cache_hit_tokens"));
  llm_thinking_tokens += int_or_zero(member(result, "thinking_tokens"));
}

void SessionStats::accumulate_llm(const PostEditResult& result) {
  // The JSON form of a PostEditResult has no "candidates_tokens" or "thinking_tokens", so its
  // output count comes from "output_tokens" and thinking grows by 0.
  accumulate_llm(base::Json(result));
}

void SessionStats::accumulate_post_edit(const PostEditResult& result) {
  // Never left the engine: the request count stays equal to the post-edit
  // tally.
  if (!result.dispatched) return;
  post_edit_request_count += 1;
  if (result.ok) {
    post_edit_requests_ok += 1;
  } else {
    // Other error kinds, such as "proxy_error" or "bad_response", raise only the failed count, so
    // the two specific counters need not add up to it.
    post_edit_requests_failed += 1;
    if (result.error_kind == "provider_error") {
      post_edit_requests_provider_error += 1;
    } else if (result.error_kind == "timeout") {
      post_edit_requests_timeout += 1;
    }
  }
  // Counts list entries only; unlike the llm tally, a result marked changed but without edits adds
  // nothing.
  post_edit_edits_applied += static_cast<std::int64_t>(result.edits.size());
  // A failed request's tokens were still spent.
  post_edit_prompt_tokens += result.prompt_tokens;
  post_edit_output_tokens += result.output_tokens;
  post_edit_cached_tokens += result.cached_tokens;
  add_latency(result.server_latency_ms, post_edit_server_latency_ms_total,
              post_edit_server_latency_ms_count, post_edit_server_latency_ms_max,
              post_edit_server_latency_ms_samples);
  add_latency(result.provider_latency_ms, post_edit_provider_latency_ms_total,
              post_edit_provider_latency_ms_count, post_edit_provider_latency_ms_max,
              post_edit_provider_latency_ms_samples);
}

void SessionStats::accumulate_post_edit(const base::Json& result) {
  // Missing fields take the record's defaults, which are dispatched and ok, so an empty object
  // counts as one successful request with no tokens.
  accumulate_post_edit(result.get<PostEditResult>());
}

// For 1,000,000 prompt tokens, 200,000 of them cached, and 100,000 output tokens, the result is
// 0.40 + 0.01 + 0.30 = 0.71.
double SessionStats::estimated_cost_usd() const {
  // Dollars per million tokens.
  constexpr double kInputRate = 0.50;
  constexpr double kCachedRate = 0.05;
  constexpr double kOutputRate = 3.00;
  // Takes the larger of the two tallies instead of their sum, so a request recorded in both is not
  // charged twice. The choice is made for each token kind on its own.
  const auto prompt = static_cast<double>(std::max(llm_prompt_tokens, post_edit_prompt_tokens));
  const auto cached = static_cast<double>(std::max(llm_cached_tokens, post_edit_cached_tokens));
  const auto output = static_cast<double>(std::max(llm_output_tokens, post_edit_output_tokens));
  const auto thinking = static_cast<double>(llm_thinking_tokens);
  // Cached tokens are treated as part of the prompt count and taken out before the full rate
  // applies. The clamp keeps the uncached share from going negative when more cached than prompt
  // tokens were reported.
  const double uncached = std::max(0.0, prompt - cached);
  const double input_cost =
      uncached / 1'000'000.0 * kInputRate + cached / 1'000'000.0 * kCachedRate;
  // Thinking tokens are billed at the output rate, on top of the output count.
  return input_cost + (output + thinking) / 1'000'000.0 * kOutputRate;
}

base::Json SessionStats::to_dict() const {
  base::Json out = base::Json::object();
  out["llm_request_count"] = llm_request_count;
  out["llm_edits_applied"] = llm_edits_applied;
  out["llm_prompt_tokens"] = llm_prompt_tokens;
  out["llm_output_tokens"] = llm_output_tokens;
  out["llm_cached_tokens"] = llm_cached_tokens;
  out["llm_thinking_tokens"] = llm_thinking_tokens;
  out["post_edit_request_count"] = post_edit_request_count;
  out["post_edit_edits_applied"] = post_edit_edits_applied;
  out["post_edit_requests_ok"] = post_edit_requests_ok;
  out["post_edit_requests_failed"] = post_edit_requests_failed;
  out["post_edit_requests_provider_error"] = post_edit_requests_provider_error;
  out["post_edit_requests_timeout"] = post_edit_requests_timeout;
  out["post_edit_prompt_tokens"] = post_edit_prompt_tokens;
  out["post_edit_output_tokens"] = post_edit_output_tokens;
  out["post_edit_cached_tokens"] = post_edit_cached_tokens;
  out["post_edit_server_latency_ms_total"] = post_edit_server_latency_ms_total;
  out["post_edit_server_latency_ms_max"] = post_edit_server_latency_ms_max;
  out["post_edit_server_latency_ms_count"] = post_edit_server_latency_ms_count;
  out["post_edit_provider_latency_ms_total"] = post_edit_provider_latency_ms_total;
  out["post_edit_provider_latency_ms_max"] = post_edit_provider_latency_ms_max;
  out["post_edit_provider_latency_ms_count"] = post_edit_provider_latency_ms_count;
  out["post_edit_server_latency_ms_samples"] = post_edit_server_latency_ms_samples;
  out["post_edit_provider_latency_ms_samples"] = post_edit_provider_latency_ms_samples;
  // Rounding happens only in the report; estimated_cost_usd() itself returns the full value.
  out["estimated_cost_usd"] = base::round_half_even(estimated_cost_usd(), 6);
  out["raw_stt_text"] = base::u32_to_utf8(raw_stt_text);
  base::Json audit = base::Json::array();
  for (const auto& entry : spellcheck_audit) audit.push_back(entry.get());
  out["spellcheck_audit"] = std::move(audit);
  out["phonetic_stats"] = optional_map(phonetic_stats);
  out["no_auto_punct_stats"] = optional_map(no_auto_punct_stats);
  out["structural_command_stats"] = optional_map(structural_command_stats);
  out["dez_pure_incomplete_command_drops"] = dez_pure_incomplete_command_drops;
  // This key is left out when no failover is set, whereas the optional maps above are written as
  // null, so readers must check that it exists.
  if (stt_provider_failover) out["stt_provider_failover"] = *stt_provider_failover;
  return out;
}

void to_json(base::Json& json, const SessionStats& value) { json = value.to_dict(); }

}  // namespace corvane
