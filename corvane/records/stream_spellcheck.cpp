/*
 * Converts a proxy spellcheck verdict to and from JSON, with a reader that tolerates absent or
 * wrongly typed members.
 */
#include "corvane/records/stream_spellcheck.h"

#include "base/json.h"
#include "corvane/records/record_json.h"

namespace corvane {

void to_json(base::Json& json, const ProxySpellcheck& value) {
  json = base::Json::object();
  json["status"] = value.status;
  json["corrections"] = value.corrections;
  if (value.request_ms) json["request_ms"] = *value.request_ms;
}

void from_json(const base::Json& json, ProxySpellcheck& value) {
  // Starting from a fresh value matters because corrections are appended below: reading into a
  // used object would otherwise add to its old list.
  value = ProxySpellcheck{};
  record_json::read(json, "status", value.status);
  if (auto* list = record_json::member(json, "corrections"); list && list->is_array()) {
    for (const auto& item : *list) {
      if (item.is_object()) value.corrections.push_back(item.get<CorrectionDetail>());
    }
  }
  if (auto* ms = record_json::member(json, "request_ms"); ms && ms->is_number()) {
    value.request_ms = ms->get<double>();
  }
}

}  // namespace corvane
