/*
 * Writes a correction as a JSON object of three texts and reads it back.
 */
#include "corvane/records/correction_detail.h"

#include "base/json.h"
#include "corvane/records/record_json.h"

namespace corvane {

void to_json(base::Json& json, const CorrectionDetail& value) {
  json = base::Json::object();
  json["original"] = value.original;
  json["corrected"] = value.corrected;
  json["reason"] = value.reason;
}

void from_json(const base::Json& json, CorrectionDetail& value) {
  // Clearing first keeps a reused `value` from showing an earlier correction's text where a key is
  // missing.
  value = CorrectionDetail{};
  record_json::read(json, "original", value.original);
  record_json::read(json, "corrected", value.corrected);
  record_json::read(json, "reason", value.reason);
}

}  // namespace corvane
