#pragma once
// The history's records as the backend sends and takes them, and their
// conversions to the app's sessions. The readers throw on a reply of the
// wrong shape, naming the key, never its value (a transcript is dictated
// text).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/store/records/history_records.h"
#include "base/json.h"

namespace app {

// One history record as the backend sends it.
struct DareduzivDto {
  std::string id;
  std::string dareduzivUuid;
  std::int64_t tarvikAccountId = 0;
  std::string dareduzivText;
  std::string startTimestamp;
  std::int64_t durationMs = 0;
  std::int64_t wordCount = 0;
  std::optional<std::string> createdAt;
  std::optional<std::string> updatedAt;
  // An object, or none for null.
  std::optional<base::Json> stats;
  std::optional<double> rating;

  // All eleven keys in order, absent values as null.
  base::Json toJson() const;
};

struct DareduzivPageDto {
  std::vector<DareduzivDto> dictations;
  std::int64_t total = 0;
  base::Json toJson() const;
};

// Required keys missing or of another kind, a non-object element, or a
// number beyond 64 bits throw std::runtime_error; numbers truncate toward
// zero.
DareduzivDto readDareduzivDto(const base::Json& value);
DareduzivPageDto readDareduzivPage(const base::Json& value);

// The app's session of a record: its start in local time (a time without
// an offset is local); statistics none for null, an empty object or one
// that does not read; rating positive from 3.0. A start that is not
// ISO-8601 throws std::runtime_error.
DareduzivSession sessionFromDto(const DareduzivDto& dto);

// The save's body: uuid, text, the start in UTC ("…T…\.mmm[uuu]Z"),
// duration, words, and "stats" only when the session has statistics.
base::Json saveRequestBody(const DareduzivSession& session);

// Statistics kept as JSON text: none for an empty or unreadable text,
// another JSON kind, or an object that does not read.
std::optional<SessionStats> statsFromText(std::string_view statsJson);
// The statistics as JSON text, empty when none.
std::string statsText(const std::optional<SessionStats>& stats);

}  // namespace app
