#include "devproxy/app_endpoints.h"

#include <charconv>

#include "base/json.h"

namespace corvane::tools {

namespace {

constexpr std::string_view kDictionaryPrefix = "/v1/tarvik/personal_dictionary/";

ProxyHttpReply reply(int status, std::string body, std::string log) {
  return ProxyHttpReply{status, std::move(body), std::chrono::milliseconds(0), std::move(log)};
}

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
  return std::nullopt;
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
