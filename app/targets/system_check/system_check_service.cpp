/*
 * Turns a report into JSON once and hands it on in two shapes: a flattened copy goes into the
 * warning's details, and the nested payload goes to the event service. The log copy is taken
 * before the payload gets the event's extra keys, so each side carries its own marks. Both log
 * calls come before the event, which is left out without an event service.
 */
#include "app/targets/system_check/system_check_service.h"

#include <string>

#include "app/telemetry/dareduziv_event_service.h"
#include "app/core/logging/logging_service.h"
#include "app/targets/system_check/system_check_texts.h"
#include "base/json.h"

namespace app {
namespace {

constexpr const char* kTag = "Diagnostics";

// A log record carries flat values: lists and maps go as their JSON text.
LogValues flatValues(const base::Json& payload) {
  LogValues out;
  for (const auto& [key, value] : payload.items()) {
    if (value.is_string()) {
      out.emplace_back(key, value.get<std::string>());
    } else if (value.is_boolean()) {
      out.emplace_back(key, value.get<bool>());
    } else if (value.is_number_integer()) {
      // Integers are taken before the general number test, which accepts them too and would turn a
      // count into a double.
      out.emplace_back(key, value.get<std::int64_t>());
    } else if (value.is_number()) {
      out.emplace_back(key, value.get<double>());
    } else {
      out.emplace_back(key, value.dump());
    }
  }
  return out;
}

}  // namespace

void SystemCheckService::reportRun(const DiagnosticReport& report) {
  const std::string verdict(memberName(report->verdict));
  const std::string selected(profileWireName(report->selectedProfile));
  const std::string detected(profileWireName(report->detectedProfile));
  logging_.info("diagnostic_run verdict=" + verdict + " profile=" + selected, kTag);
  base::Json payload = toJson(report);
  LogDetails details;
  details.code = "diagnostic_run";
  details.context = {
      {"source", "diagnostics"}, {"verdict", verdict}, {"selected_profile", selected}, {"detected_profile", detected}};
  base::Json data = payload;
  data["is_diagnostic"] = true;
  details.data = flatValues(data);
  logging_.warning("diagnostic_run", kTag, std::move(details));
  if (events_ == nullptr) return;
  payload["is_diagnostic"] = true;
  payload["source"] = "diagnostics";
  events_->track("DIAGNOSTIC_RUN", payload);
}

}  // namespace app
