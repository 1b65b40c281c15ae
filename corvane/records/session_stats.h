#pragma once
// Per-session language-model and post-edit usage, proxy latencies and a few
// observations of the session: the base of the `session.stats` payload.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/json_fwd.h"
#include "corvane/records/post_edit_port.h"

namespace corvane {

// A JSON value made by another component (an audit entry, a statistics map),
// held by value without pulling the JSON library into this header. Copies are
// deep; equality compares the values. A default-made one holds null.
class JsonValue {
 public:
  JsonValue();
  JsonValue(const base::Json& value);  // NOLINT: implicit by design
  JsonValue(const JsonValue& other);
  JsonValue(JsonValue&& other) noexcept;
  JsonValue& operator=(const JsonValue& other);
  JsonValue& operator=(JsonValue&& other) noexcept;
  ~JsonValue();

  const base::Json& get() const;
  bool operator==(const JsonValue& other) const;

 private:
  std::unique_ptr<base::Json> value_;
};

inline constexpr std::size_t POST_EDIT_LATENCY_SAMPLES_CAP = 5000;

// The session's first switch to the fallback recognition provider.
struct SttProviderFailover {
  std::string from_provider = {};  // lower case
  std::string to_provider = {};    // lower case
  std::int64_t attempts = 0;
  std::string message = {};  // the failure's detail, or ""

  bool operator==(const SttProviderFailover&) const = default;
};

// {"from_provider", "to_provider", "attempts", "message"}; lenient reader.
void to_json(base::Json& json, const SttProviderFailover& value);
void from_json(const base::Json& json, SttProviderFailover& value);

struct SessionStats {
  std::int64_t llm_request_count = 0;
  std::int64_t llm_edits_applied = 0;
  std::int64_t llm_prompt_tokens = 0;
  std::int64_t llm_output_tokens = 0;
  std::int64_t llm_cached_tokens = 0;
  std::int64_t llm_thinking_tokens = 0;
  std::int64_t post_edit_request_count = 0;
  std::int64_t post_edit_edits_applied = 0;

  std::int64_t post_edit_requests_ok = 0;
  std::int64_t post_edit_requests_failed = 0;
  std::int64_t post_edit_requests_provider_error = 0;
  std::int64_t post_edit_requests_timeout = 0;
  std::int64_t post_edit_prompt_tokens = 0;
  std::int64_t post_edit_output_tokens = 0;
  std::int64_t post_edit_cached_tokens = 0;

  std::int64_t post_edit_server_latency_ms_total = 0;
  std::int64_t post_edit_server_latency_ms_max = 0;
  std::int64_t post_edit_server_latency_ms_count = 0;
  std::int64_t post_edit_provider_latency_ms_total = 0;
  std::int64_t post_edit_provider_latency_ms_max = 0;
  std::int64_t post_edit_provider_latency_ms_count = 0;

  std::vector<std::int64_t> post_edit_server_latency_ms_samples = {};
  std::vector<std::int64_t> post_edit_provider_latency_ms_samples = {};

  std::u32string raw_stt_text = {};
  std::vector<JsonValue> spellcheck_audit = {};
  std::optional<JsonValue> phonetic_stats = {};
  std::optional<JsonValue> no_auto_punct_stats = {};
  std::optional<JsonValue> structural_command_stats = {};
  std::int64_t dez_pure_incomplete_command_drops = 0;
  std::optional<SttProviderFailover> stt_provider_failover = {};

  // Adds one result to the llm_* family. `result` is any result map; each
  // attribute it lacks takes its default (the vendor's `candidates_tokens`
  // wins over `output_tokens` whenever present).
  void accumulate_llm(const base::Json& result);
  void accumulate_llm(const PostEditResult& result);
  // Adds one post-edit result to the post_edit_* family; a result that was
  // never dispatched counts nothing.
  void accumulate_post_edit(const PostEditResult& result);
  // Same, for a result map read leniently (see from_json of PostEditResult).
  void accumulate_post_edit(const base::Json& result);
  // US dollars, not rounded. Each token bucket takes the larger family,
  // because the two families mirror each other.
  double estimated_cost_usd() const;
  // The base of the session.stats payload: 30 keys, 31 with
  // stt_provider_failover.
  base::Json to_dict() const;

  bool operator==(const SessionStats&) const = default;
};

void to_json(base::Json& json, const SessionStats& value);

}  // namespace corvane
