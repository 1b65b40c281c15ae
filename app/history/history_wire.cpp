#include "app/history/history_wire.h"

#include <stdexcept>

#include "app/store/records/json_fields.h"

namespace app {
namespace {

using base::Json;

[[noreturn]] void refuse(std::string_view record, std::string_view key, std::string_view problem) {
  throw std::runtime_error(std::string(record) + ": \"" + std::string(key) + "\" " + std::string(problem));
}

const Json& required(const Json& object, std::string_view record, const char* key) {
  const auto found = object.find(key);
  if (found == object.end()) refuse(record, key, "is missing");
  return *found;
}

std::string requiredText(const Json& object, std::string_view record, const char* key) {
  const Json& value = required(object, record, key);
  if (!value.is_string()) refuse(record, key, "is not a text");
  return value.get<std::string>();
}

std::int64_t requiredInteger(const Json& object, std::string_view record, const char* key) {
  const Json& value = required(object, record, key);
  if (!value.is_number()) refuse(record, key, "is not a number");
  const std::optional<std::int64_t> whole = integerPartOf(value);
  if (!whole) refuse(record, key, "is beyond 64 bits");
  return *whole;
}

std::optional<std::string> optionalText(const Json& object, std::string_view record, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || found->is_null()) return std::nullopt;
  if (!found->is_string()) refuse(record, key, "is not a text");
  return found->get<std::string>();
}

constexpr std::string_view kRecord = "DareduzivDto";
constexpr std::string_view kPage = "DareduzivPageDto";

Json orNull(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

}  // namespace

Json DareduzivDto::toJson() const {
  Json out = Json::object();
  out["id"] = id;
  out["dareduziv_uuid"] = dareduzivUuid;
  out["tarvik_account_id"] = tarvikAccountId;
  out["dareduziv_text"] = dareduzivText;
  out["start_timestamp"] = startTimestamp;
  out["duration_ms"] = durationMs;
  out["word_count"] = wordCount;
  out["created_at"] = orNull(createdAt);
  out["updated_at"] = orNull(updatedAt);
  out["stats"] = stats ? *stats : Json(nullptr);
  out["rating"] = rating ? Json(*rating) : Json(nullptr);
  return out;
}

Json DareduzivPageDto::toJson() const {
  Json list = Json::array();
  for (const DareduzivDto& dto : dictations) list.push_back(dto.toJson());
  Json out = Json::object();
  out["dictations"] = std::move(list);
  out["total"] = total;
  return out;
}

DareduzivDto readDareduzivDto(const Json& value) {
  if (!value.is_object()) throw std::runtime_error(std::string(kRecord) + ": not a JSON object");
  DareduzivDto dto;
  dto.id = requiredText(value, kRecord, "id");
  dto.dareduzivUuid = requiredText(value, kRecord, "dareduziv_uuid");
  dto.tarvikAccountId = requiredInteger(value, kRecord, "tarvik_account_id");
  dto.dareduzivText = requiredText(value, kRecord, "dareduziv_text");
  dto.startTimestamp = requiredText(value, kRecord, "start_timestamp");
  dto.durationMs = requiredInteger(value, kRecord, "duration_ms");
  dto.wordCount = requiredInteger(value, kRecord, "word_count");
  dto.createdAt = optionalText(value, kRecord, "created_at");
  dto.updatedAt = optionalText(value, kRecord, "updated_at");
  if (const auto stats = value.find("stats"); stats != value.end() && !stats->is_null()) {
    if (!stats->is_object()) refuse(kRecord, "stats", "is not an object");
    dto.stats = *stats;
  }
  if (const auto rating = value.find("rating"); rating != value.end() && !rating->is_null()) {
    if (!rating->is_number()) refuse(kRecord, "rating", "is not a number");
    dto.rating = rating->get<double>();
  }
  return dto;
}

DareduzivPageDto readDareduzivPage(const Json& value) {
  if (!value.is_object()) throw std::runtime_error(std::string(kPage) + ": not a JSON object");
  const Json& list = required(value, kPage, "dictations");
  if (!list.is_array()) refuse(kPage, "dictations", "is not a list");
  DareduzivPageDto page;
  page.dictations.reserve(list.size());
  for (const Json& element : list) page.dictations.push_back(readDareduzivDto(element));
  page.total = requiredInteger(value, kPage, "total");
  return page;
}

DareduzivSession sessionFromDto(const DareduzivDto& dto) {
  const std::optional<TimePoint> start = TimePoint::parseIso8601(dto.startTimestamp);
  if (!start) refuse(kRecord, "start_timestamp", "is not an ISO-8601 time");
  std::optional<SessionStats> stats;
  if (dto.stats && !dto.stats->empty()) {
    try {
      Decoded<SessionStats> read = readSessionStats(*dto.stats);
      if (read.ok()) stats = std::move(read).value();
    } catch (...) {
      // Statistics that do not read are dropped.
    }
  }
  std::optional<DareduzivSentiment> sentiment;
  if (dto.rating) sentiment = *dto.rating >= 3.0 ? DareduzivSentiment::positive : DareduzivSentiment::negative;
  return DareduzivSession({.sessionId = toText(dto.dareduzivUuid),
                           .transcript = toText(dto.dareduzivText),
                           .timestamp = start->toLocal(),
                           .durationMs = dto.durationMs,
                           .wordCount = dto.wordCount,
                           .stats = std::move(stats),
                           .sentiment = sentiment});
}

Json saveRequestBody(const DareduzivSession& session) {
  Json body = Json::object();
  body["dareduziv_uuid"] = toUtf8(session->sessionId);
  body["dareduziv_text"] = toUtf8(session->transcript);
  body["start_timestamp"] = session->timestamp.toUtc().toIso8601();
  body["duration_ms"] = session->durationMs;
  body["word_count"] = session->wordCount;
  if (session->stats) body["stats"] = writeSessionStats(*session->stats);
  return body;
}

std::optional<SessionStats> statsFromText(std::string_view statsJson) {
  if (statsJson.empty()) return std::nullopt;
  try {
    base::JsonParseError error;
    const Json value = base::parse_outside_json(statsJson, error);
    if (!value.is_object()) return std::nullopt;
    Decoded<SessionStats> read = readSessionStats(value);
    if (!read.ok()) return std::nullopt;
    return std::move(read).value();
  } catch (...) {
    return std::nullopt;
  }
}

std::string statsText(const std::optional<SessionStats>& stats) {
  return stats ? writeSessionStats(*stats).dump() : std::string();
}

}  // namespace app
