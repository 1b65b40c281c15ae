#include "devproxy/history_endpoints.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "devproxy/app_endpoints.h"

namespace corvane::tools {
namespace {

using base::Json;

ProxyHttpReply reply(int status, std::string body, std::string log) {
  return ProxyHttpReply{status, std::move(body), std::chrono::milliseconds(0), std::move(log)};
}

std::string detail(std::string_view text) { return Json{{"detail", text}}.dump(); }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::int64_t> whole_number(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::int64_t value = 0;
  const char* end = text->data() + text->size();
  const auto [ptr, ec] = std::from_chars(text->data(), end, value);
  if (ec != std::errc() || ptr != end || value < 0) return std::nullopt;
  return value;
}

bool is_integer(const Json& value) { return value.is_number_integer() || value.is_number_unsigned(); }

// "2025-03-10T09:00:00.000Z" for seconds since the epoch.
std::string iso_utc(std::int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm parts{};
  gmtime_r(&t, &parts);
  char text[96];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.000Z", parts.tm_year + 1900, parts.tm_mon + 1,
                parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
  return text;
}

}  // namespace

std::optional<std::string> percent_decoded(std::string_view segment) {
  std::string out;
  for (std::size_t i = 0; i < segment.size(); ++i) {
    if (segment[i] != '%') {
      out += segment[i];
      continue;
    }
    if (i + 2 >= segment.size()) return std::nullopt;
    const int high = hex_value(segment[i + 1]);
    const int low = hex_value(segment[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

std::optional<ProxyHttpReply> HistoryEndpoints::answer(std::int64_t caller, std::string_view method,
                                                       std::string_view path, std::string_view body,
                                                       std::string_view query) {
  if (path == kHistoryPath) {
    if (method == "GET") return list(caller, query);
    if (method == "POST") return save(caller, body);
    return reply(405, detail("Method not allowed"), "history: method refused");
  }
  // "<history>/<id>/feedback", the id one encoded segment.
  std::string_view rest = path.substr(kHistoryPath.size() + 1);
  constexpr std::string_view kFeedback = "/feedback";
  if (!rest.ends_with(kFeedback)) return std::nullopt;
  rest.remove_suffix(kFeedback.size());
  if (rest.empty() || rest.find('/') != std::string_view::npos) return std::nullopt;
  const std::optional<std::string> id = percent_decoded(rest);
  if (!id || id->empty()) return reply(400, detail("Bad session id"), "history feedback: bad id (400)");
  return feedback_route(method, *id, body);
}

ProxyHttpReply HistoryEndpoints::list(std::int64_t caller, std::string_view query) const {
  const std::int64_t limit = whole_number(form_value(query, "limit")).value_or(50);
  const std::int64_t offset = whole_number(form_value(query, "offset")).value_or(0);
  std::lock_guard lock(mutex_);
  std::vector<const Json*> ordered;
  ordered.reserve(records_.size());
  for (const auto& [id, record] : records_) {
    if (record["tarvik_account_id"] == caller) ordered.push_back(&record);
  }
  // Newest first; the ISO texts of one form sort as their instants.
  std::stable_sort(ordered.begin(), ordered.end(), [](const Json* a, const Json* b) {
    return (*a)["start_timestamp"].get<std::string>() > (*b)["start_timestamp"].get<std::string>();
  });
  Json page = Json::array();
  for (std::int64_t i = offset; i < static_cast<std::int64_t>(ordered.size()) && i < offset + limit; ++i) {
    page.push_back(shown_locked(*ordered[static_cast<std::size_t>(i)]));
  }
  const std::size_t count = page.size();
  Json out = Json::object();
  out["dictations"] = std::move(page);
  out["total"] = ordered.size();
  return reply(200, out.dump(),
               "history page of account " + std::to_string(caller) + ": " + std::to_string(count) + " of " +
                   std::to_string(ordered.size()) + " (offset " + std::to_string(offset) + ")");
}

Json HistoryEndpoints::shown_locked(const Json& record) const {
  Json shown = record;
  const auto feedback = feedback_.find(record["dareduziv_uuid"].get<std::string>());
  shown["rating"] = feedback == feedback_.end() ? Json(nullptr) : feedback->second["rating"];
  if (!send_stats_) shown["stats"] = nullptr;
  return shown;
}

ProxyHttpReply HistoryEndpoints::save(std::int64_t caller, std::string_view body) {
  base::JsonParseError error;
  const Json request = base::parse_outside_json(body, error);
  const auto text = [&](const char* key) { return request.is_object() && request.contains(key) && request[key].is_string(); };
  const auto integer = [&](const char* key) { return request.is_object() && request.contains(key) && is_integer(request[key]); };
  if (!text("dareduziv_uuid") || !text("dareduziv_text") || !text("start_timestamp") || !integer("duration_ms") ||
      !integer("word_count")) {
    return reply(422, detail("Malformed dictation"), "history save refused (422)");
  }
  const bool has_stats = request.contains("stats") && request["stats"].is_object();
  std::lock_guard lock(mutex_);
  const std::string uuid = request["dareduziv_uuid"].get<std::string>();
  Json record = Json::object();
  const auto earlier = records_.find(uuid);
  record["id"] = earlier == records_.end() ? Json("rec-" + std::to_string(next_id_++)) : earlier->second["id"];
  record["dareduziv_uuid"] = uuid;
  record["tarvik_account_id"] = caller;
  record["dareduziv_text"] = request["dareduziv_text"];
  record["start_timestamp"] = request["start_timestamp"];
  record["duration_ms"] = request["duration_ms"];
  record["word_count"] = request["word_count"];
  record["created_at"] = request["start_timestamp"];
  record["updated_at"] = request["start_timestamp"];
  record["stats"] = has_stats ? request["stats"] : Json(nullptr);
  record["rating"] = nullptr;
  records_[uuid] = record;
  ++saves_;
  // Lengths only: the text is dictated.
  return reply(200, shown_locked(record).dump(),
               "history save " + uuid + " (" + std::to_string(request["dareduziv_text"].get<std::string>().size()) +
                   " bytes, stats " + (has_stats ? "present" : "absent") + ")");
}

ProxyHttpReply HistoryEndpoints::feedback_route(std::string_view method, const std::string& id,
                                                std::string_view body) {
  std::lock_guard lock(mutex_);
  if (method == "GET") {
    const auto found = feedback_.find(id);
    return reply(200, found == feedback_.end() ? "null" : found->second.dump(),
                 "history feedback read " + id + (found == feedback_.end() ? " (none)" : ""));
  }
  if (method != "POST") return reply(405, detail("Method not allowed"), "history feedback: method refused");
  base::JsonParseError error;
  const Json request = base::parse_outside_json(body, error);
  const bool rating_ok = request.is_object() && request.contains("rating") && request["rating"].is_number();
  const bool feedback_ok = rating_ok && request.contains("feedback") &&
                           (request["feedback"].is_null() || request["feedback"].is_string());
  bool categories_ok = feedback_ok && request.contains("category_list");
  if (categories_ok && !request["category_list"].is_null()) {
    categories_ok = request["category_list"].is_array() &&
                    std::all_of(request["category_list"].begin(), request["category_list"].end(),
                                [](const Json& element) { return element.is_string(); });
  }
  if (!categories_ok || !request.contains("app_version") || !request["app_version"].is_string()) {
    return reply(422, detail("Malformed feedback"), "history feedback refused (422)");
  }
  Json record = Json::object();
  const auto earlier = feedback_.find(id);
  record["id"] = earlier == feedback_.end() ? next_id_++ : earlier->second["id"].get<std::int64_t>();
  record["dareduziv_id"] = id;
  record["rating"] = request["rating"];
  record["feedback"] = request["feedback"];
  record["category_list"] = request["category_list"];
  record["status"] = "received";
  record["resolution"] = earlier == feedback_.end() ? Json(nullptr) : earlier->second["resolution"];
  feedback_[id] = record;
  return reply(200, record.dump(), "history feedback " + id + " (rating " + request["rating"].dump() + ")");
}

void HistoryEndpoints::set_send_stats(bool send) {
  std::lock_guard lock(mutex_);
  send_stats_ = send;
}

void HistoryEndpoints::seed_history(int count) {
  // 2025-03-10 09:00:00 UTC.
  constexpr std::int64_t kNewest = 1741597200;
  std::lock_guard lock(mutex_);
  for (int i = 0; i < count; ++i) {
    char id[32];
    std::snprintf(id, sizeof id, "seed-%04d", i);
    const std::string start = iso_utc(kNewest - std::int64_t{i} * 19 * 3600);
    Json record = Json::object();
    record["id"] = "rec-" + std::to_string(next_id_++);
    record["dareduziv_uuid"] = id;
    record["tarvik_account_id"] = account_id_;
    record["dareduziv_text"] = "Seeded dictation number " + std::to_string(i) + " about the patient's follow-up.";
    record["start_timestamp"] = start;
    record["duration_ms"] = 20000 + i * 1000;
    record["word_count"] = 9;
    record["created_at"] = start;
    record["updated_at"] = start;
    record["stats"] = Json{{"llm_request_count", 1}};
    record["rating"] = nullptr;
    records_[id] = std::move(record);
  }
}

bool HistoryEndpoints::set_resolution(std::string_view session_id, std::string resolution) {
  std::lock_guard lock(mutex_);
  const auto found = feedback_.find(session_id);
  if (found == feedback_.end()) return false;
  found->second["resolution"] = std::move(resolution);
  return true;
}

std::vector<Json> HistoryEndpoints::records() const {
  std::lock_guard lock(mutex_);
  std::vector<Json> out;
  for (const auto& [id, record] : records_) out.push_back(shown_locked(record));
  std::stable_sort(out.begin(), out.end(), [](const Json& a, const Json& b) {
    return a["start_timestamp"].get<std::string>() > b["start_timestamp"].get<std::string>();
  });
  return out;
}

Json HistoryEndpoints::feedback(std::string_view session_id) const {
  std::lock_guard lock(mutex_);
  const auto found = feedback_.find(session_id);
  return found == feedback_.end() ? Json(nullptr) : found->second;
}

int HistoryEndpoints::saves() const {
  std::lock_guard lock(mutex_);
  return saves_;
}

}  // namespace corvane::tools
