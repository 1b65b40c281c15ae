/*
 * Converts post-edit results and their replacement spans to and from JSON. Writing builds a new
 * object with a fixed set of keys, so whatever the JSON value held before is dropped. Reading
 * first resets the target to its defaults and then takes over the fields of a usable type. The
 * result conversions rely on the span conversions for the entries of "edits".
 */
#include "corvane/records/post_edit_port.h"

#include "base/json.h"
#include "base/utf.h"
#include "corvane/records/record_json.h"

namespace corvane {

namespace {

base::Json optional_int(const std::optional<std::int64_t>& value) {
  return value ? base::Json(*value) : base::Json(nullptr);
}

// Present and true-like / false-like; missing keeps the default.
void read_truth(const base::Json& json, std::string_view key, bool& out) {
  // Unlike the bool overload of record_json::read, this also takes non-boolean values, and a
  // present null counts as false. So "ok": null turns the default true into false, while a missing
  // "ok" leaves it true.
  if (auto* v = record_json::member(json, key)) out = record_json::truthy(*v);
}

}  // namespace

void to_json(base::Json& json, const PostEditResultSpan& value) {
  json = base::Json::object();
  json["start"] = value.start;
  json["end"] = value.end;
  json["replacement_text"] = base::u32_to_utf8(value.replacement_text);
  json["reason"] = value.reason;
}

void from_json(const base::Json& json, PostEditResultSpan& value) {
  // The readers leave their target untouched when a key is missing, so without this reset a reused
  // span would keep values from an earlier read. Input that is not an object yields a default
  // span.
  value = PostEditResultSpan{};
  record_json::read(json, "start", value.start);
  record_json::read(json, "end", value.end);
  record_json::read(json, "replacement_text", value.replacement_text);
  record_json::read(json, "reason", value.reason);
}

void to_json(base::Json& json, const PostEditResult& value) {
  json = base::Json::object();
  json["changed"] = value.changed;
  json["edits"] = value.edits;
  json["model"] = value.model;
  json["provider"] = value.provider;
  json["dispatch_id"] = value.dispatch_id;
  json["target_revision"] = value.target_revision;
  json["target_hash"] = value.target_hash;
  json["prompt_tokens"] = value.prompt_tokens;
  json["output_tokens"] = value.output_tokens;
  json["cached_tokens"] = value.cached_tokens;
  json["server_latency_ms"] = optional_int(value.server_latency_ms);
  json["provider_latency_ms"] = optional_int(value.provider_latency_ms);
  json["ok"] = value.ok;
  json["error_kind"] = value.error_kind;
  json["dispatched"] = value.dispatched;
}

void from_json(const base::Json& json, PostEditResult& value) {
  using record_json::read;
  value = PostEditResult{};
  read_truth(json, "changed", value.changed);
  if (auto* edits = record_json::member(json, "edits"); edits && edits->is_array()) {
    // Every entry is an edit, even one that is not a readable span: the
    // statistics count what the producer reported.
    for (const auto& item : *edits) value.edits.push_back(item.get<PostEditResultSpan>());
  }
  read(json, "model", value.model);
  read(json, "provider", value.provider);
  read(json, "dispatch_id", value.dispatch_id);
  read(json, "target_revision", value.target_revision);
  read(json, "target_hash", value.target_hash);
  read(json, "prompt_tokens", value.prompt_tokens);
  read(json, "output_tokens", value.output_tokens);
  read(json, "cached_tokens", value.cached_tokens);
  // The null that to_json writes for an absent latency reads back as absent, which keeps "not
  // measured" distinct from 0.
  read(json, "server_latency_ms", value.server_latency_ms);
  read(json, "provider_latency_ms", value.provider_latency_ms);
  read_truth(json, "ok", value.ok);
  read(json, "error_kind", value.error_kind);
  read_truth(json, "dispatched", value.dispatched);
}

}  // namespace corvane
