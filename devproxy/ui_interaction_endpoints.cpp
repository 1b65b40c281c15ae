/*
 * Answers the app's tracking POST by validating its JSON body and recording the interaction under
 * the account, then hands the records back through add_to_profile and reports. Two maps hold the
 * same reports in different shapes: accounts_ groups them by element key for the profile, while
 * reports_ keeps the order of arrival across keys. Both are touched only under mutex_.
 */
#include "devproxy/ui_interaction_endpoints.h"

#include <chrono>

namespace corvane::tools {
namespace {

constexpr std::string_view kTracking = "/v1/tarvik/tracking/ui_interaction_tracking";

using base::Json;

ProxyHttpReply interaction_reply(int status, std::string body, std::string log) {
  return ProxyHttpReply{status, std::move(body), std::chrono::milliseconds(0), std::move(log)};
}

// A missing member and one that is not a string both come back empty, so the caller's test for an
// empty key covers them too.
std::string text_member(const Json& object, const char* key) {
  const auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

}  // namespace

bool UiInteractionEndpoints::serves(std::string_view path) { return path == kTracking; }

std::optional<ProxyHttpReply> UiInteractionEndpoints::answer(std::int64_t account_id, std::string_view method,
                                                             std::string_view path, std::string_view body) {
  // serves() looks at the path alone, so another method on the served path still ends here with no
  // answer.
  if (path != kTracking || method != "POST") return std::nullopt;
  // With exceptions turned off, malformed JSON gives a discarded value, which is no object and so
  // gets the 422 below.
  const Json request = Json::parse(body, nullptr, false);
  if (!request.is_object()) {
    return interaction_reply(422, Json{{"detail", "the body must be an object"}}.dump(), "UI interaction refused (422)");
  }
  const std::string key = text_member(request, "ui_element_key");
  const std::string type = text_member(request, "interaction_type");
  if (key.empty() || !request["interaction_type"].is_string()) {
    return interaction_reply(422, Json{{"detail", "ui_element_key and interaction_type must be texts"}}.dump(),
                             "UI interaction refused (422)");
  }
  std::lock_guard lock(mutex_);
  Key& kept = accounts_[account_id][key];
  // An empty list marks the first report of this key, so the time must be set before the type is
  // appended. Repeats are kept: the same type sent twice appears twice.
  if (kept.types.empty()) kept.first_at = utc_now_iso8601();
  kept.types.push_back(type);
  reports_[account_id].push_back(type + " " + key);
  return interaction_reply(200, "{}", "UI interaction " + type + " " + key + " kept");
}

void UiInteractionEndpoints::add_to_profile(std::int64_t account_id, Json& profile) const {
  std::lock_guard lock(mutex_);
  const auto found = accounts_.find(account_id);
  // An account without reports leaves the profile untouched, without even empty objects added.
  if (found == accounts_.end()) return;
  Json& interactions = profile["ui_interactions"];
  Json& created = profile["ui_interaction_created_at"];
  if (!interactions.is_object()) interactions = Json::object();
  if (!created.is_object()) created = Json::object();
  for (const auto& [key, kept] : found->second) {
    // The recorded list replaces one the profile already had for this key, whereas a creation time
    // already there wins over first_at.
    interactions[key] = kept.types;
    if (!created.contains(key)) created[key] = kept.first_at;
  }
}

std::vector<std::string> UiInteractionEndpoints::reports(std::int64_t account_id) const {
  std::lock_guard lock(mutex_);
  const auto found = reports_.find(account_id);
  // Returns a copy made under the lock, so the caller can go through it while new reports arrive.
  return found == reports_.end() ? std::vector<std::string>{} : found->second;
}

}  // namespace corvane::tools
