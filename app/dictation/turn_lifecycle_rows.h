#pragma once
// The engine's per-turn timing rows ("turn.timing") kept per session until
// the session's end takes them: at most 2000 rows of each of the 8 newest
// sessions; a ninth session's first row evicts the session first seen.
#include <cstddef>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "app/store/records/json_value.h"

namespace app {

class TurnLifecycleRows {
 public:
  static constexpr std::size_t kRowsPerSession = 2000;
  static constexpr std::size_t kSessions = 8;

  // A row without a non-empty "session_id" text is dropped.
  void record(const JsonMap& row);
  // The session's rows, removed (empty when none).
  std::vector<JsonMap> take(const std::string& sessionId);

 private:
  std::deque<std::pair<std::string, std::vector<JsonMap>>> sessions_;
};

// The session's rollout flags as the rows carry them: from the first row
// with a "commit_mode" or a "force_policy" value (its "force_policy" as
// "force_endpoint_policy"); the empty map when no row has either.
JsonMap flagsFromTurnRows(const std::vector<JsonMap>& rows);

}  // namespace app
