#include "devproxy/app_endpoints.h"

#include <charconv>

#include "base/json.h"

namespace corvane::tools {

namespace {

constexpr std::string_view kDictionaryPrefix = "/v1/tarvik/personal_dictionary/";

ProxyHttpReply reply(int status, std::string body, std::string log) {
  return ProxyHttpReply{status, std::move(body), std::chrono::milliseconds(0), std::move(log)};
}

using base::Json;

std::string detail(std::string_view text) { return base::Json{{"detail", text}}.dump(); }

}  // namespace

AppEndpoints::AppEndpoints(TestAccount account) : account_(std::move(account)), dictionary_(account_.dictionary_ids) {}

bool AppEndpoints::signed_in(std::string_view authorization) const {
  return authorization == "Bearer " + account_.token;
}

std::optional<ProxyHttpReply> AppEndpoints::answer(std::string_view method, std::string_view path,
                                                   std::string_view authorization, std::string_view body) {
  if (path == "/user_info" && method == "GET") {
    if (!signed_in(authorization)) return reply(401, detail("Not authenticated"), "user_info refused (401)");
    const base::Json info{{"email", account_.email}, {"tarvik_account_id", account_.account_id}};
    return reply(200, info.dump(), "user_info for account " + std::to_string(account_.account_id));
  }
  if (path.starts_with(kDictionaryPrefix) && method == "DELETE") {
    if (!signed_in(authorization)) return reply(401, detail("Not authenticated"), "dictionary delete refused (401)");
    const std::string_view text = path.substr(kDictionaryPrefix.size());
    std::int64_t id = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
    std::lock_guard lock(mutex_);
    if (ec != std::errc() || end != text.data() + text.size() || dictionary_.erase(id) == 0) {
      return reply(404, detail("Entry not found"), "dictionary entry " + std::string(text) + " not found (404)");
    }
    return reply(204, {}, "dictionary entry " + std::to_string(id) + " deleted");
  }
  if (path == "/v1/track/tarvik_event" && method == "POST") {
    std::lock_guard lock(mutex_);
    events_.emplace_back(body);
    return reply(202, base::Json{{"status", "accepted"}}.dump(),
                 "tracking event kept (" + std::to_string(events_.size()) + " so far)");
  }
  if (path == "/v1/tarvik/generate_signed_urls" && method == "POST") {
    if (!signed_in(authorization)) return reply(401, detail("Not authenticated"), "signed URLs refused (401)");
    const Json request = Json::parse(body, nullptr, false);
    if (!request.is_object() || !request.contains("upload_session_id") || !request["upload_session_id"].is_string()) {
      return reply(422, detail("upload_session_id is required"), "signed URLs refused (422)");
    }
    const std::string id = request["upload_session_id"].get<std::string>();
    // The id becomes a path segment of the addresses: letters, digits and
    // dashes only.
    if (id.empty() || id.find_first_not_of("0123456789abcdefABCDEF-") != std::string::npos) {
      return reply(422, detail("upload_session_id must be a UUID"), "signed URLs refused (422)");
    }
    std::vector<std::string> files;
    {
      std::lock_guard lock(mutex_);
      if (signed_url_files_) files = *signed_url_files_;
    }
    if (files.empty() && request.contains("filenames") && request["filenames"].is_array()) {
      for (const Json& name : request["filenames"]) {
        if (name.is_string()) files.push_back(name.get<std::string>());
      }
    }
    // Only names that stay inside one path segment of the upload address.
    Json map = Json::object();
    for (const std::string& name : files) {
      if (name.empty() || name.find_first_of("/\\?#%") != std::string::npos || name == "." || name == "..") continue;
      map[name] = "http://127.0.0.1/uploads/" + id + "/" + name;
    }
    return reply(200, Json{{"signed_urls_map", map}}.dump(),
                 "signed URLs for " + std::to_string(map.size()) + " file(s)");
  }
  return std::nullopt;
}

void AppEndpoints::set_signed_url_files(std::optional<std::vector<std::string>> files) {
  std::lock_guard lock(mutex_);
  signed_url_files_ = std::move(files);
}

std::vector<std::string> AppEndpoints::tracked_events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

bool AppEndpoints::has_dictionary_entry(std::int64_t id) const {
  std::lock_guard lock(mutex_);
  return dictionary_.contains(id);
}

}  // namespace corvane::tools
