#pragma once
// The result records of a post-edit call, as the session statistics and the
// post-edit commands read them. The port that produces them belongs to the
// post-edit client.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json_fwd.h"

namespace corvane {

// One replacement span, relative to the post-edited target text. Immutable.
struct PostEditResultSpan {
  std::int64_t start = 0;
  std::int64_t end = 0;
  std::u32string replacement_text = {};
  std::string reason = {};

  bool operator==(const PostEditResultSpan&) const = default;
};

// The outcome of one post-edit call. Immutable. Upstream failures come back
// as ok=false with an error_kind instead of raising.
struct PostEditResult {
  bool changed = false;
  std::vector<PostEditResultSpan> edits = {};
  std::string model = {};
  std::string provider = {};
  std::string dispatch_id = {};
  std::string target_revision = {};
  std::string target_hash = {};
  std::int64_t prompt_tokens = 0;
  std::int64_t output_tokens = 0;
  std::int64_t cached_tokens = 0;
  std::optional<std::int64_t> server_latency_ms = {};
  std::optional<std::int64_t> provider_latency_ms = {};
  bool ok = true;
  // "", "timeout", "provider_error", "proxy_error", "bad_response",
  // "invalid_request".
  std::string error_kind = {};
  // False when the request never left the engine.
  bool dispatched = true;

  bool operator==(const PostEditResult&) const = default;
};

// Keys in field order; absent latencies are written as null. The readers are
// lenient: a missing or mistyped field keeps its default, a latency that is
// not an integer reads as absent, and a false-like error_kind (null, "")
// reads as "".
void to_json(base::Json& json, const PostEditResultSpan& value);
void from_json(const base::Json& json, PostEditResultSpan& value);
void to_json(base::Json& json, const PostEditResult& value);
void from_json(const base::Json& json, PostEditResult& value);

}  // namespace corvane
