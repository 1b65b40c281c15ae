#pragma once
// Each account's dictation history, and the ratings, in memory:
//   GET /v1/tarvik/dareduziv/history?limit=&offset=   {"dictations", "total"}: the caller's own,
//                                                     newest start first, each record's "rating" from
//                                                     its stored feedback
//   POST /v1/tarvik/dareduziv/history                 the record kept by its "dareduziv_uuid" for the
//                                                     caller (a repeat replaces the earlier one); the
//                                                     record back
//   GET /v1/tarvik/dareduziv/history/<id>/feedback    the stored feedback, a null body when none
//   POST /v1/tarvik/dareduziv/history/<id>/feedback   the feedback kept for the id; the record back
// The id is one percent-encoded path segment. A malformed body gets 422.
// Thread-safe: the proxy answers on its own thread, tests read from theirs.
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "devproxy/proxy_http.h"

namespace corvane::tools {

inline constexpr std::string_view kHistoryPath = "/v1/tarvik/dareduziv/history";

class HistoryEndpoints {
 public:
  // The seeded history is `account_id`'s.
  explicit HistoryEndpoints(std::int64_t account_id) : account_id_(account_id) {}

  // The reply when `path` is a history endpoint, else none. The caller has
  // checked that the bearer acts as the account `caller`.
  std::optional<ProxyHttpReply> answer(std::int64_t caller, std::string_view method, std::string_view path,
                                       std::string_view body, std::string_view query);

  // Off: the page's records carry "stats" null (a server that keeps none).
  void set_send_stats(bool send);
  // `count` records, one every 19 hours back from 2025-03-10 09:00 UTC, so
  // that they spread over many weeks; ids "seed-0000" (newest) onwards.
  void seed_history(int count);
  // The backend's note on the handling of an id's feedback; false when the
  // id has none.
  bool set_resolution(std::string_view session_id, std::string resolution);

  // Every stored record of every account, newest first, and one id's
  // stored feedback (null when none).
  std::vector<base::Json> records() const;
  base::Json feedback(std::string_view session_id) const;
  // How many POSTs the history took (repeats included).
  int saves() const;

 private:
  ProxyHttpReply list(std::int64_t caller, std::string_view query) const;
  ProxyHttpReply save(std::int64_t caller, std::string_view body);
  ProxyHttpReply feedback_route(std::string_view method, const std::string& id, std::string_view body);
  // Under the lock: the record with its "rating" from the stored feedback
  // and, while stats are off, "stats" null.
  base::Json shown_locked(const base::Json& record) const;

  std::int64_t account_id_;
  mutable std::mutex mutex_;
  // By dareduziv_uuid.
  std::map<std::string, base::Json, std::less<>> records_;
  std::map<std::string, base::Json, std::less<>> feedback_;
  bool send_stats_ = true;
  std::int64_t next_id_ = 1;
  int saves_ = 0;
};

// A path segment with its percent escapes decoded; none for a bad escape.
std::optional<std::string> percent_decoded(std::string_view segment);

}  // namespace corvane::tools
