#pragma once
// The app's first backend endpoints, in memory with one test account:
//   GET /user_info                          200 for the account's bearer, else 401
//   DELETE /v1/tarvik/personal_dictionary/N 204 for a stored entry, 404 "Entry not found", 401
//   POST /v1/track/tarvik_event             202, the event kept
//   POST /v1/tarvik/generate_signed_urls    200 with loopback upload addresses per file name, 401
// Thread-safe: the proxy answers on its own thread, tests read from theirs.
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "devproxy/proxy_http.h"

namespace corvane::tools {

struct TestAccount {
  std::string token = "devproxy-test-token";
  std::int64_t account_id = 1001;
  std::string email = "dictation.test@example.org";
  // The personal-dictionary entries the account starts with.
  std::set<std::int64_t> dictionary_ids = {1, 2, 3};
};

class AppEndpoints {
 public:
  explicit AppEndpoints(TestAccount account = {});

  // The reply when `path` is one of the app's endpoints, else none.
  // `authorization` is the request's header ("" when none).
  std::optional<ProxyHttpReply> answer(std::string_view method, std::string_view path, std::string_view authorization,
                                       std::string_view body);

  std::vector<std::string> tracked_events() const;
  // The file names the signed-URL answer names (the request's, by default);
  // a test narrows them, say to "session.json" alone.
  void set_signed_url_files(std::optional<std::vector<std::string>> files);
  bool has_dictionary_entry(std::int64_t id) const;
  const TestAccount& account() const { return account_; }

 private:
  bool signed_in(std::string_view authorization) const;

  TestAccount account_;
  mutable std::mutex mutex_;
  std::set<std::int64_t> dictionary_;
  std::vector<std::string> events_;
  std::optional<std::vector<std::string>> signed_url_files_;
};

}  // namespace corvane::tools
