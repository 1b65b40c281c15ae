/*
 * Answers the settings routes from values held in memory. answer() picks the branch by path and
 * method, checks the body, then changes the state that the getters read back. One mutex covers a
 * whole request, so a reader on another thread sees an update complete or not at all.
 */
#include "devproxy/settings_endpoints.h"

#include <chrono>

namespace corvane::tools {

namespace {

constexpr std::string_view kPreferencesUpdate = "/v1/tarvik/preferences/update_tarvik_account_preferences";
constexpr std::string_view kSpecialties = "/v1/tarvik/specialties";
constexpr std::string_view kCurrentSpecialty = "/v1/tarvik/get_specialty";
constexpr std::string_view kSetSpecialty = "/v1/tarvik/set_specialty";

using base::Json;

ProxyHttpReply settings_reply(int status, std::string body, std::string log) {
  return ProxyHttpReply{status, std::move(body), std::chrono::milliseconds(0), std::move(log)};
}

std::string detail(std::string_view text) { return Json{{"detail", text}}.dump(); }

}  // namespace

// The spellings differ on purpose of form: upper case with underscores, lower case with spaces,
// one with quotes inside the text, and cardiology twice.
SettingsEndpoints::SettingsEndpoints()
    : specialties_({"FAMILY_MEDICINE", "internal medicine", "\"Cardiology\"", "EMERGENCY_MEDICINE", "ob gyn",
                    "CARDIOLOGY"}) {}

bool SettingsEndpoints::serves(std::string_view path) {
  return path == kPreferencesUpdate || path == kSpecialties || path == kCurrentSpecialty || path == kSetSpecialty;
}

// A served path asked with another method gets none too, although serves() accepts it.
std::optional<ProxyHttpReply> SettingsEndpoints::answer(std::string_view method, std::string_view path,
                                                        std::string_view body) {
  std::lock_guard lock(mutex_);
  if (path == kPreferencesUpdate && method == "POST") {
    // With exceptions off, malformed text parses to a discarded value, which is no object and so
    // ends in the 422 below.
    const Json request = Json::parse(body, nullptr, false);
    const Json* updates = nullptr;
    if (request.is_object() && request.contains("updates") && request["updates"].is_array()) updates = &request["updates"];
    if (updates == nullptr || updates->empty()) {
      return settings_reply(422, detail("updates must be a non-empty list"), "preferences update refused (422)");
    }
    // Every entry is checked before the first is stored: a bad third entry leaves the first two
    // unstored as well.
    for (const Json& update : *updates) {
      if (!update.is_object() || !update.contains("preference_name") || !update["preference_name"].is_string() ||
          !update.contains("value")) {
        return settings_reply(422, detail("each update needs preference_name and value"),
                              "preferences update refused (422)");
      }
    }
    // Reached by well-formed updates only, so a 422 above does not use up the scripted refusal.
    if (refusal_) {
      const int status = *refusal_;
      refusal_.reset();
      return settings_reply(status, detail("Preference update refused"),
                            "preferences update refused as scripted (" + std::to_string(status) + ")");
    }
    std::string names;
    for (const Json& update : *updates) {
      const std::string name = update["preference_name"].get<std::string>();
      // A name sent twice keeps its last value here, while updates_ records both: a=1 then a=2
      // leaves 2, logs "a=1" and "a=2", and counts as 2 updated.
      preferences_[name] = update["value"];
      updates_.push_back(name + "=" + update["value"].dump());
      names += (names.empty() ? "" : ", ") + name;
    }
    return settings_reply(200, Json{{"updated", updates->size()}}.dump(), "preferences updated: " + names);
  }
  if (path == kSpecialties && method == "GET") {
    return settings_reply(200, Json(specialties_).dump(), std::to_string(specialties_.size()) + " specialties");
  }
  if (path == kCurrentSpecialty && method == "GET") {
    ProxyHttpReply out = settings_reply(200, {}, "current specialty");
    out.content_type = "text/plain";
    // The body starts empty, so the empty form needs no branch of its own.
    if (form_ == SpecialtyForm::quoted) out.body = "\"" + current_ + "\"";
    if (form_ == SpecialtyForm::null_text) out.body = "null";
    return out;
  }
  if (path == kSetSpecialty && method == "POST") {
    const Json request = Json::parse(body, nullptr, false);
    if (!request.is_object() || !request.contains("new_specialty") || !request["new_specialty"].is_string()) {
      return settings_reply(422, detail("new_specialty is required"), "set specialty refused (422)");
    }
    current_ = request["new_specialty"].get<std::string>();
    // Setting a specialty ends a null or empty form chosen earlier; otherwise the next read would
    // hide the new value.
    form_ = SpecialtyForm::quoted;
    return settings_reply(200, Json{{"specialty", current_}}.dump(), "specialty set to " + current_);
  }
  return std::nullopt;
}

void SettingsEndpoints::refuse_next_preference_update(int status) {
  std::lock_guard lock(mutex_);
  // A second call before the next update replaces the status; refusals do not queue.
  refusal_ = status;
}

std::optional<base::Json> SettingsEndpoints::preference(const std::string& name) const {
  std::lock_guard lock(mutex_);
  const auto found = preferences_.find(name);
  // A preference sent as JSON null is found and returned as null, which differs from none.
  if (found == preferences_.end()) return std::nullopt;
  return found->second;
}

std::vector<std::string> SettingsEndpoints::preference_updates() const {
  std::lock_guard lock(mutex_);
  return updates_;
}

void SettingsEndpoints::set_specialty_form(SpecialtyForm form) {
  std::lock_guard lock(mutex_);
  form_ = form;
}

std::string SettingsEndpoints::current_specialty() const {
  std::lock_guard lock(mutex_);
  return current_;
}

}  // namespace corvane::tools
