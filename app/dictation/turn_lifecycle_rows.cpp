#include "app/dictation/turn_lifecycle_rows.h"

#include <algorithm>

#include "base/json.h"

namespace app {
namespace {

bool sameSession(const std::pair<std::string, std::vector<JsonMap>>& entry, const std::string& sessionId) {
  return entry.first == sessionId;
}

bool hasValue(const base::Json& row, const char* key) {
  const auto found = row.find(key);
  return found != row.end() && !found->is_null();
}

base::Json valueOf(const base::Json& row, const char* key) {
  const auto found = row.find(key);
  return found != row.end() ? *found : base::Json(nullptr);
}

}  // namespace

void TurnLifecycleRows::record(const JsonMap& row) {
  const base::Json& payload = row.get();
  const auto id = payload.find("session_id");
  if (id == payload.end() || !id->is_string() || id->get<std::string>().empty()) return;
  const std::string sessionId = id->get<std::string>();
  auto held = std::find_if(sessions_.begin(), sessions_.end(),
                           [&](const auto& entry) { return sameSession(entry, sessionId); });
  if (held == sessions_.end()) {
    while (sessions_.size() >= kSessions) sessions_.pop_front();
    sessions_.emplace_back(sessionId, std::vector<JsonMap>());
    held = std::prev(sessions_.end());
  }
  if (held->second.size() < kRowsPerSession) held->second.push_back(row);
}

std::vector<JsonMap> TurnLifecycleRows::take(const std::string& sessionId) {
  const auto held = std::find_if(sessions_.begin(), sessions_.end(),
                                 [&](const auto& entry) { return sameSession(entry, sessionId); });
  if (held == sessions_.end()) return {};
  std::vector<JsonMap> rows = std::move(held->second);
  sessions_.erase(held);
  return rows;
}

JsonMap flagsFromTurnRows(const std::vector<JsonMap>& rows) {
  const auto first = std::find_if(rows.begin(), rows.end(), [](const JsonMap& row) {
    return hasValue(row.get(), "commit_mode") || hasValue(row.get(), "force_policy");
  });
  if (first == rows.end()) return JsonMap();
  const base::Json& row = first->get();
  base::Json flags = base::Json::object();
  flags["commit_mode"] = valueOf(row, "commit_mode");
  flags["force_endpoint_policy"] = valueOf(row, "force_policy");
  for (const char* key :
       {"turn_protocol_v2", "confirm_turn_head", "stt_model", "medical_mode", "turn_lifecycle_telemetry"}) {
    flags[key] = valueOf(row, key);
  }
  return JsonMap(std::move(flags));
}

}  // namespace app
