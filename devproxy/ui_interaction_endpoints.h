#pragma once
// The UI interactions the app reports, kept per test account, in memory:
//   POST /v1/tarvik/tracking/ui_interaction_tracking
//        {"ui_element_key", "interaction_type"} (both texts, the key not
//        empty): appended to the key's list, 200; 422 for another shape
// What an account reported comes back in its user info, as a backend's
// record would: "ui_interactions" (key to the list of interaction types)
// and, for each key, the time of its first report in
// "ui_interaction_created_at".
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

class UiInteractionEndpoints {
 public:
  static bool serves(std::string_view path);

  // None for a path that is not this one; the caller has found the account.
  std::optional<ProxyHttpReply> answer(std::int64_t account_id, std::string_view method, std::string_view path,
                                       std::string_view body);

  // The account's reports folded into its profile's "ui_interactions" and
  // "ui_interaction_created_at" (the keys already there kept unless
  // reported).
  void add_to_profile(std::int64_t account_id, base::Json& profile) const;
  // Every report of the account, oldest first, as "<type> <key>".
  std::vector<std::string> reports(std::int64_t account_id) const;

 private:
  struct Key {
    std::vector<std::string> types;
    std::string first_at;
  };
  mutable std::mutex mutex_;
  std::map<std::int64_t, std::map<std::string, Key>> accounts_;
  std::map<std::int64_t, std::vector<std::string>> reports_;
};

}  // namespace corvane::tools
